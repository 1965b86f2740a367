#!/usr/bin/python3
"""A loopback DNS server for the mail tests: answers MX questions from a
small zone given on the command line and nothing else.

  --mx DOMAIN=PREF:HOST[,PREF:HOST...]   (repeatable; order is kept)

Prints "PORT <n>" once it listens on 127.0.0.1 (UDP); stops on SIGTERM or
after --idle seconds without a question.
"""

import argparse
import signal
import socket
import time

from dnslib import DNSRecord, MX, QTYPE, RCODE, RR


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--mx", action="append", default=[])
    p.add_argument("--idle", type=float, default=60.0)
    return p.parse_args()


def main():
    args = parse()
    zone = {}
    for entry in args.mx:
        domain, records = entry.split("=", 1)
        zone[domain.lower().rstrip(".")] = [(int(p), h) for p, h in (r.split(":", 1) for r in records.split(",") if r)]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.2)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    last = time.monotonic()
    while not stop and time.monotonic() - last < args.idle:
        try:
            data, peer = sock.recvfrom(4096)
        except socket.timeout:
            continue
        last = time.monotonic()
        try:
            question = DNSRecord.parse(data)
        except Exception:
            continue
        reply = question.reply()
        name = str(question.q.qname).lower().rstrip(".")
        if question.q.qtype == QTYPE.MX and name in zone:
            for pref, host in zone[name]:
                reply.add_answer(RR(question.q.qname, QTYPE.MX, ttl=60, rdata=MX(host, pref)))
        elif name not in zone:
            reply.header.rcode = RCODE.NXDOMAIN
        sock.sendto(reply.pack(), peer)


if __name__ == "__main__":
    main()

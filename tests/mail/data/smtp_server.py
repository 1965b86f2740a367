#!/usr/bin/python3
"""A loopback SMTP server for the mail tests.

Listens on 127.0.0.1 at a free port and prints "PORT <n>" once it is ready.
Every accepted message is written as one JSON file into --out: the envelope
sender and recipients, the authenticated user, whether TLS was on, and the
message text. It stops on SIGTERM or after --idle seconds without a client.

  --user U --password P   accept AUTH PLAIN, LOGIN and CRAM-MD5 for this account
  --tls CERT KEY          offer STARTTLS; AUTH is then offered only under TLS
  --reject-rcpt           answer 550 to every RCPT
  --reject-data           answer 554 after DATA
  --silent                accept the connection and never answer
"""

import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import os
import secrets
import signal
import socket
import ssl
import sys
import time

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword, auth_mechanism
from aiosmtpd.controller import Controller


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--tls", nargs=2)
    p.add_argument("--reject-rcpt", action="store_true")
    p.add_argument("--reject-data", action="store_true")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--idle", type=float, default=60.0)
    return p.parse_args()


ARGS = parse()
LAST_ACTIVITY = time.monotonic()


def touch():
    global LAST_ACTIVITY
    LAST_ACTIVITY = time.monotonic()


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        touch()
        if ARGS.reject_rcpt:
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        touch()
        if ARGS.reject_data:
            return "554 5.6.0 message refused"
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "user": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else
                    (session.auth_data if isinstance(session.auth_data, str) else ""),
            "tls": session.ssl is not None,
            "data": envelope.original_content.decode("utf-8", "replace"),
        }
        name = os.path.join(ARGS.out, "%d-%s.json" % (time.time_ns(), secrets.token_hex(4)))
        with open(name + ".part", "w") as f:
            json.dump(record, f)
        os.rename(name + ".part", name)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    touch()
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    ok = auth_data.login.decode() == ARGS.user and auth_data.password.decode() == ARGS.password
    # A refusal is answered with 535 at once, as a real server does; a result
    # marked handled would leave the client waiting for an answer.
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


class RecordingSMTP(SMTP):
    # CRAM-MD5: the challenge is a fresh message id; the answer is the user
    # and the hex HMAC-MD5 of the challenge under the password.
    @auth_mechanism("CRAM-MD5")
    async def auth_CRAM_MD5(self, _, args):
        challenge = ("<%s.%d@127.0.0.1>" % (secrets.token_hex(8), int(time.time()))).encode()
        response = await self.challenge_auth(challenge)
        if response is MISSING or response is None:
            return AuthResult(success=False, handled=False)
        try:
            user, digest = response.decode().rsplit(" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False)
        expected = hmac.new(ARGS.password.encode(), challenge, hashlib.md5).hexdigest()
        if user == ARGS.user and hmac.compare_digest(digest, expected):
            return AuthResult(success=True, auth_data=user)
        return AuthResult(success=False, handled=False)


class RecordingController(Controller):
    def factory(self):
        kwargs = dict(hostname="test.local", auth_require_tls=bool(ARGS.tls))
        if ARGS.user is not None:
            kwargs.update(authenticator=authenticator, auth_required=False)
        if ARGS.tls:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(ARGS.tls[0], ARGS.tls[1])
            kwargs.update(tls_context=context, require_starttls=False)
        return RecordingSMTP(self.handler, **kwargs)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_silent():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(0.2)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    held = []
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    while not stop and time.monotonic() - LAST_ACTIVITY < ARGS.idle:
        try:
            conn, _ = listener.accept()
            held.append(conn)
            touch()
        except socket.timeout:
            pass
    for c in held:
        c.close()


def main():
    os.makedirs(ARGS.out, exist_ok=True)
    if ARGS.silent:
        run_silent()
        return
    port = free_port()
    controller = RecordingController(Handler(), hostname="127.0.0.1", port=port)
    controller.start()
    print("PORT %d" % port, flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    while not stop and time.monotonic() - LAST_ACTIVITY < ARGS.idle:
        time.sleep(0.1)
    controller.stop()


if __name__ == "__main__":
    main()

#pragma once

// Real mail-side servers for tests, each a process of its own on 127.0.0.1:
// an SMTP server (tests/mail/data/smtp_server.py, on aiosmtpd) that records
// every accepted message, and a DNS server (dns_server.py, on dnslib) with a
// small MX zone. Both stop when the object goes (SIGTERM), and on their own
// after an idle minute should a test die first.

#include <QProcess>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct SmtpMessage {
    std::string from;
    std::vector<std::string> to;
    std::string user;  // empty without AUTH
    bool tls = false;
    std::string data;
};

struct SmtpOptions {
    std::string user;      // with a password: AUTH PLAIN, LOGIN and CRAM-MD5
    std::string password;
    bool tls = false;      // STARTTLS with a throwaway certificate; AUTH only under it
    bool rejectRcpt = false;
    bool rejectData = false;
    bool silent = false;   // accepts connections, never answers
};

class CSmtpServer {
public:
    explicit CSmtpServer(const SmtpOptions& options = {});
    ~CSmtpServer();
    CSmtpServer(const CSmtpServer&) = delete;
    CSmtpServer& operator=(const CSmtpServer&) = delete;

    // 0 when the server could not start; Error() says why.
    int Port() const { return m_nPort; }
    const std::string& Error() const { return m_strError; }
    // Every message accepted so far, oldest first.
    std::vector<SmtpMessage> Messages() const;
    // What the server printed on its error output so far.
    std::string Output();

private:
    std::unique_ptr<QProcess> m_process;
    std::string m_strFolder;
    std::string m_strError;
    std::string m_strOutput;
    int m_nPort = 0;
};

class CDnsServer {
public:
    // Each zone entry: "domain=pref:host,pref:host".
    explicit CDnsServer(const std::vector<std::string>& zone);
    ~CDnsServer();
    CDnsServer(const CDnsServer&) = delete;
    CDnsServer& operator=(const CDnsServer&) = delete;

    int Port() const { return m_nPort; }
    const std::string& Error() const { return m_strError; }

private:
    std::unique_ptr<QProcess> m_process;
    std::string m_strError;
    int m_nPort = 0;
};

} // namespace testsupport

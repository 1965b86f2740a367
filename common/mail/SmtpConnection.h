#pragma once

// Sending one mail through an SMTP server: the settings program's test mail.
// Connect opens the connection and is true only after the server's
// greeting, its answer to EHLO (or HELO) and, when a logon method is given,
// a successful login; Send uses that connection for MAIL, RCPT and DATA;
// Disconnect (or the object going) ends it with QUIT.
//
// Safety:
//  - the server, addresses and display names must be free of control
//    characters (CR and LF above all): such a value is refused before any
//    connection, so nothing can be slipped into the SMTP dialogue or the
//    headers;
//  - STARTTLS is used whenever the server offers it, so that AUTH does not
//    cross the network in clear; the server's certificate is not checked,
//    since recorders are pointed at internal servers with their own
//    certificates (this stops eavesdropping, not an active impostor);
//  - the password is never logged: the dialogue is watched only for the
//    AUTH command word and reply codes, and the copies are wiped once the
//    connection holds its own;
//  - connect and whole-transfer time limits keep a silent server from
//    holding the caller.

#include <string>
#include <string_view>
#include <vector>

namespace mail {

enum class EAuth { None = 0, Plain = 1, Login = 2, CramMd5 = 3 };
enum class ERecipientKind { To, Cc, Bcc };

// The SMTP port of every test mail (25); tests point it at their own server.
int SmtpPort();
void SetSmtpPort(int port);

// Connect and whole-transfer limits, in milliseconds (15 s and 60 s).
struct Timeouts {
    long connectMs = 15000;
    long totalMs = 60000;
};
Timeouts GetTimeouts();
void SetTimeouts(const Timeouts& timeouts);

// True when the text holds no control character (below 0x20, or 0x7F).
bool IsSafeHeaderText(std::string_view text);

// The pieces of an address list split at ";", empty pieces skipped, nothing
// trimmed: ";a@x;;b@y;" gives a@x and b@y.
std::vector<std::string> SplitRecipients(std::string_view list);

// A header text as it may stand in a header: itself when it is printable
// ASCII, else one or more RFC 2047 encoded words in UTF-8 (Base64).
std::string EncodeHeaderText(std::string_view text);

// The body as quoted-printable with CRLF line ends.
std::string QuotedPrintable(std::string_view text);

class CSMTPConnection {
public:
    CSMTPConnection();
    ~CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Opens the connection, without authentication or logged in with the
    // method's user and password. False for an empty or unsafe host, a port
    // outside 1..65535, a logon method without a user, no server answering,
    // a refused login, and a server that offers no login when one is asked.
    bool Connect(const char* host, int port);
    bool Connect(const char* host, EAuth method, const char* user, const char* password, int port);
    void SetFrom(const char* displayName, const char* address);
    void AddRecipient(const char* displayName, const char* address, ERecipientKind kind = ERecipientKind::To);
    void SetSubject(const char* subject);
    void SetBody(const char* body);

    // MAIL, RCPT and DATA on the open connection. True when the server
    // accepted the message.
    bool Send();
    // Ends the connection with QUIT.
    void Disconnect();

    // The message as it goes after DATA (headers and body, CRLF lines).
    std::string BuildMessage() const;

private:
    struct Recipient {
        std::string display;
        std::string address;
        ERecipientKind kind;
    };
    void WipeSecrets();

    std::string m_strHost;
    int m_nPort = 0;
    EAuth m_eAuth = EAuth::None;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strFromName;
    std::string m_strFromAddress;
    std::vector<Recipient> m_recipients;
    std::string m_strSubject;
    std::string m_strBody;
    void* m_pCurl = nullptr;  // the open connection's handle
    bool m_bConnected = false;
};

// The host that takes mail for the domain: the MX record of lowest
// preference (the first of a tie), or the domain itself when there is none
// or the look-up fails.
std::string LookupMailHost(const std::string& domain);

// The name server the look-up asks (an IPv4 address and port); an empty
// address goes back to the system's resolver configuration.
void SetNameServer(const std::string& address, int port);

} // namespace mail

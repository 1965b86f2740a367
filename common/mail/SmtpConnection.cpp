/*
 * Sends a text mail over SMTP with libcurl and finds a domain's mail host through DNS. Connect
 * performs a NOOP to open the session and log in, then keeps the curl handle; Send checks the
 * stored fields, has BuildMessage compose the headers and encoded body, and uploads the result on
 * that same handle. Sender, recipients, subject and body can be set before or after Connect, but
 * must be in place before Send. The port, time limits and name server are shared by the whole
 * process and are guarded for use from several threads.
 */
#include "mail/SmtpConnection.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

namespace mail {
namespace {

std::atomic<int> g_port{25};
// Guards the time limits and the name server with its port, which must be read and changed
// together. The SMTP port is a single atomic and does not need it.
std::mutex g_lock;
Timeouts g_timeouts;
std::string g_nameServer;
int g_nameServerPort = 53;

void Wipe(std::string& s)
{
    // Written through a volatile pointer, because plain writes to memory that is not read again
    // may be optimised away. The string is cleared last, since the loop needs its size.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

std::string Base64(std::string_view bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes make 24 bits, taken out as four groups of six: "Man" becomes "TWFu". The
        // casts keep bytes of 0x80 and above from being sign-extended into the other groups.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ=="
    // and "Ma" becomes "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A display name and address as a header mailbox.
std::string Mailbox(const std::string& display, const std::string& address)
{
    if (display.empty())
        return "<" + address + ">";
    // An unchanged result means that no encoding was needed. Encoded words must not stand inside
    // quotes, so only the unchanged name is quoted, with quotes and backslashes escaped.
    std::string name = EncodeHeaderText(display);
    if (name == display) {
        // Printable ASCII: quoted, so that "@", "," and the like stay a name.
        std::string quoted = "\"";
        for (const char c : display) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        name = quoted + "\"";
    }
    return name + " <" + address + ">";
}

std::string DateHeader()
{
    // Mail dates need English names whatever the locale, so they come from tables and not from
    // strftime.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Minutes east of UTC. The sign is printed separately and the parts are taken from the
    // magnitude: -12600 seconds is -210 minutes and prints as -0330.
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

// A read position in a message owned by the caller, which must outlive the transfer.
struct Upload {
    const std::string* data;
    size_t offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    // When everything has been handed over, left is 0 and so is the returned count, which tells
    // libcurl that the upload is complete.
    const size_t left = upload->data->size() - upload->offset;
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

void EnsureCurl()
{
    // Global set-up must not run twice at the same time; threads arriving during the first call
    // wait for it to finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the dialogue showed while the connection was opened: whether an AUTH
// command went out and whether the server then said the login succeeded
// (235). Only reply codes and the command word are looked at; nothing the
// dialogue carries is kept.
struct LoginWatch {
    bool bAuthSent = false;
    bool bLoggedIn = false;
};

int WatchDialogue(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* watch = static_cast<LoginWatch*>(user);
    if (!watch || !data)
        return 0;
    // The data is not null-terminated, so the size is tested before comparing. A 235 counts only
    // after an AUTH went out, so no earlier reply can pass for a login.
    if (type == CURLINFO_HEADER_OUT && size >= 5 && std::strncmp(data, "AUTH ", 5) == 0)
        watch->bAuthSent = true;
    else if (type == CURLINFO_HEADER_IN && watch->bAuthSent && size >= 3 && std::strncmp(data, "235", 3) == 0)
        watch->bLoggedIn = true;
    return 0;
}

size_t DiscardReply(char*, size_t size, size_t count, void*)
{
    // Reporting fewer bytes than were given would make libcurl fail the transfer; with no callback
    // at all it would print the replies to standard output.
    return size * count;
}

} // namespace

int SmtpPort()
{
    return g_port.load();
}

void SetSmtpPort(int port)
{
    g_port = port;
}

Timeouts GetTimeouts()
{
    std::lock_guard lock(g_lock);
    return g_timeouts;
}

void SetTimeouts(const Timeouts& timeouts)
{
    std::lock_guard lock(g_lock);
    g_timeouts = timeouts;
}

bool IsSafeHeaderText(std::string_view text)
{
    for (const char c : text) {
        // Char may be signed, and without the cast UTF-8 bytes would be negative and count as
        // control characters. Tabs are refused too.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

std::vector<std::string> SplitRecipients(std::string_view list)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Each round moves start past the separator, so after the last piece it is one beyond the size
    // and the loop ends. For "a@x;;b@y" start goes 0, 4, 5, 9, and the empty piece at 4 is
    // skipped.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            out.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string EncodeHeaderText(std::string_view text)
{
    // Control characters below 0x20 count as plain and pass through unchanged, so line breaks must
    // be refused beforehand, as Send does.
    bool plain = true;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x7F)
            plain = false;
    if (plain)
        return std::string(text);
    // Encoded words of at most 75 characters: 45 bytes each, never splitting
    // a UTF-8 sequence.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // 45 bytes become 60 Base64 characters, and the 12 around them make 72. Being a multiple
        // of three, a full piece needs no padding.
        size_t n = std::min<size_t>(45, text.size() - at);
        // Steps back while the next piece would begin with a continuation byte. With 44 ASCII
        // letters and then a two-byte character, n drops from 45 to 44 and the character moves
        // whole to the next word.
        while (n > 0 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
            --n;
        // Reached only when the bytes are not valid UTF-8; taking the full piece keeps the loop
        // moving forward.
        if (n == 0)
            n = std::min<size_t>(45, text.size() - at);
        // Readers ignore the white space between neighbouring encoded words, so this fold adds no
        // blank to the text.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(at, n)) + "?=";
        at += n;
    }
    return out;
}

std::string QuotedPrintable(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t lineLength = 0;
    auto put = [&](const std::string& piece) {
        // 75 characters and the "=" of the soft break make 76, the longest line quoted-printable
        // allows. An escape arrives as one piece and so is never cut in two.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The line feed that follows writes the full CRLF, so both kinds of line end come out the
        // same. A carriage return on its own is escaped as =0D.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            // A blank before the line end would be lost on the way.
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                const char last = out.back();
                out.pop_back();
                out += last == ' ' ? "=20" : "=09";
            }
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // The equals sign starts an escape and must be escaped itself, as =3D. Each byte outside
        // ASCII becomes its own escape: C3 A9 gives =C3=A9.
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            put(std::string(1, static_cast<char>(c)));
        else
            put(std::string{'=', kHex[c >> 4], kHex[c & 15]});
    }
    return out;
}

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection()
{
    Disconnect();
}

void CSMTPConnection::WipeSecrets()
{
    Wipe(m_strPassword);
    Wipe(m_strUser);
}

bool CSMTPConnection::Connect(const char* host, int port)
{
    return Connect(host, EAuth::None, nullptr, nullptr, port);
}

bool CSMTPConnection::Connect(const char* host, EAuth method, const char* user, const char* password, int port)
{
    // The old session ends even if the new arguments are then refused. Sender, recipients, subject
    // and body are kept.
    Disconnect();
    if (!host || !*host || !IsSafeHeaderText(host) || port < 1 || port > 65535)
        return false;
    if ((user && !IsSafeHeaderText(user)) || (password && !IsSafeHeaderText(password)))
        return false;
    // A logon without an account would send unauthenticated: refused here.
    if (method != EAuth::None && (!user || !*user))
        return false;
    m_strHost = host;
    m_nPort = port;
    m_eAuth = method;
    if (method != EAuth::None) {
        m_strUser = user;
        // A null password is taken as an empty one.
        m_strPassword = password ? password : "";
    }

    EnsureCurl();
    CURL* curl = curl_easy_init();
    // The account is already stored at this point, so this early way out has to wipe it as well.
    if (!curl) {
        WipeSecrets();
        return false;
    }
    const Timeouts limits = GetTimeouts();
    const std::string url = "smtp://" + m_strHost + ":" + std::to_string(m_nPort);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Limits the handle to the one protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    // The limits stay on the handle, so Send's transfer gets the same total time again, counted
    // from its own start.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalMs);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    if (method != EAuth::None) {
        // Allows just the chosen mechanism; otherwise libcurl would pick from what the server
        // offers.
        const char* mechanism = method == EAuth::Plain   ? "AUTH=PLAIN"
                                : method == EAuth::Login ? "AUTH=LOGIN"
                                                         : "AUTH=CRAM-MD5";
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_strUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_strPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, mechanism);
    }
    // The greeting, EHLO (HELO when EHLO is refused), STARTTLS when offered
    // and the login come first on a new connection; a NOOP then ends the
    // exchange, and the connection stays open on the handle for Send.
    LoginWatch watch;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchDialogue);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &watch);
    // libcurl calls the debug function only in verbose mode, so without this the login would never
    // be noticed and every authenticated Connect would fail.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardReply);
    const CURLcode result = curl_easy_perform(curl);
    // The handle lives on for Send but watch ends with this call, so the callback and its pointer
    // must be taken off.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    // The handle holds its own copies of the account from here on.
    WipeSecrets();
    // A server that offers no login at all would take the mail unauthenticated.
    if (result != CURLE_OK || (method != EAuth::None && !watch.bLoggedIn)) {
        // The handle is not in m_pCurl yet, so Disconnect could not free it.
        curl_easy_cleanup(curl);
        return false;
    }
    m_pCurl = curl;
    m_bConnected = true;
    return true;
}

void CSMTPConnection::SetFrom(const char* displayName, const char* address)
{
    m_strFromName = displayName ? displayName : "";
    m_strFromAddress = address ? address : "";
}

void CSMTPConnection::AddRecipient(const char* displayName, const char* address, ERecipientKind kind)
{
    // A null address is stored as empty and makes Send refuse later. Nothing clears this list, so
    // recipients add up over several Send or Connect calls on one object.
    m_recipients.push_back({displayName ? displayName : "", address ? address : "", kind});
}

void CSMTPConnection::SetSubject(const char* subject)
{
    m_strSubject = subject ? subject : "";
}

void CSMTPConnection::SetBody(const char* body)
{
    m_strBody = body ? body : "";
}

void CSMTPConnection::Disconnect()
{
    // The cleanup ends an open session with QUIT.
    if (m_pCurl)
        curl_easy_cleanup(static_cast<CURL*>(m_pCurl));
    // Set to null so that another call, such as the destructor's, does not free the handle twice.
    m_pCurl = nullptr;
    m_bConnected = false;
    WipeSecrets();
}

std::string CSMTPConnection::BuildMessage() const
{
    std::string to, cc;
    for (const Recipient& r : m_recipients) {
        std::string& list = r.kind == ERecipientKind::To ? to : cc;
        // Bcc recipients stay out of the headers, where the others would see them; Send still
        // names them to the server. For them the reference above points at cc but is not used.
        if (r.kind == ERecipientKind::Bcc)
            continue;
        // Each further mailbox goes on a folded line; the leading blank marks it as part of the
        // same header.
        if (!list.empty())
            list += ",\r\n ";
        list += Mailbox(r.display, r.address);
    }
    // Keeps Message-IDs apart when one process builds several messages within the same second.
    static std::atomic<unsigned> counter{0};
    const size_t at = m_strFromAddress.find('@');
    const std::string domain = at == std::string::npos ? "localhost" : m_strFromAddress.substr(at + 1);
    std::string m;
    m += "Date: " + DateHeader() + "\r\n";
    m += "From: " + Mailbox(m_strFromName, m_strFromAddress) + "\r\n";
    if (!to.empty())
        m += "To: " + to + "\r\n";
    if (!cc.empty())
        m += "Cc: " + cc + "\r\n";
    m += "Subject: " + EncodeHeaderText(m_strSubject) + "\r\n";
    m += "Message-ID: <" + std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    // The empty line that separates the headers from the body.
    m += "\r\n";
    m += QuotedPrintable(m_strBody);
    // The dot that ends DATA must stand on a line of its own. An empty body needs nothing added,
    // since the empty line above already ends in CRLF.
    if (m.size() < 2 || m.compare(m.size() - 2, 2, "\r\n") != 0)
        m += "\r\n";
    return m;
}

bool CSMTPConnection::Send()
{
    if (!m_bConnected || m_recipients.empty() || m_strFromAddress.empty())
        return false;
    // Nothing unsafe reaches the server: a line break in any of these would
    // start a command or a header of its own.
    if (!IsSafeHeaderText(m_strFromName) || !IsSafeHeaderText(m_strFromAddress) || !IsSafeHeaderText(m_strSubject))
        return false;
    // One bad recipient refuses the whole mail before anything is sent.
    for (const Recipient& r : m_recipients)
        if (r.address.empty() || !IsSafeHeaderText(r.address) || !IsSafeHeaderText(r.display))
            return false;

    CURL* curl = static_cast<CURL*>(m_pCurl);
    const std::string from = "<" + m_strFromAddress + ">";
    curl_slist* rcpt = nullptr;
    // Recipients of all three kinds go in here. The list copies each string, so the temporary may
    // go.
    for (const Recipient& r : m_recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r.address + ">").c_str());
    // Must stay alive until the transfer ends, because upload only points to it.
    const std::string message = BuildMessage();
    Upload upload{&message};

    // The same handle: the connection Connect opened, logged in, is used
    // again (libcurl opens and logs in anew should the server have closed it).
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    const CURLcode result = curl_easy_perform(curl);
    // The handle is used again, so it must let go of the list and the local upload before they
    // disappear.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_slist_free_all(rcpt);
    // A failure leaves the object marked as connected, so Send may be called again on the same
    // handle.
    return result == CURLE_OK;
}

void SetNameServer(const std::string& address, int port)
{
    std::lock_guard lock(g_lock);
    // Stored unchecked; the look-up ignores an address it cannot parse. Look-ups already past
    // their set-up are not affected.
    g_nameServer = address;
    g_nameServerPort = port;
}

std::string LookupMailHost(const std::string& domain)
{
    if (domain.empty() || !IsSafeHeaderText(domain))
        return domain;
    // A resolver state of its own, so that the chosen name server does not change look-ups
    // elsewhere in the process.
    struct __res_state state{};
    if (res_ninit(&state) != 0)
        return domain;
    {
        // Held only while the settings are copied, not during the query, so a slow name server
        // does not block the other users of the lock.
        std::lock_guard lock(g_lock);
        if (!g_nameServer.empty()) {
            sockaddr_in server{};
            server.sin_family = AF_INET;
            server.sin_port = htons(static_cast<uint16_t>(g_nameServerPort));
            // The count of one makes this the sole server asked. If the address does not parse,
            // the system's servers stay in place.
            if (inet_pton(AF_INET, g_nameServer.c_str(), &server.sin_addr) == 1) {
                state.nsaddr_list[0] = server;
                state.nscount = 1;
            }
        }
    }
    // Short waits and few tries, so that a silent name server does not hold the caller for long.
    state.retrans = 2;
    state.retry = 2;
    unsigned char answer[4096];
    const int length = res_nquery(&state, domain.c_str(), ns_c_in, ns_t_mx, answer, sizeof answer);
    // Stays the answer unless a usable record is found, which covers each failure below.
    std::string best = domain;
    if (length > 0) {
        ns_msg message;
        if (ns_initparse(answer, length, &message) == 0) {
            // One above the largest 16-bit preference, so even a record with 65535 is taken.
            int bestPreference = 0x10000;
            const int count = ns_msg_count(message, ns_s_an);
            for (int i = 0; i < count; ++i) {
                ns_rr record;
                // The answer can hold other types, such as CNAME. An MX record needs two bytes of
                // preference and at least one of name, so shorter data is skipped.
                if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_mx ||
                    ns_rr_rdlen(record) < 3)
                    continue;
                const unsigned char* data = ns_rr_rdata(record);
                const int preference = ns_get16(data);
                char name[NS_MAXDNAME];
                // Names may be compressed with pointers back into the message, so the expansion
                // needs its start and end as well as the position after the preference.
                if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), data + 2, name, sizeof name) < 0)
                    continue;
                // The lowest preference wins; a tie keeps the first.
                if (preference < bestPreference && name[0]) {
                    // Preferences of 20, 10 and 10 choose the second record: 10 beats 20, and the
                    // later 10 is not lower.
                    bestPreference = preference;
                    best = name;
                }
            }
        }
    }
    // Frees what res_ninit set up; every path after its success comes through here.
    res_nclose(&state);
    return best;
}

} // namespace mail

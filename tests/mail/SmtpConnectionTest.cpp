// Test mails sent for real to an SMTP server on 127.0.0.1, with each way of
// logging on, with and without STARTTLS, and the ways a server can refuse;
// the mail host of a domain asked of a DNS server on 127.0.0.1.

#include "mail/SmtpConnection.h"

#include "MailServers.h"

#include <gtest/gtest.h>

using namespace mail;
using testsupport::CDnsServer;
using testsupport::CSmtpServer;
using testsupport::SmtpOptions;

namespace {

constexpr char kUser[] = "recorder";
constexpr char kPassword[] = "Pa55-word!";

// The time limits set by SetTimeouts outlive a connection object, so SetUp gives each test the
// same pair and TearDown hands back a default-made value. A test may shorten them for a silent
// server without slowing or hurrying the next test.
class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override { SetTimeouts({5000, 10000}); }
    void TearDown() override { SetTimeouts({}); }

    // One test mail as the settings popup sends it.
    static bool SendTestMail(int port, EAuth method, const char* password = kPassword,
                             const std::vector<std::string>& recipients = {"a@x.test", "b@y.test"})
    {
        // False means that either Connect or Send failed; the caller cannot tell which. The
        // connection is local, so no state passes from one test mail to the next.
        CSMTPConnection smtp;
        // A mail without logon goes through the overload that takes no method, user or password,
        // so the two ways in are both covered.
        const bool connected = method == EAuth::None ? smtp.Connect("127.0.0.1", port)
                                                     : smtp.Connect("127.0.0.1", method, kUser, password, port);
        if (!connected)
            return false;
        smtp.SetFrom("DVR Notice", "dvr@site.test");
        for (const std::string& r : recipients)
            smtp.AddRecipient(r.c_str(), r.c_str());
        smtp.SetSubject("Test mail");
        smtp.SetBody("This is a test mail.\r\nSecond line.");
        // The result is kept until after Disconnect, so that the session is closed after a refused
        // mail as well as after a delivered one.
        const bool sent = smtp.Send();
        smtp.Disconnect();
        return sent;
    }
};

TEST_F(SmtpTest, EveryLogonMethodDeliversWithAndWithoutStartTls)
{
    struct Case {
        EAuth method;
        bool tls;
    };
    for (const Case c : {Case{EAuth::None, false}, Case{EAuth::Plain, false}, Case{EAuth::Login, false},
                         Case{EAuth::CramMd5, false}, Case{EAuth::None, true}, Case{EAuth::Plain, true},
                         Case{EAuth::Login, true}, Case{EAuth::CramMd5, true}}) {
        SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << ", tls " << c.tls);
        SmtpOptions options;
        // The server gets an account only when the method logs on. For EAuth::None it has none,
        // and the user recorded with the message must then be empty.
        if (c.method != EAuth::None) {
            options.user = kUser;
            options.password = kPassword;
        }
        options.tls = c.tls;
        CSmtpServer server(options);
        ASSERT_NE(server.Port(), 0) << server.Error();
        ASSERT_TRUE(SendTestMail(server.Port(), c.method)) << server.Output();
        const auto messages = server.Messages();
        ASSERT_EQ(messages.size(), 1u);
        const auto& m = messages[0];
        EXPECT_EQ(m.from, "dvr@site.test");
        EXPECT_EQ(m.to, (std::vector<std::string>{"a@x.test", "b@y.test"}));
        EXPECT_EQ(m.user, c.method == EAuth::None ? "" : kUser);
        EXPECT_EQ(m.tls, c.tls);
        EXPECT_NE(m.data.find("From: \"DVR Notice\" <dvr@site.test>"), std::string::npos) << m.data;
        // The comma at the end matters: both recipients share one To header, and the second
        // follows the first.
        EXPECT_NE(m.data.find("To: \"a@x.test\" <a@x.test>,"), std::string::npos) << m.data;
        EXPECT_NE(m.data.find("Subject: Test mail\r\n"), std::string::npos);
        EXPECT_NE(m.data.find("Date: "), std::string::npos);
        EXPECT_NE(m.data.find("Message-ID: <"), std::string::npos);
        // The empty line ends the headers, so this also shows that the body starts directly after
        // them with nothing in between.
        EXPECT_NE(m.data.find("\r\n\r\nThis is a test mail.\r\nSecond line."), std::string::npos) << m.data;
        EXPECT_EQ(server.Output().find(kPassword), std::string::npos);
    }
}

TEST_F(SmtpTest, RefusalsAndSilenceAreFailures)
{
    {
        CSmtpServer server({kUser, kPassword});
        ASSERT_NE(server.Port(), 0) << server.Error();
        // The account exists and only the password differs, so each method has to pass on the
        // server's refusal instead of going ahead with the mail.
        for (const EAuth method : {EAuth::Plain, EAuth::Login, EAuth::CramMd5})
            EXPECT_FALSE(SendTestMail(server.Port(), method, "wrong")) << static_cast<int>(method);
        EXPECT_TRUE(server.Messages().empty());
    }
    {
        SmtpOptions options;
        options.rejectRcpt = true;
        CSmtpServer server(options);
        ASSERT_NE(server.Port(), 0) << server.Error();
        EXPECT_FALSE(SendTestMail(server.Port(), EAuth::None));
    }
    {
        SmtpOptions options;
        // This refusal comes later than that of a recipient, when the content is due. Send must
        // still report it, and no message may be recorded.
        options.rejectData = true;
        CSmtpServer server(options);
        ASSERT_NE(server.Port(), 0) << server.Error();
        EXPECT_FALSE(SendTestMail(server.Port(), EAuth::None));
        EXPECT_TRUE(server.Messages().empty());
    }
    {
        SmtpOptions options;
        options.silent = true;
        CSmtpServer server(options);
        ASSERT_NE(server.Port(), 0) << server.Error();
        // A silent server is noticed only by running out of time. Shorter limits than those of
        // SetUp keep the wait brief; TearDown puts them back.
        SetTimeouts({1000, 2000});
        EXPECT_FALSE(SendTestMail(server.Port(), EAuth::None));
    }
    // Nobody listens on a port just given up.
    int closedPort = 0;
    {
        CSmtpServer server;
        ASSERT_NE(server.Port(), 0) << server.Error();
        // The number is copied out because the server object, and with it the listening port, ends
        // with this block.
        closedPort = server.Port();
    }
    EXPECT_FALSE(SendTestMail(closedPort, EAuth::None));
}

// Connect is true only once the server greeted, answered EHLO and, with a
// logon method, took the login: every failure shows at Connect, before a
// message is built.
TEST_F(SmtpTest, ConnectAnswersAfterGreetingHeloAndLogin)
{
    CSmtpServer withAccount({kUser, kPassword});
    ASSERT_NE(withAccount.Port(), 0) << withAccount.Error();
    CSmtpServer withoutAccounts;
    ASSERT_NE(withoutAccounts.Port(), 0) << withoutAccounts.Error();
    for (const EAuth method : {EAuth::Plain, EAuth::Login, EAuth::CramMd5}) {
        SCOPED_TRACE(static_cast<int>(method));
        // One object goes through all the Connect calls below. The first succeeds and the later
        // ones fail, so a failed Connect must also leave nothing of the earlier connection for
        // Send to use.
        CSMTPConnection smtp;
        EXPECT_TRUE(smtp.Connect("127.0.0.1", method, kUser, kPassword, withAccount.Port()));
        EXPECT_FALSE(smtp.Connect("127.0.0.1", method, kUser, "wrong", withAccount.Port()));
        EXPECT_FALSE(smtp.Connect("127.0.0.1", method, "", kPassword, withAccount.Port())) << "no account";
        EXPECT_FALSE(smtp.Connect("127.0.0.1", method, nullptr, nullptr, withAccount.Port()));
        EXPECT_FALSE(smtp.Connect("127.0.0.1", method, kUser, kPassword, withoutAccounts.Port()))
            << "a server that offers no login does not see the mail unauthenticated";
        // Sender and recipient are filled in so that the missing connection is what is left for
        // Send to fail on.
        smtp.SetFrom("DVR", "dvr@site.test");
        smtp.AddRecipient("a@x.test", "a@x.test");
        EXPECT_FALSE(smtp.Send()) << "nothing is sent without a connection";
    }
    EXPECT_TRUE(withAccount.Messages().empty());
    EXPECT_TRUE(withoutAccounts.Messages().empty());
    {
        CSMTPConnection smtp;
        // The server that was refused above for offering no login is accepted here, because no
        // login is asked for.
        EXPECT_TRUE(smtp.Connect("127.0.0.1", withoutAccounts.Port()));
    }
    {
        SmtpOptions options;
        options.silent = true;
        CSmtpServer silent(options);
        ASSERT_NE(silent.Port(), 0) << silent.Error();
        SetTimeouts({1000, 2000});
        CSMTPConnection smtp;
        EXPECT_FALSE(smtp.Connect("127.0.0.1", silent.Port())) << "no greeting";
        // The usual limits return at once, since another connection is tried further down in this
        // test.
        SetTimeouts({5000, 10000});
    }
    int closedPort = 0;
    {
        CSmtpServer server;
        ASSERT_NE(server.Port(), 0) << server.Error();
        closedPort = server.Port();
    }
    CSMTPConnection smtp;
    EXPECT_FALSE(smtp.Connect("127.0.0.1", closedPort)) << "nobody listens";
}

TEST_F(SmtpTest, ControlCharactersNeverReachTheServer)
{
    CSmtpServer server;
    ASSERT_NE(server.Port(), 0) << server.Error();
    // Sent as it stands, this address would end its own command line and add a second RCPT TO. The
    // next case shows that a single line feed at the end is enough for a refusal.
    EXPECT_FALSE(SendTestMail(server.Port(), EAuth::None, kPassword, {"a@x.test\r\nRCPT TO:<evil@z.test>"}));
    EXPECT_FALSE(SendTestMail(server.Port(), EAuth::None, kPassword, {"a@x.test\n"}));
    {
        CSMTPConnection smtp;
        EXPECT_FALSE(smtp.Connect("127.0.0.1\r\nHELO x", server.Port()));
        // The same object connects once the host name is plain. That shows the server can be
        // reached, so the failure of Send below comes from the sender's name, whose line break
        // would have added a Bcc header.
        ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port()));
        smtp.SetFrom("Name\r\nBcc: evil@z.test", "dvr@site.test");
        smtp.AddRecipient("a@x.test", "a@x.test");
        EXPECT_FALSE(smtp.Send());
    }
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpTest, NonAsciiSubjectAndNamesAreEncodedWords)
{
    CSmtpServer server;
    ASSERT_NE(server.Port(), 0) << server.Error();
    CSMTPConnection smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port()));
    smtp.SetFrom("Caméra", "dvr@site.test");
    smtp.AddRecipient("a@x.test", "a@x.test");
    smtp.SetSubject("Prüfung");
    smtp.SetBody("Grüße\n.\nend");
    ASSERT_TRUE(smtp.Send());
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The eight UTF-8 bytes of the subject, with ü as C3 BC, become twelve Base64 characters. The
    // sender's name is encoded likewise and then stands without the quotes that a plain name gets.
    EXPECT_NE(messages[0].data.find("Subject: =?UTF-8?B?UHLDvGZ1bmc=?="), std::string::npos) << messages[0].data;
    EXPECT_NE(messages[0].data.find("From: =?UTF-8?B?Q2Ftw6lyYQ==?= <dvr@site.test>"), std::string::npos);
    // Bytes above ASCII arrive as =XX, so ü is =C3=BC and ß is =C3=9F, and a bare line feed
    // becomes CR LF. A line with a single dot ends a message in SMTP, so the dot and the text
    // after it must both come through.
    EXPECT_NE(messages[0].data.find("Gr=C3=BC=C3=9Fe\r\n.\r\nend"), std::string::npos) << messages[0].data;
}

TEST(MailTextTest, RecipientsSplitWithoutTrimming)
{
    // Cutting at the semicolons gives five pieces, three of them empty: before the first, between
    // the two in the middle and after the last. Empty pieces are dropped, but blanks around an
    // address are kept.
    EXPECT_EQ(SplitRecipients(";a@x;;b@y;"), (std::vector<std::string>{"a@x", "b@y"}));
    EXPECT_EQ(SplitRecipients(""), std::vector<std::string>{});
    EXPECT_EQ(SplitRecipients(" a@x ; b@y"), (std::vector<std::string>{" a@x ", " b@y"}));
    EXPECT_TRUE(IsSafeHeaderText("a@x.test"));
    EXPECT_FALSE(IsSafeHeaderText("a@x\r"));
    // The length is given because a plain literal would stop at the zero byte, and the text tested
    // would be just "a".
    EXPECT_FALSE(IsSafeHeaderText(std::string("a\0b", 3)));
    EXPECT_FALSE(IsSafeHeaderText("a\x7f"));
}

TEST(MailHostTest, LowestPreferenceThenFirstOfATieThenTheDomainItself)
{
    // Each entry is a domain with its preference:host pairs. For low.test the lowest number, 10,
    // stands in the middle, so taking the first or the last answer would fail.
    CDnsServer dns({"low.test=20:b.mx.test,10:a.mx.test,30:c.mx.test", "tie.test=5:first.mx.test,5:second.mx.test",
                    "nomx.test="});
    ASSERT_NE(dns.Port(), 0) << dns.Error();
    SetNameServer("127.0.0.1", dns.Port());
    EXPECT_EQ(LookupMailHost("low.test"), "a.mx.test");
    EXPECT_EQ(LookupMailHost("tie.test"), "first.mx.test");
    EXPECT_EQ(LookupMailHost("nomx.test"), "nomx.test");
    // This domain is not among the server's entries at all, unlike nomx.test, which is there with
    // an empty list. Both fall back to the domain itself.
    EXPECT_EQ(LookupMailHost("unknown.test"), "unknown.test");
    // The name server setting is not tied to the dns object, so the test's own port must not stay
    // in use after that server is gone.
    SetNameServer("", 53);
}

} // namespace

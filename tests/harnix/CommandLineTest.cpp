/*
 * Checks how CSettingApp turns a command line into a start mode, an address, a login, a window
 * handle and four ports, and also its constructed defaults and its conversion of UTF-16 text to
 * bytes. The command lines form a table: each row pairs one line with the complete state expected
 * after ParseCommandLine has run on a fresh object. Fields that a line does not set are expected
 * at their defaults, so a row also shows what a switch leaves alone. The two file names are not in
 * the rows; the test works them out from the expected mode.
 */
#include "SettingApp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One command line and the state it must leave. Mode 1 needs the line to be exactly "1"; R, G, P
// or H lead to mode 2; M leads to 3 and wins in either order. A and B alone keep mode 0.
struct tagCOMMANDCASE {
    const char* name;
    std::string line;
    bool nullLine;
    int mode;
    std::string site;
    std::string user;
    std::string password;
    win::HWND notify;
    int port1, port2, port3, port4;
};

constexpr const char* kLocal = "cressikcam.dat";
constexpr const char* kRemote = "cressikcam.tmp";

// n must not be negative: the cast would turn it into a huge length.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

const tagCOMMANDCASE kCases[] = {
    {"Null", "", true, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"Empty", "", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"RecorderStart", "1", false, 1, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"OneWithLeadingBlank", " 1", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"OneWithTrailingBlank", "1 ", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"UserAndPasswordOnly", "/Aadmin /Bsecret", false, 0, "", "admin", "secret", 0, 3000, 3001, 8800, 3003},
    {"EmptyUserAndPassword", "/A/B", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"EmbeddedThenWindow", "/M /H65538", false, 3, "", "", "", 65538, 3000, 3001, 8800, 3003},
    {"WindowThenEmbedded", "/H65538 /M", false, 3, "", "", "", 65538, 3000, 3001, 8800, 3003},
    {"EmbeddedWindowNoBlank", "/M/H65538", false, 3, "", "", "", 65538, 3000, 3001, 8800, 3003},
    {"EmbeddedKeepsModeAfterRemoteSwitch", "/M /R10.0.0.9 /P0", false, 3, "10.0.0.9", "", "", 0, 3000, 3001, 8800, 0},
    {"RemoteThenEmbedded", "/R10.0.0.9 /M", false, 3, "10.0.0.9", "", "", 0, 3000, 3001, 8800, 3003},
    {"AddressEndsAtSlash", "/R1.2.3.4/Pabc", false, 2, "1.2.3.4", "", "", 0, 3000, 3001, 8800, 3003},
    {"PortWithoutDigits", "/G", false, 2, "", "", "", 0, 0, 3001, 8800, 3003},
    {"PortsWithoutDigitsStayZero", "/Gx /Ty /Sz", false, 2, "", "", "", 0, 0, 0, 0, 3003},
    {"WindowKeepsNineDigits", "/H123456789012", false, 2, "", "", "", 123456789, 3000, 3001, 8800, 3003},
    {"CutNumberGoesOnAsText", "/H1234567890/P5", false, 2, "", "", "", 123456789, 3000, 3001, 8800, 5},
    {"LongAddressKeeps254", "/R" + Repeat('a', 300), false, 2, Repeat('a', 254), "", "", 0, 3000, 3001, 8800, 3003},
    {"CutTextGoesOnAsText", "/R" + Repeat('b', 260) + "/P77", false, 2, Repeat('b', 254), "", "", 0, 3000, 3001,
     8800, 77},
    {"NoSwitchLetterSkipped", "/x/R10.1.1.1", false, 2, "10.1.1.1", "", "", 0, 3000, 3001, 8800, 3003},
    {"DoubleSlashSkipsBoth", "//R10.1.1.1", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"LowerCaseSwitches", "/r10.0.0.2 /aUser /bPw /g4000 /t4001 /s4002 /p4003 /h77", false, 2, "10.0.0.2", "User",
     "Pw", 77, 4000, 4001, 4002, 4003},
    {"TrailingSlashEndsScan", "/R1.2.3.4 /", false, 2, "1.2.3.4", "", "", 0, 3000, 3001, 8800, 3003},
    {"TrailingSlashRightAfterValue", "/R1.2.3.4/", false, 2, "1.2.3.4", "", "", 0, 3000, 3001, 8800, 3003},
    {"LoneSlash", "/", false, 0, "", "", "", 0, 3000, 3001, 8800, 3003},
    {"ValueEndsAtBlank", "/Aad min", false, 0, "", "ad", "", 0, 3000, 3001, 8800, 3003},
    {"LiveViewClientRemoteSetup", "/r192.168.0.5 /aguard /bpw1 /G3000 /T3001 /S8800 /p3003 /h4242", false, 2,
     "192.168.0.5", "guard", "pw1", 4242, 3000, 3001, 8800, 3003},
    {"NegativePort", "/P-5", false, 2, "", "", "", 0, 3000, 3001, 8800, -5},
    {"TextOutsideSwitchesIgnored", "hello /Rhost world", false, 2, "host", "", "", 0, 3000, 3001, 8800, 3003},
};

// gtest finds this by argument lookup, so it must stay in the namespace of the struct. Without it
// a failing row would be printed as raw bytes.
void PrintTo(const tagCOMMANDCASE& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<tagCOMMANDCASE> {};

TEST_P(CommandLine, FillsModeValuesAndFiles)
{
    const tagCOMMANDCASE& c = GetParam();
    // A new object for each row, so no value can come from the row before.
    CSettingApp app;
    EXPECT_EQ(app.ParseCommandLine(c.nullLine ? nullptr : c.line.c_str()), 1);
    EXPECT_EQ(app.m_nStartMode, c.mode);
    EXPECT_EQ(app.m_strSiteAddress, c.site);
    EXPECT_EQ(app.m_strUser, c.user);
    EXPECT_EQ(app.m_strPassword, c.password);
    EXPECT_EQ(app.m_hNotifyWnd, c.notify);
    EXPECT_EQ(app.m_nPort1, c.port1);
    EXPECT_EQ(app.m_nPort2, c.port2);
    EXPECT_EQ(app.m_nPort3, c.port3);
    EXPECT_EQ(app.m_nPort4, c.port4);
    // The files follow the mode and not the presence of an address.
    if (c.mode == START_MODE_REMOTE) {
        EXPECT_EQ(app.m_strSettingsFile, kRemote);
        EXPECT_EQ(app.m_strUserFilePath, "C:\\WINDOWS\\user.tmp");
    } else {
        EXPECT_EQ(app.m_strSettingsFile, kLocal);
        EXPECT_EQ(app.m_strUserFilePath, "");
    }
}

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tagCOMMANDCASE>& info) { return info.param.name; });

TEST(SettingApp, ConstructedWithTheDocumentedDefaults)
{
    CSettingApp app;
    EXPECT_EQ(app.m_nLoginTries, 0);
    EXPECT_EQ(app.m_nStartMode, 0);
    EXPECT_EQ(app.m_bSettingsChanged.load(), 0);
    EXPECT_EQ(app.m_bUsersChanged.load(), 0);
    EXPECT_EQ(app.m_nRemoteChannels.load(), 0);
    EXPECT_EQ(app.m_strSettingsFile, "cressikcam.dat");
    // The explicit length compares all 48 bytes, not just those up to the first zero, and also
    // fails if the array changes size.
    EXPECT_EQ(std::string(app.m_szVersionType, sizeof(app.m_szVersionType)), std::string(48, '\0'));
    EXPECT_EQ(app.m_nFramedLayout, 0);
    EXPECT_EQ(app.m_bLoginOk, 0);
}

TEST(SettingApp, WideToAnsiConvertsMeasuresAndRefusesBrokenText)
{
    CSettingApp app;
    const char16_t name[] = u"Administrator";
    char out[256];
    // With no buffer the call only measures. A count of 0 means up to the terminator, which is not
    // included in the 13.
    EXPECT_EQ(app.WideToAnsi(nullptr, 0, name, 0), 13);
    EXPECT_EQ(app.WideToAnsi(out, sizeof(out), name, 5), 5);
    EXPECT_STREQ(out, "Admin");

    const char16_t korean[] = u"\uAD00\uB9AC\uC790";  // three Hangul syllables, 3 bytes each
    EXPECT_EQ(app.WideToAnsi(out, sizeof(out), korean, 3), 9);
    // The same text needs 9 bytes plus a terminator, so a buffer of 9 is refused instead of being
    // filled without one.
    EXPECT_EQ(app.WideToAnsi(out, 9, korean, 3), -1) << "no room for the terminator";

    const char16_t broken[] = {u'a', 0xD800, u'b', 0};  // a lone surrogate has no ANSI form
    // The whole conversion fails; the valid letters around the surrogate do not give a partial
    // result.
    EXPECT_EQ(app.WideToAnsi(out, sizeof(out), broken, 3), -1);
}

} // namespace

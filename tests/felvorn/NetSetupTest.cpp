// The setup transfer: permission, download and upload of the settings file
// and the user file, as the remote settings program and the live-view
// client use them.

#include "SimHarness.h"

#include "ByteOrder.h"
#include "TempRoot.h"
#include "UserRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace felvorntest;

namespace {

constexpr int kWait = 5000;

// The codes in order of arrival, so that a test can compare a whole setup conversation and notice
// an extra or misplaced answer.
std::vector<int> SetupCodes(const CCallLog& log)
{
    std::vector<int> codes;
    for (const auto& call : log.Calls(ECall::Setup))
        codes.push_back(call.nCode);
    return codes;
}

std::string Native(const std::string& relative)
{
    return testsupport::Root() + "/" + relative;
}

// A user file of 16-channel records: name, password, rights, level.
std::string UserFile(const std::vector<std::tuple<std::string, std::string, int>>& users)
{
    // A 4-byte count, then 168 bytes a user. Starting from zeros ends the strings and fills the
    // unused rest: the camera flags stop at 92 + 16 * 4 = 156, so 12 bytes stay zero.
    std::string out(4 + users.size() * 168, '\0');
    byteorder::PutU32(reinterpret_cast<win::BYTE*>(&out[0]), static_cast<std::uint32_t>(users.size()));
    for (std::size_t i = 0; i < users.size(); ++i) {
        const auto& [name, password, level] = users[i];
        // The second user starts at 4 + 168 = 172.
        const std::size_t at = 4 + i * 168;
        // Replacing as many bytes as are written keeps the length of the file. A name has to stay
        // under 30 bytes, or it would run into the password.
        out.replace(at, name.size(), name);
        out.replace(at + 30, password.size(), password);
        // Rights and camera flags are 4-byte integers, low byte first. Writing the first byte of
        // each is enough for the value 1.
        for (int r = 0; r < 7; ++r)
            out[at + 60 + 4 * r] = 1;
        out[at + 88] = static_cast<char>(level);
        for (int c = 0; c < 16; ++c)
            out[at + 92 + 4 * c] = 1;
    }
    return out;
}

// Connect() starts the recorder and registers the site, but opens no session. OpenSetup() goes
// through the login steps, after which files can be transferred. Tests of refusals take the steps
// one by one instead.
class NetSetup : public ::testing::Test {
protected:
    void Connect(const std::string& recorderKeys = {}, const char* user = "admin", const char* password = "s3cret",
                 const std::string& extraSections = {})
    {
        // Written before the recorder starts. This is the settings file it hands out and later
        // replaces.
        testsupport::WriteFile("drives/c/windows/CressikCam.dat", "[SYSTEM]\r\nBD_CHANNEL=16\r\n");
        std::string error;
        ASSERT_TRUE(m_sim.Start(BasicConfig(extraSections, recorderKeys), error)) << error;
        m_log.Install(m_sdk);
        m_nSite = m_sdk.AddSiteInfo("127.0.0.1", "127.0.0.1", user, password, 0, m_sim.Port(), 3001, 8800, 3003);
        ASSERT_EQ(m_nSite, 0);
    }

    // StartSetup -> 116 -> CheckSetupLogin -> 115 -> StartSetup -> 110.
    void OpenSetup()
    {
        // StartSetup() is called twice on purpose. The first call ends with the request to log in
        // (116). The second is made once CheckSetupLogin() has brought the permission (115), and
        // opens the session (110). Each step waits for its code, as the next one is not accepted
        // without it.
        ASSERT_NE(m_sdk.StartSetup(m_nSite, "admin", "s3cret"), 0);
        ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_LOGIN, 1, kWait));
        ASSERT_NE(m_sdk.CheckSetupLogin(m_nSite, nullptr, nullptr), 0);
        ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_PERMITTED, 1, kWait));
        ASSERT_NE(m_sdk.StartSetup(m_nSite, "admin", "s3cret"), 0);
        ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_NET_CONNECTED, 1, kWait));
    }

    void TearDown() override
    {
        // The setup session is closed first, then the library that carries it.
        m_sdk.StopSetup(m_nSite);
        m_sdk.Uninitialize();
    }

    // Destroyed in reverse order, so the library goes before the log and the recorder.
    CSimProcess m_sim;
    CCallLog m_log;
    CNetSDK m_sdk;
    int m_nSite = -1;
};

} // namespace

TEST_F(NetSetup, DownloadBothFilesIntoPrivateCopies)
{
    Connect();
    OpenSetup();
    ASSERT_NE(m_sdk.RequestSetupData(m_nSite, 0, "C:\\WINDOWS\\cressikcam.tmp"), 0);
    // The code comes when the transfer is done, so the local file is not read before it.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_DATA1, 1, kWait));
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.tmp"), "[SYSTEM]\r\nBD_CHANNEL=16\r\n");

    ASSERT_NE(m_sdk.RequestSetupData(m_nSite, 1, "C:\\WINDOWS\\user.tmp"), 0);
    // The user file ends with 41 on a recorder with 16 cameras; one with 32 ends with 42.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_DONE16, 1, kWait));
    const std::string users = testsupport::ReadFile("drives/c/windows/user.tmp");
    // Three configured users: 4 + 3 * 168 = 508 bytes. Any other size would shift the fixed
    // offsets read below.
    ASSERT_EQ(users.size(), 4u + 3u * 168u);
    EXPECT_EQ(users[0], 3);
    EXPECT_EQ(users.substr(4, 5), "admin");
    // The password lies 30 bytes into a record, which itself starts after the 4-byte count.
    EXPECT_EQ(users.substr(4 + 30, 6), "s3cret");
    EXPECT_EQ(users.substr(4 + 168, 6), "viewer");

    // The complete conversation: the three steps of OpenSetup(), then one code for each file.
    EXPECT_EQ(SetupCodes(m_log), (std::vector<int>{116, 115, 110, 40, 41}));
    // The copies hold passwords: only their owner reads them.
    struct stat info {};
    ASSERT_EQ(::stat(Native("drives/c/windows/user.tmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing of the transfer is in the recorder's log but sizes.
    for (const auto& line : m_sim.Lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(NetSetup, UploadBothFilesAndTheNewUsersLogIn)
{
    Connect();
    OpenSetup();
    testsupport::WriteFile("drives/c/windows/user.tmp", UserFile({{"admin", "n3w", 0}, {"guest", "g", 2}}));
    testsupport::WriteFile("drives/c/windows/cressikcam.tmp", "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=4\r\n");
    // Users first, then settings, each confirmed by the recorder's own output before the next one
    // starts.
    ASSERT_EQ(m_sdk.RequestSetupData(m_nSite, 3, "C:\\WINDOWS\\user.tmp"), 1);
    ASSERT_TRUE(m_sim.WaitForLine("UPLOAD users " + std::to_string(4 + 2 * 168), kWait));
    ASSERT_EQ(m_sdk.RequestSetupData(m_nSite, 2, "C:\\WINDOWS\\cressikcam.tmp"), 1);
    ASSERT_TRUE(m_sim.WaitForLine("UPLOAD settings", kWait));
    // Both uploads end with the same code, so two of them are awaited. The output line alone does
    // not show that the client has been told.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_DONE16, 2, kWait));
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"),
              "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=4\r\n");

    // The recorder now knows only the uploaded users.
    for (const auto& [user, password, expected] :
         std::vector<std::tuple<const char*, const char*, int>>{{"admin", "n3w", 114}, {"admin", "s3cret", 112},
                                                               {"viewer", "look", 112}, {"guest", "g", 114}}) {
        // A fresh library and log for each login, so that neither an open session nor an earlier
        // code can decide the result.
        CCallLog log;
        CNetSDK sdk;
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", user, password, 0, m_sim.Port(), 0, 0, 0);
        sdk.StartSearch(site, nullptr, nullptr);
        // Waits for either outcome. Waiting for the expected one alone would turn a wrong answer
        // into a timeout.
        ASSERT_TRUE(log.WaitFor(
            [](const std::vector<tagCALL>& calls) {
                return std::any_of(calls.begin(), calls.end(),
                                   [](const tagCALL& c) { return c.nCode == 114 || c.nCode == 112; });
            },
            kWait));
        // 114 means logged in and 112 refused. The old admin password and the viewer, both valid
        // before the upload, must now fail.
        EXPECT_EQ(log.Count(ECall::Search, expected), 1) << user << " " << password;
        sdk.Uninitialize();
    }
}

TEST_F(NetSetup, RefusalsAndMalformedFiles)
{
    Connect({}, "viewer", "look");
    // Nothing can be fetched or sent before the setup session is open.
    EXPECT_EQ(m_sdk.RequestSetupData(m_nSite, 0, "C:\\WINDOWS\\cressikcam.tmp"), 0);
    ASSERT_NE(m_sdk.StartSetup(m_nSite, nullptr, nullptr), 0);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_LOGIN, 1, kWait));
    // Reaching the login step is not enough either: the transfer stays closed until permission has
    // been given.
    EXPECT_EQ(m_sdk.RequestSetupData(m_nSite, 0, "C:\\WINDOWS\\cressikcam.tmp"), 0);
    // A user without the setup right is told so.
    ASSERT_NE(m_sdk.CheckSetupLogin(m_nSite, nullptr, nullptr), 0);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_NET_NOAUTHORITY, 1, kWait));
    EXPECT_EQ(m_sdk.StartSetup(m_nSite, nullptr, nullptr), 1); // asks again: 116
    // The valid kinds are 0 to 3: 0 and 1 fetch settings and users, 2 and 3 send them. An unknown
    // kind or a null path is refused.
    EXPECT_EQ(m_sdk.RequestSetupData(m_nSite, 4, "C:\\x"), 0);
    EXPECT_EQ(m_sdk.RequestSetupData(m_nSite, 1, nullptr), 0);
    m_sdk.Uninitialize();

    // An administrator sending a user file whose count does not match its size.
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 0, 0, 0);
    ASSERT_NE(sdk.StartSetup(site, nullptr, nullptr), 0);
    ASSERT_TRUE(log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_LOGIN, 1, kWait));
    sdk.CheckSetupLogin(site, nullptr, nullptr);
    ASSERT_TRUE(log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_PERMITTED, 1, kWait));
    ASSERT_EQ(sdk.StartSetup(site, nullptr, nullptr), 1);
    std::string bad = UserFile({{"admin", "x", 0}});
    // The count now says two users, which would need 4 + 2 * 168 = 340 bytes, while the file has
    // 172.
    bad[0] = 2;
    testsupport::WriteFile("drives/c/windows/user.tmp", bad);
    // The refusal comes from the recorder, as its output line shows, and reaches the caller as a
    // return of 0.
    EXPECT_EQ(sdk.RequestSetupData(site, 3, "C:\\WINDOWS\\user.tmp"), 0);
    ASSERT_TRUE(m_sim.WaitForLine("UPLOAD users refused", kWait));
    EXPECT_EQ(sdk.RequestSetupData(site, 2, "C:\\WINDOWS\\missing.tmp"), 0);
    sdk.Uninitialize();
}

TEST_F(NetSetup, ThirtyTwoCameraRecorderEndsWith42)
{
    Connect("CameraCount=32\n");
    OpenSetup();
    ASSERT_NE(m_sdk.RequestSetupData(m_nSite, 1, "C:\\WINDOWS\\user.tmp"), 0);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_DONE32, 1, kWait));
    // A record grows by 16 more camera flags of 4 bytes, from 168 to 232, so three users make 700
    // bytes.
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/user.tmp").size(), 4u + 3u * 232u);
}

TEST_F(NetSetup, SetupPermissionOnASiteNotYetConnected)
{
    // The live-view client asks for permission before it knows the board type.
    Connect();
    // Negative as long as no connection has told the board type.
    EXPECT_LT(m_sdk.GetBoardType(m_nSite), 0);
    ASSERT_NE(m_sdk.CheckSetupLogin(m_nSite, nullptr, nullptr), 0);
    // CheckSetupLogin() connects by itself when it has to. The permission comes without a login
    // request before it, so 115 is the single code in the log.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_PERMITTED, 1, kWait));
    EXPECT_EQ(m_sdk.GetBoardType(m_nSite), 2);
    EXPECT_EQ(SetupCodes(m_log), (std::vector<int>{115}));
}

TEST_F(NetSetup, LostLinkEndsTheSetupSession)
{
    // The link drops right after the recorder answers the setup's start,
    // however slowly the session got there.
    Connect("", "admin", "s3cret", "[Faults]\nDropAfterMsg=SETUP_START\n");
    // The drop is tied to a message and not to a time, so all the steps of OpenSetup() are reached
    // on a slow machine too.
    OpenSetup();
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_NET_DISCONNECTED, 1, kWait));
    // The session does not come back by itself, and nothing transfers. No
    // event marks "not back": the look spans the link's first retry (1 s
    // after the loss), when a wrong comeback would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // One disconnect and nothing after it. A client that wants to go on has to open the setup
    // again.
    EXPECT_EQ(SetupCodes(m_log), (std::vector<int>{116, 115, 110, 111}));
    EXPECT_EQ(m_sdk.RequestSetupData(m_nSite, 0, "C:\\WINDOWS\\cressikcam.tmp"), 0);
}

TEST_F(NetSetup, RecorderKeepingItsUsersInTheRegistry)
{
    // The recorder's own user list: two users in HKEY_LOCAL_MACHINE, as the
    // settings file's Alluser asks.
    testsupport::WriteFile("drives/c/windows/CressikCam.dat", "[SYSTEM]\r\nAlluser=1\r\n");
    std::vector<USERINFO> users(2);
    // Zeros end the strings and clear the rights, so whatever is not set below counts as not
    // granted.
    std::memset(users.data(), 0, users.size() * sizeof(USERINFO));
    std::strcpy(users[0].szName, "chief");
    std::strcpy(users[0].szPassword, "k3y");
    std::strcpy(users[1].szName, "guard");
    std::strcpy(users[1].szPassword, "night");
    // The chief gets all seven rights. The guard gets one of them, which is enough to log in but
    // not for the setup.
    for (int r = 0; r < 7; ++r)
        users[0].nRights[r] = 1;
    users[1].nRights[4] = 1;
    users[1].nLevel = USER_LEVEL_GUEST;
    {
        // The registry object lives in its own block, so it is gone before the recorder starts and
        // reads the same list.
        CUserRegistry registry;
        registry.SetAllUsers(1);
        ASSERT_EQ(registry.ExportUsers(users.data(), 2, 16), 1);
    }
    std::string error;
    // The extra section makes the recorder use the registry, although the basic configuration
    // still names its own users.
    ASSERT_TRUE(m_sim.Start("[Users]\nUseRegistry=1\n" + BasicConfig(), error)) << error;
    m_log.Install(m_sdk);
    // The configured users do not count; the registry's do.
    for (const auto& [user, password, expected] : std::vector<std::tuple<const char*, const char*, int>>{
             {"admin", "s3cret", 112}, {"chief", "k3y", 116}, {"guard", "night", 113}}) {
        CCallLog log;
        CNetSDK sdk;
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", user, password, 0, m_sim.Port(), 0, 0, 0);
        sdk.StartSetup(site, nullptr, nullptr);
        // -1 counts setup callbacks whatever their code, as a refused login and an accepted one
        // answer differently.
        ASSERT_TRUE(log.WaitForCount(ECall::Setup, -1, 1, kWait));
        // The guard's login itself succeeds. The missing right shows at CheckSetupLogin(), so a
        // second code has to come before the last one is compared.
        if (expected == 113) {
            sdk.CheckSetupLogin(site, nullptr, nullptr);
            ASSERT_TRUE(log.WaitForCount(ECall::Setup, -1, 2, kWait));
        }
        EXPECT_EQ(log.Calls(ECall::Setup).back().nCode, expected) << user;
        sdk.Uninitialize();
    }

    // An uploaded user file becomes the registry's list.
    m_nSite = m_sdk.AddSiteInfo("a", "127.0.0.1", "chief", "k3y", 0, m_sim.Port(), 0, 0, 0);
    ASSERT_NE(m_sdk.StartSetup(m_nSite, nullptr, nullptr), 0);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_LOGIN, 1, kWait));
    m_sdk.CheckSetupLogin(m_nSite, nullptr, nullptr);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_PERMITTED, 1, kWait));
    ASSERT_EQ(m_sdk.StartSetup(m_nSite, nullptr, nullptr), 1);
    ASSERT_NE(m_sdk.RequestSetupData(m_nSite, 1, "C:\\WINDOWS\\user.tmp"), 0);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Setup, STATEDEFINE_SETUP_DONE16, 1, kWait));
    // The download comes from the registry as well: the first user is the chief, not the
    // configured admin.
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/user.tmp").substr(4, 5), "chief");
    testsupport::WriteFile("drives/c/windows/user.tmp", UserFile({{"chief", "k3y", 0}, {"deputy", "d", 1}}));
    ASSERT_EQ(m_sdk.RequestSetupData(m_nSite, 3, "C:\\WINDOWS\\user.tmp"), 1);
    // Read back through a registry object of its own, which shows that the upload was stored and
    // not just kept in the recorder's memory.
    CUserRegistry registry;
    registry.SetAllUsers(1);
    // The return value is the number of users read. Both must be there before the second entry is
    // looked at.
    ASSERT_EQ(registry.ImportUsers(16), 2);
    EXPECT_STREQ(registry.GetBuffer()[1].szName, "deputy");
    EXPECT_STREQ(registry.GetBuffer()[1].szPassword, "d");
}

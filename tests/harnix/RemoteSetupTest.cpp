// The remote mode against a simulated recorder running as a real process on
// 127.0.0.1: the main windows download the recorder's settings file and user
// list when they open, and send back what changed when the user leaves. The
// session's pauses run on a clock twenty times faster than real time.

#include "ChildProcess.h"
#include "HarnixTestSupport.h"
#include "NetCodes.h"
#include "Profile.h"
#include "RemoteSetupSession.h"
#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingMessages.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "StatusWnd.h"
#include "System.h"
#include "TempRoot.h"
#include "UserList.h"
#include "UserPage.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QWindow>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kRecorderSettings = "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=2\r\n";

// Time runs twenty times as fast: the session's 3000 ms and 2000 ms waits
// take 150 and 100 ms; the order of everything stays.
class CFastClock : public win::CClock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    std::chrono::nanoseconds Monotonic() override
    {
        return (std::chrono::steady_clock::now() - m_start) * kScale + std::chrono::hours(1);
    }
    void Sleep(win::DWORD milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 1000 / kScale));
    }

private:
    static constexpr int kScale = 20;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// recorder-sim with a configuration below the test's data root.
class CSim {
public:
    ~CSim() { Stop(); }

    // `cameras`: 16 or 32; `registryUsers`: the recorder keeps its users in
    // the registry list (which a test can read back) instead of its own three.
    bool Start(const std::string& extra, int cameras = 16, bool registryUsers = false)
    {
        const std::string users = registryUsers ? "[Users]\nUseRegistry=1\n"
                                                : "[Users]\nCount=3\nUser0=admin,s3cret,1111111,0\n"
                                                  "User1=viewer,look,0000100,2\nUser2=operator,op,1111111,1\n";
        testsupport::WriteFile("drives/c/recorder-sim.ini", "[Recorder]\nBoardType=2\nNetworkVersion=1005\nCameraCount=" +
                                                                std::to_string(cameras) + "\nPictures=raw\n" + users +
                                                                extra);
        m_vLines.clear();
        m_nPort = 0;
        m_pProcess = std::make_unique<QProcess>();
        m_pProcess->setProgram(QStringLiteral(OSTREL_BIN_DIR "/recorder-sim"));
        m_pProcess->setArguments({"--idle-limit", "60"});
        m_pProcess->start();
        if (!m_pProcess->waitForStarted(10000))
            return false;
        for (const std::string& line : WaitLines("PORT ", 10000))
            m_nPort = std::stoi(line.substr(5));
        return m_nPort > 0;
    }
    int Port() const { return m_nPort; }

    // Every line printed so far that starts with the prefix; waits up to
    // timeoutMs for the first.
    std::vector<std::string> WaitLines(const std::string& prefix, int timeoutMs)
    {
        std::vector<std::string> found;
        harnixtest::WaitUntil(
            [&] {
                Read();
                found.clear();
                for (const std::string& line : m_vLines)
                    if (line.rfind(prefix, 0) == 0)
                        found.push_back(line);
                return !found.empty();
            },
            timeoutMs);
        return found;
    }
    std::vector<std::string> Lines(const std::string& prefix) { return WaitLines(prefix, 0); }

    void Stop()
    {
        if (!m_pProcess)
            return;
        if (m_pProcess->state() != QProcess::NotRunning) {
            m_pProcess->terminate();
            if (!m_pProcess->waitForFinished(5000)) {
                m_pProcess->kill();
                m_pProcess->waitForFinished(2000);
            }
        }
        Read();
        m_pProcess.reset();
    }

private:
    void Read()
    {
        if (!m_pProcess)
            return;
        m_pProcess->waitForReadyRead(0);
        while (m_pProcess->canReadLine()) {
            QByteArray line = m_pProcess->readLine().trimmed();
            m_vLines.push_back(line.toStdString());
        }
    }

    std::unique_ptr<QProcess> m_pProcess;
    int m_nPort = 0;
    std::vector<std::string> m_vLines;
};

// The window the recorder gives with /H.
class CNotifyWindow {
public:
    CNotifyWindow()
    {
        m_hwnd = win::RegisterTopLevelWindow("Recorder", "RecorderClass",
            [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                m_vReceived.push_back({msg, w, l});
                return 0;
            });
    }
    ~CNotifyWindow() { win::UnregisterWindow(m_hwnd); }
    win::HWND Handle() const { return m_hwnd; }
    int Count(win::UINT msg) const
    {
        int n = 0;
        for (const auto& r : m_vReceived)
            n += r.msg == msg;
        return n;
    }
    win::LPARAM LParamOf(win::UINT msg) const
    {
        for (const auto& r : m_vReceived)
            if (r.msg == msg)
                return r.lParam;
        return 0;
    }

    struct tagRECEIVED {
        win::UINT msg;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    std::vector<tagRECEIVED> m_vReceived;

private:
    win::HWND m_hwnd = 0;
};

// One main window of either layout, driven through what both have.
struct tagMAIN {
    std::unique_ptr<CSettingMenuDlg> pMenu;
    std::unique_ptr<CSettingFrameDlg> pFrame;

    QWidget* Widget() const { return pMenu ? static_cast<QWidget*>(pMenu.get()) : pFrame.get(); }
    CSkinButton* Button(int id) const { return pMenu ? pMenu->GetButton(id) : pFrame->GetButton(id); }
    CStatusWnd* Status() const { return pMenu ? pMenu->GetStatusWnd() : pFrame->GetStatusWnd(); }
    win::BOOL Result() const { return pMenu ? pMenu->GetSessionResult() : pFrame->GetSessionResult(); }
    const CRemoteSetupSession* Session() const { return pMenu ? pMenu->GetSession() : pFrame->GetSession(); }
    win::HWND Hwnd() const { return pMenu ? pMenu->GetSafeHwnd() : pFrame->GetSafeHwnd(); }
    void Exit() const { pMenu ? pMenu->OnExit() : pFrame->OnExit(); }
    int Closed() const { return pMenu ? pMenu->result() : pFrame->result(); }
    bool Working() const { return Session() && Session()->IsWorkerActive(); }
};

// The downloaded copies: the user list copy holds every password in clear.
bool CopiesLeft()
{
    return std::filesystem::exists(testsupport::Root() + "/drives/c/windows/user.tmp") ||
           std::filesystem::exists(testsupport::Root() + "/drives/c/windows/cressikcam.tmp");
}

std::string StatusText(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

class RemoteSetup : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        m_pOldClock = win::SetClockForTesting(&m_clock);
    }
    void TearDown() override
    {
        m_main.pMenu.reset();
        m_main.pFrame.reset();
        win::SetClockForTesting(m_pOldClock);
        m_sim.Stop();
        m_pFolder.reset();
        harnixtest::ResetApp();
    }

    bool Framed() const { return std::string(GetParam()) == "framed"; }

    // The recorder and its files, and the program started with the remote
    // command line; the main window of the skin's layout opens.
    void Open(const std::string& simExtra = {}, const std::string& password = "s3cret", int cameras = 16,
              bool registryUsers = false)
    {
        testsupport::WriteFile("drives/c/windows/CressikCam.dat", kRecorderSettings);
        ASSERT_TRUE(m_sim.Start(simExtra, cameras, registryUsers));
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(std::vector<std::string>{}, GetParam());
        ASSERT_EQ(theApp.LoadSkin(), 1);
        theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
        const std::string line = "/R127.0.0.1 /G" + std::to_string(m_sim.Port()) + " /Aadmin /B" + password +
                                 " /H" + std::to_string(m_notify.Handle());
        theApp.ParseCommandLine(line.c_str());
        ASSERT_EQ(theApp.m_nStartMode, START_MODE_REMOTE);
        if (Framed()) {
            m_main.pFrame = std::make_unique<CSettingFrameDlg>();
            theApp.m_pMainWnd = m_main.pFrame.get();
            ASSERT_TRUE(m_main.pFrame->OnInitDialog());
        } else {
            m_main.pMenu = std::make_unique<CSettingMenuDlg>();
            theApp.m_pMainWnd = m_main.pMenu.get();
            ASSERT_TRUE(m_main.pMenu->OnInitDialog());
        }
        m_main.Widget()->show();
    }

    // The session is over when its worker has ended.
    bool WaitForSessionEnd(int timeoutMs = 15000)
    {
        return harnixtest::WaitUntil(
            [this] {
                return m_main.Session() && !m_main.Working() && m_main.Button(2010)->isEnabled() && m_main.Status() &&
                       (m_main.Result() || m_main.Status()->IsStopped());
            },
            timeoutMs);
    }

    void ExpectSectionsEnabled(bool enabled)
    {
        for (int id : {2003, 2004, 2005, 2006, 2007})
            if (CSkinButton* button = m_main.Button(id)) {
                EXPECT_EQ(button->isEnabled(), enabled) << id;
            }
        EXPECT_TRUE(m_main.Button(2010)->isEnabled());
    }

    // What a page's Apply does: writes the copy and sets the change flag.
    void EditSettings()
    {
        ASSERT_TRUE(win::WritePrivateProfileStringA("SYSTEM", "RelayCount", "4", theApp.m_strSettingsPath.c_str()));
        theApp.m_bSettingsChanged = win::TRUE;
    }
    // A downloaded, edited copy, and a recorder that now refuses the log-in
    // (or the user's authority): the upload at exit ends with 112 (113)
    // before anything was sent.
    void EditThenRefuseLogins(const std::string& fault = "LoginFail=1")
    {
        Open();
        ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Result() && m_main.Button(2003)->isEnabled(); }, 15000));
        EditSettings();
        m_sim.Stop();
        ASSERT_TRUE(m_sim.Start("[Faults]\n" + fault + "\n"));
        theApp.m_nPort1 = m_sim.Port();
    }
    void EditUsers()
    {
        std::string users = testsupport::ReadFile("drives/c/windows/user.tmp");
        ASSERT_EQ(users.size(), 4u + 3u * 168u);
        users.replace(4 + 168 + 30, 5, std::string("seen\0", 5));  // the viewer's password
        testsupport::WriteFile("drives/c/windows/user.tmp", users);
        theApp.m_bUsersChanged = win::TRUE;
    }

    CFastClock m_clock;
    win::CClock* m_pOldClock = nullptr;
    CSim m_sim;
    CNotifyWindow m_notify;
    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
    tagMAIN m_main;
};

} // namespace

TEST_P(RemoteSetup, DownloadsBothFilesThenSendsBothChangedOnesAtExit)
{
    Open();
    EXPECT_EQ(m_notify.Count(WM_SETUP_HWND), 0) << "posted, not sent";
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_notify.Count(WM_SETUP_HWND) == 1; }, 5000));
    EXPECT_EQ(m_notify.LParamOf(WM_SETUP_HWND), static_cast<win::LPARAM>(m_main.Hwnd()));
    ASSERT_NE(m_main.Status(), nullptr);
    EXPECT_EQ(m_main.Status()->GetText(), StatusText(582));
    // Owned by the main window, so the window system keeps it above it.
    EXPECT_TRUE(m_main.Status()->isWindow());
    EXPECT_TRUE(m_main.Status()->isVisible());
    ASSERT_NE(m_main.Status()->windowHandle(), nullptr);
    EXPECT_EQ(m_main.Status()->windowHandle()->transientParent(), m_main.Widget()->windowHandle());
    EXPECT_FALSE(m_main.Status()->IsStopped());
    for (int id : {2003, 2004})
        EXPECT_FALSE(m_main.Button(id)->isEnabled()) << "no section before the files are in";

    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Result() && m_main.Button(2003)->isEnabled(); }, 15000));
    EXPECT_FALSE(m_main.Working());
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.tmp"), kRecorderSettings);
    const std::string users = testsupport::ReadFile("drives/c/windows/user.tmp");
    ASSERT_EQ(users.size(), 4u + 3u * 168u);
    EXPECT_EQ(users.substr(4, 5), "admin");
    EXPECT_EQ(users.substr(4 + 168, 6), "viewer");
    EXPECT_EQ(theApp.m_nRemoteChannels, 16);
    EXPECT_EQ(m_main.Status()->GetText(), StatusText(583)) << "the last progress text";
    EXPECT_FALSE(m_main.Status()->isVisible()) << "the status window closes with the session";
    ExpectSectionsEnabled(true);
    if (Framed()) {
        EXPECT_TRUE(m_main.pFrame->IsDownloadFinished());
        EXPECT_TRUE(harnixtest::WaitUntil([this] { return m_main.pFrame->GetCurrentPage() != nullptr; }, 5000))
            << "the start page opens once the files are in";
    }
    EXPECT_EQ(m_sim.Lines("DOWNLOAD").size(), 2u);
    EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());

    EditUsers();
    EditSettings();
    m_main.Exit();
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL) << "the window closes once everything is sent";
    EXPECT_TRUE(m_main.Result());
    EXPECT_FALSE(CopiesLeft()) << "no clear-text copy outlives a sent session";
    const auto uploads = m_sim.WaitLines("UPLOAD", 5000);
    ASSERT_EQ(uploads.size(), 2u) << "both layouts send both files";
    EXPECT_EQ(uploads[0], "UPLOAD users " + std::to_string(4 + 3 * 168));
    EXPECT_EQ(uploads[1].rfind("UPLOAD settings ", 0), 0u);
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"),
              "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=4\r\n");
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_notify.Count(WM_SETUP_UPLOADED) == 1; }, 5000));
    // No password of the command line reaches the recorder's log.
    for (const std::string& line : m_sim.Lines(""))
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_P(RemoteSetup, OnlyTheChangedUserListIsSentAndNothingIsAnnounced)
{
    Open();
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Result() && m_main.Button(2003)->isEnabled(); }, 15000));
    EditUsers();
    m_main.Exit();
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
    const auto uploads = m_sim.WaitLines("UPLOAD", 5000);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].rfind("UPLOAD users ", 0), 0u);
    harnixtest::WatchFor(100);  // no announcement comes
    EXPECT_EQ(m_notify.Count(WM_SETUP_UPLOADED), 0);
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"), kRecorderSettings);
}

TEST_P(RemoteSetup, NothingChangedClosesWithoutASession)
{
    Open();
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Result() && m_main.Button(2003)->isEnabled(); }, 15000));
    const auto logins = m_sim.Lines("LOGIN").size();
    ASSERT_TRUE(CopiesLeft());
    struct stat st {};
    ASSERT_EQ(::stat((testsupport::Root() + "/drives/c/windows/user.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "private while the session runs";
    m_main.Exit();
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
    EXPECT_FALSE(CopiesLeft()) << "nothing changed: the copies go";
    harnixtest::WatchFor(200);  // no new session starts
    EXPECT_EQ(m_sim.Lines("LOGIN").size(), logins);
    EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());
}

TEST_P(RemoteSetup, RefusedLoginOrDroppedLinkFailsTheDownload)
{
    struct {
        std::string fault;
        std::string password;
        std::string text;  // empty: skin text 584, whatever the recorder refused
    } cases[] = {{"", "wrong", ""},
                 {"[Faults]\nLoginFail=1\n", "s3cret", ""},
                 {"[Faults]\nNoAuthority=1\n", "s3cret", ""},
                 {"[Faults]\nDropAfterMs=1\n", "s3cret", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault + c.password);
        // A crashed session's copies are never taken for this recorder's files.
        testsupport::WriteFile("drives/c/windows/user.tmp", "left by a crash");
        testsupport::WriteFile("drives/c/windows/cressikcam.tmp", "[SYSTEM]\r\nBD_CHANNEL=32\r\n");
        Open(c.fault, c.password);
        const QImage running = m_main.Status()->grab().toImage();
        ASSERT_TRUE(WaitForSessionEnd());
        EXPECT_FALSE(m_main.Result());
        EXPECT_EQ(m_main.Status()->GetText(), c.text.empty() ? StatusText(584) : c.text);
        EXPECT_TRUE(m_main.Status()->isVisible());
        EXPECT_EQ(m_main.Status()->windowHandle()->transientParent(), m_main.Widget()->windowHandle());
        // The progress stripe no longer shows colour: nothing is under way.
        EXPECT_TRUE(m_main.Status()->IsStopped());
        const QImage stopped = m_main.Status()->grab().toImage();
        EXPECT_FALSE(running.allGray());
        EXPECT_TRUE(stopped.allGray());
        ExpectSectionsEnabled(false);
        if (Framed()) {
            harnixtest::WatchFor(200);  // no page opens later either
            EXPECT_EQ(m_main.pFrame->GetCurrentPage(), nullptr) << "no page without the files";
        }
        EXPECT_EQ(theApp.m_nRemoteChannels, 0);
        EXPECT_NE(testsupport::ReadFile("drives/c/windows/user.tmp"), "left by a crash");
        // Nothing could change: exit closes at once and sends nothing.
        m_main.Exit();
        EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
        EXPECT_FALSE(CopiesLeft());
        EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());
        TearDown();
        SetUp();
    }
}

// An upload that ends before anything was sent has failed, whatever the
// code that ended it: the edits would otherwise be dropped without a word.
TEST_P(RemoteSetup, AnUploadThatEndedWithoutSendingIsAFailureAndTheWindowStays)
{
    const struct {
        const char* fault;
        int code;
    } cases[] = {{"LoginFail=1", STATEDEFINE_NET_LOGINFAIL}, {"NoAuthority=1", STATEDEFINE_NET_NOAUTHORITY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        m_notify.m_vReceived.clear();
        ASSERT_NO_FATAL_FAILURE(EditThenRefuseLogins(c.fault));
        harnixtest::CModalDriver driver;  // asked whether to leave: No, the default
        m_main.Exit();
        EXPECT_EQ(m_sim.WaitLines("LOGIN admin", 5000).size(), 1u);
        EXPECT_EQ(m_main.Session()->GetLastSetupCode(), c.code);
        EXPECT_FALSE(m_main.Result());
        EXPECT_NE(m_main.Closed(), win::IDCANCEL) << "the edits are not dropped without a word";
        EXPECT_TRUE(m_main.Widget()->isVisible());
        EXPECT_TRUE(harnixtest::WaitUntil([this] { return m_main.Status()->IsStopped(); }, 5000));
        EXPECT_EQ(m_main.Status()->GetText(), StatusText(584));
        EXPECT_TRUE(m_main.Status()->isVisible());
        // Back to editing: the sections work again, and the framed window
        // shows its page once more instead of an empty frame.
        ExpectSectionsEnabled(true);
        if (Framed()) {
            ASSERT_NE(m_main.pFrame->GetCurrentPage(), nullptr);
            EXPECT_TRUE(m_main.pFrame->GetCurrentPage()->isVisible());
        }
        EXPECT_EQ(m_notify.Count(WM_SETUP_UPLOADED), 0);
        EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());
        EXPECT_TRUE(theApp.m_bSettingsChanged) << "the copy still counts as changed";
        EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{StatusText(1961)});

        // With the recorder back, exit sends it after all.
        m_sim.Stop();
        ASSERT_TRUE(m_sim.Start(""));
        theApp.m_nPort1 = m_sim.Port();
        m_main.Exit();
        EXPECT_TRUE(m_main.Result());
        EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
        EXPECT_EQ(m_sim.WaitLines("UPLOAD settings", 5000).size(), 1u);
        EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"),
                  "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=4\r\n");
        // The upload's notice is posted after the recorder has the file:
        // taken here, it cannot land in the next case.
        EXPECT_TRUE(harnixtest::WaitUntil([this] { return m_notify.Count(WM_SETUP_UPLOADED) == 1; }, 10000));
        TearDown();
        SetUp();
    }
}

// Every failed upload asks before the edits go, the first as the later
// ones: No keeps the window and the copies for another try, Yes leaves
// without them, so a recorder that never comes back cannot hold the program
// open either.
TEST_P(RemoteSetup, EveryFailedUploadAsksBeforeTheEditsGo)
{
    ASSERT_NO_FATAL_FAILURE(EditThenRefuseLogins());
    harnixtest::CModalDriver driver;
    int asked = 0;
    driver.AnswerWith([&asked](const std::string&) { return ++asked < 3 ? QMessageBox::No : QMessageBox::Yes; });
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_main.Exit();
        EXPECT_EQ(m_sim.WaitLines("LOGIN admin", 5000).size(), static_cast<std::size_t>(attempt));
        EXPECT_FALSE(m_main.Result());
        ASSERT_EQ(driver.MessageTexts().size(), static_cast<std::size_t>(attempt)) << "asked every time";
        EXPECT_EQ(driver.MessageTexts().back(), StatusText(1961));
        EXPECT_NE(m_main.Closed(), win::IDCANCEL) << "No keeps the window";
        EXPECT_TRUE(m_main.Widget()->isVisible());
        EXPECT_TRUE(CopiesLeft()) << "the edits wait for the next try";
        EXPECT_TRUE(theApp.m_bSettingsChanged);
        ExpectSectionsEnabled(true);
    }
    ASSERT_TRUE(harnixtest::SaveScreenshot(*m_main.Widget(),
                                           Framed() ? "remote-upload-failed-framed.png" : "remote-upload-failed.png"));
    m_main.Exit();
    EXPECT_EQ(m_sim.WaitLines("LOGIN admin", 5000).size(), 3u);
    ASSERT_EQ(driver.MessageTexts().size(), 3u);
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL) << "Yes: the user chose to leave";
    EXPECT_FALSE(CopiesLeft()) << "the user left: the copies go";
    EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());
    EXPECT_EQ(m_notify.Count(WM_SETUP_UPLOADED), 0);
}

// Exit pressed again while the upload runs asks too: stopping the upload
// would drop what it has not sent.
TEST_P(RemoteSetup, ExitDuringTheUploadAsksBeforeTheEditsGo)
{
    ASSERT_NO_FATAL_FAILURE(EditThenRefuseLogins("Silence=1"));
    harnixtest::CModalDriver driver;
    int asked = 0;
    driver.AnswerWith([&asked](const std::string&) { return ++asked == 1 ? QMessageBox::No : QMessageBox::Yes; });
    bool pressed = false;
    QTimer press;
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (pressed || !m_main.Working())
            return;
        pressed = true;
        m_main.Exit();  // the upload goes on: No
    });
    press.start();
    m_main.Exit();
    press.stop();
    EXPECT_TRUE(pressed);
    ASSERT_EQ(driver.MessageTexts().size(), 2u) << "asked at the second exit, and when the upload failed";
    EXPECT_EQ(driver.MessageTexts()[0], StatusText(1961));
    EXPECT_EQ(driver.MessageTexts()[1], StatusText(1961));
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
    EXPECT_FALSE(CopiesLeft());
}

TEST_P(RemoteSetup, ExitDuringTheDownloadStopsTheWorkerAndSendsNothing)
{
    // A recorder that never answers keeps the worker polling.
    Open("[Faults]\nSilence=1\n");
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Working(); }, 5000));
    const auto start = std::chrono::steady_clock::now();
    m_main.Exit();
    EXPECT_EQ(m_main.Closed(), win::IDCANCEL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(harnixtest::WaitUntil([this] { return !m_main.Working(); }, 5000));
    EXPECT_TRUE(m_sim.Lines("UPLOAD").empty());
    EXPECT_TRUE(m_sim.Lines("DOWNLOAD").empty());
    EXPECT_FALSE(CopiesLeft());
}

TEST_P(RemoteSetup, TheWindowGoesWhileTheWorkerRuns)
{
    Open("[Faults]\nSilence=1\n");
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Working(); }, 5000));
    m_main.pMenu.reset();
    m_main.pFrame.reset();
    // Steps the worker posted for the window are dropped: none of them
    // starts a download.
    harnixtest::WatchFor(300);
    EXPECT_TRUE(m_sim.Lines("DOWNLOAD").empty());
}


// The settings program as a process of its own, started with the remote
// command line (args: skin variant, then the command line). Its user waits
// for the files, edits the settings copy as a page's Apply does, and presses
// exit; the process ends when the main window has closed.
TEST_CHILD_MAIN(RemoteHarnix)
{
    CFastClock clock;
    win::SetClockForTesting(&clock);
    harnixtest::CProgramFolder folder({}, args.at(0));
    QTimer user;
    bool pressed = false;
    QObject::connect(&user, &QTimer::timeout, [&pressed] {
        if (pressed)
            return;
        tagMAIN main;
        CSkinButton* exit = nullptr;
        bool ready = false;
        if (auto* menu = dynamic_cast<CSettingMenuDlg*>(theApp.m_pMainWnd)) {
            exit = menu->GetButton(2010);
            ready = menu->GetSessionResult() && menu->GetButton(2003)->isEnabled();
        } else if (auto* frame = dynamic_cast<CSettingFrameDlg*>(theApp.m_pMainWnd)) {
            exit = frame->GetButton(2010);
            ready = frame->GetSessionResult() && frame->GetCurrentPage() != nullptr;
        }
        if (!ready || !exit)
            return;
        pressed = true;
        win::WritePrivateProfileStringA("SYSTEM", "RelayCount", "4", theApp.m_strSettingsPath.c_str());
        theApp.m_bSettingsChanged = win::TRUE;
        std::printf("EDITED %d\n", static_cast<int>(theApp.m_nRemoteChannels));
        std::fflush(stdout);
        harnixtest::QueueClick(exit);
    });
    user.start(20);
    theApp.InitInstance(args.at(1).c_str());
    theApp.ExitInstance();
    win::SetClockForTesting(nullptr);
    std::printf("ENDED %d\n", pressed ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

TEST_P(RemoteSetup, TheProgramInItsOwnProcessDownloadsAndSendsAtExit)
{
    testsupport::WriteFile("drives/c/windows/CressikCam.dat", kRecorderSettings);
    ASSERT_TRUE(m_sim.Start(""));
    // The account running the tests counts as an administrator.
    const group* primary = ::getgrgid(::getgid());
    ASSERT_NE(primary, nullptr);
    const char* old = std::getenv("OSTREL_ADMIN_GROUP");
    const std::string oldGroup = old ? old : "";
    ::setenv("OSTREL_ADMIN_GROUP", primary->gr_name, 1);
    const std::string line = "/R127.0.0.1 /G" + std::to_string(m_sim.Port()) + " /Aadmin /Bs3cret /H" +
                             std::to_string(m_notify.Handle());
    auto child = testsupport::StartChild("RemoteHarnix", {QString::fromLatin1(GetParam()), QString::fromStdString(line)});
    if (old)
        ::setenv("OSTREL_ADMIN_GROUP", oldGroup.c_str(), 1);
    else
        ::unsetenv("OSTREL_ADMIN_GROUP");

    // The files arrive while the test's own window dispatches what the
    // program posts to it.
    std::string edited;
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] {
            if (child->canReadLine())
                edited = child->readLine().trimmed().toStdString();
            else
                child->waitForReadyRead(1);
            return !edited.empty() || child->state() == QProcess::NotRunning;
        },
        20000));
    EXPECT_EQ(edited, "EDITED 16");
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/user.tmp").size(), 4u + 3u * 168u);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return child->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(child->readAll().trimmed().toStdString(), "ENDED 1");
    EXPECT_EQ(child->exitCode(), 0);

    EXPECT_EQ(m_sim.WaitLines("UPLOAD settings", 5000).size(), 1u);
    EXPECT_TRUE(m_sim.Lines("UPLOAD users").empty()) << "the user list did not change";
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"),
              "[SYSTEM]\r\nBD_CHANNEL=16\r\nRelayCount=4\r\n");
    ASSERT_TRUE(harnixtest::WaitUntil(
        [this] { return m_notify.Count(WM_SETUP_HWND) == 1 && m_notify.Count(WM_SETUP_UPLOADED) == 1; }, 5000));
    EXPECT_NE(m_notify.LParamOf(WM_SETUP_HWND), 0);
}

// The users page of a remote session: the recorder's user file comes down,
// the page edits it, and at exit the recorder takes the change into its
// user list. The standard layout runs a 16-camera recorder, the framed one a
// 32-camera recorder, so both record lengths travel.
TEST_P(RemoteSetup, TheUsersPageChangesTheRecordersUsers)
{
    const int cameras = Framed() ? 32 : 16;
    USERINFO users[2] = {};
    std::strcpy(users[0].szName, "admin");
    std::strcpy(users[0].szPassword, "s3cret");
    users[0].nDefault = 1;
    std::strcpy(users[1].szName, "kim");
    std::strcpy(users[1].szPassword, "pw");
    users[1].nLevel = USER_LEVEL_USER;
    for (USERINFO& u : users) {
        for (int& right : u.nRights)
            right = 1;
        for (int c = 0; c < cameras; ++c)
            u.nChannels[c] = 1;
    }
    users[1].nRights[0] = users[1].nRights[5] = users[1].nRights[2] = 0;
    ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 2, cameras), 1);
    Open({}, "s3cret", cameras, true);
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return m_main.Result() && m_main.Button(2003)->isEnabled(); }, 15000));
    EXPECT_EQ(theApp.m_nRemoteChannels, cameras);
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/user.tmp").size(), 4u + 2u * (cameras == 16 ? 168u : 232u));
    {
        harnixtest::CModalDriver driver;
        CUserPage page;
        page.OnInitDialog();
        page.show();
        ASSERT_EQ(page.GetUserCount(), 2);
        CSkinListCtrl* list = page.GetList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        page.GetEdit(CUserPage::kPassword)->SetWindowText("fresh");
        page.GetEdit(CUserPage::kConfirm)->SetWindowText("fresh");
        QWidget* search = GetDlgItem(&page, 7017);
        QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
        QWidget* modify = GetDlgItem(&page, CUserPage::kModify);
        QTest::mouseClick(modify, Qt::LeftButton, {}, modify->rect().center());
        QWidget* ok = GetDlgItem(&page, 1202);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        EXPECT_TRUE(driver.Messages().empty());
    }
    EXPECT_TRUE(theApp.m_bUsersChanged.load());
    m_main.Exit();
    const auto uploads = m_sim.WaitLines("UPLOAD users", 5000);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0], "UPLOAD users " + std::to_string(4 + 2 * (cameras == 16 ? 168 : 232)));
    USERINFO stored[MAX_USER] = {};
    ASSERT_EQ(userlist::ReadUsers(win::HKEY_CURRENT_USER, stored, cameras, userlist::ChannelRule::Store), 2);
    EXPECT_STREQ(stored[1].szName, "kim");
    EXPECT_STREQ(stored[1].szPassword, "fresh");
    EXPECT_EQ(stored[1].nRights[1], users[1].nRights[1] ? 0 : 1) << "the search right was switched";
    EXPECT_STREQ(stored[0].szPassword, "s3cret");
    EXPECT_TRUE(testsupport::ReadFile("drives/c/SettingLog.dat").empty()) << "remote changes are not logged here";
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, RemoteSetup, ::testing::Values("standard", "framed"));

// The program itself, as the recorder starts it: real harnix processes and a
// recorder window registered in the window directory by the test.

#include "HarnixTestSupport.h"
#include "Mutex.h"
#include "ProgramRun.h"
#include "SettingMessages.h"
#include "TempRoot.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <grp.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

struct tagRECEIVED {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

class CRecorderWindow {
public:
    explicit CRecorderWindow(const char* title)
    {
        m_hwnd = win::RegisterTopLevelWindow(title, "RecorderClass",
            [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                m_vReceived.push_back({msg, w, l});
                return 0;
            });
    }
    ~CRecorderWindow() { win::UnregisterWindow(m_hwnd); }
    win::HWND Handle() const { return m_hwnd; }
    // Looks through everything received so far, in any position; lParam is not compared.
    bool Has(win::UINT msg, win::WPARAM wParam) const
    {
        for (const tagRECEIVED& r : m_vReceived)
            if (r.msg == msg && r.wParam == wParam)
                return true;
        return false;
    }
    // Gives the lParam of the first match, or 0 if there is none, so callers treat 0 as "not yet
    // received".
    win::LPARAM LParamOf(win::UINT msg) const
    {
        for (const tagRECEIVED& r : m_vReceived)
            if (r.msg == msg)
                return r.lParam;
        return 0;
    }
    std::vector<tagRECEIVED> m_vReceived;

private:
    win::HWND m_hwnd = 0;
};

// Starts build/bin/harnix, counting the user running the tests as an
// administrator (a member of their own primary group).
std::unique_ptr<QProcess> StartHarnix(const QStringList& args)
{
    // The caller owns the process. Destroying a QProcess that is still running kills it, so a test
    // that fails early leaves no harnix behind.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // getgrgid returns null for a group id without an entry; the variable then keeps whatever the
    // test's own environment has.
    if (const group* primary = ::getgrgid(::getgid()))
        env.insert(QStringLiteral("OSTREL_ADMIN_GROUP"), QString::fromLocal8Bit(primary->gr_name));
    // Lets the program create its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral(OSTREL_BIN_DIR "/harnix"), args);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// Polls for up to 20 seconds and returns false if the process is still running then.
bool Ended(QProcess& process)
{
    return harnixtest::WaitUntil([&process] { return process.state() == QProcess::NotRunning; }, 20000);
}

// The number follows the switch without a space: "/H" and handle 42 give "/H42".
QString Arg(const char* sw, win::HWND hwnd) { return QString::fromLatin1(sw) + QString::number(hwnd); }

TEST(Program, EmbeddedRunAndARefusedSecondInstance)
{
    CRecorderWindow recorder("DVR");
    auto first = StartHarnix({QStringLiteral("/M"), Arg("/H", recorder.Handle())});
    // Both messages are needed: the notice shows that the start was reported, and the handle is
    // used below to find and close the window.
    ASSERT_TRUE(harnixtest::WaitUntil([&recorder] {
        return recorder.Has(WM_SETUP_NOTIFY, SETUP_NOTIFY_STARTED) && recorder.LParamOf(WM_SETUP_HWND) != 0;
    }, 20000)) << "the main window told the recorder it started";
    const win::HWND mainWindow = static_cast<win::HWND>(recorder.LParamOf(WM_SETUP_HWND));
    EXPECT_EQ(win::FindWindowA(nullptr, "DVR Setting"), mainWindow);

    // A second instance given /H tells that window and ends.
    CRecorderWindow other("Other recorder");
    // Started while the first process still runs, which is what makes it the second instance.
    auto second = StartHarnix({QStringLiteral("/M"), Arg("/H", other.Handle())});
    ASSERT_TRUE(Ended(*second));
    EXPECT_EQ(second->exitCode(), 0);
    // Exactly one message: the refused instance never gets as far as sending a window handle.
    ASSERT_EQ(other.m_vReceived.size(), 1u);
    EXPECT_EQ(other.m_vReceived[0].msg, WM_SETUP_NOTIFY);
    EXPECT_EQ(other.m_vReceived[0].wParam, SETUP_NOTIFY_REFUSED);
    EXPECT_EQ(first->state(), QProcess::Running);

    // Closing the main window ends the program, and the name is free again.
    ASSERT_TRUE(win::PostMessageA(mainWindow, win::WM_CLOSE, 0, 0))
        << "error " << win::GetLastError() << ", window now " << win::FindWindowA(nullptr, "DVR Setting")
        << ", first harnix " << (first->state() == QProcess::Running ? "running" : "ended");
    ASSERT_TRUE(Ended(*first));
    EXPECT_EQ(first->exitCode(), 0);
    // CreateMutexA also succeeds when the name is taken and reports that only through the last
    // error. GetLastError must therefore be read before CloseHandle or any other call can change
    // it.
    win::HANDLE probe = win::CreateMutexA(nullptr, win::FALSE, "Harnix");
    EXPECT_NE(win::GetLastError(), static_cast<win::DWORD>(win::ERROR_ALREADY_EXISTS));
    win::CloseHandle(probe);
}

TEST(Program, ManualStartEndsWhileTheRecordersWindowIsOpen)
{
    // Harnix is given no handle in this test, so it can learn of this window only through the
    // window directory.
    CRecorderWindow recorder("DVR");
    auto harnix = StartHarnix({});
    // Without the window it would wait at the login; with it, it ends by itself.
    ASSERT_TRUE(Ended(*harnix));
    EXPECT_EQ(harnix->exitCode(), 0);
    EXPECT_TRUE(recorder.m_vReceived.empty());
}

TEST(Program, SecondInstanceWithoutAWindowEndsQuietly)
{
    // The test itself plays the first instance by holding the name. The handle must stay open
    // until harnix has ended, or the name would be free.
    win::HANDLE first = win::CreateMutexA(nullptr, win::TRUE, "Harnix");
    // Without a /H switch there is no window to tell about the refusal.
    auto harnix = StartHarnix({QStringLiteral("1")});
    ASSERT_TRUE(Ended(*harnix));
    EXPECT_EQ(harnix->exitCode(), 0);
    win::CloseHandle(first);
}

} // namespace

#include "DorvastEx.h"
#include "SettingStore.h"
#include "UserRegistry.h"

#include <fstream>
#include <sys/stat.h>
#include <filesystem>
#include "Paths.h"

namespace {

TEST(Program, SigtermEndsItWhileAModalWindowIsOpen)
{
    // A fresh data root: harnix asks for the first administrator (modal).
    std::string group;
    // The name is copied at once, because getgrgid returns storage that a later call may
    // overwrite.
    if (const struct group* primary = ::getgrgid(::getgid()))
        group = primary->gr_name;
    testsupport::ScopedEnv admin("OSTREL_ADMIN_GROUP", group.c_str());
    auto harnix = testsupport::StartProgram(OSTREL_BIN_DIR "/harnix", {});
    // False is the wanted result: after 4 seconds the program must still be running, waiting in
    // its modal window.
    ASSERT_FALSE(harnix->waitForFinished(4000)) << harnix->readAllStandardError().toStdString();
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*harnix);
    EXPECT_TRUE(end.bEnded);
    EXPECT_TRUE(end.bClean) << "ended by the signal, not by itself";
    EXPECT_NE(end.strError.find("harnix: ending on signal 15, closing"), std::string::npos) << end.strError;
}

TEST(DemoSetup, SettingsFileAndAPrivateDemoLoginOnFirstRunOnly)
{
    // A login file someone left open to others is private once it holds the password.
    testsupport::WriteFile("demo-login.txt", "stale");
    // Mode 0644 lets everyone read the file. Because the file already exists, the 0600 found later
    // shows that the tool tightened it, not merely that new files start private.
    ASSERT_EQ(::chmod((testsupport::Root() + "/demo-login.txt").c_str(), 0644), 0);
    QProcess demo;
    demo.start(QStringLiteral(OSTREL_DEMO_TOOL), {});
    ASSERT_TRUE(demo.waitForFinished(20000));
    EXPECT_EQ(demo.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(demo.readAllStandardOutput());

    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(store.GetChannelCount(), 16);
    EXPECT_EQ(store.GetBackupLen(), 0);
    struct stat info {};
    ASSERT_EQ(::stat(win::NativePath(store.GetFilePath()).c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0100600 & 0777 is 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the settings file is private, as the store keeps it";

    const std::string loginFile = testsupport::Root() + "/demo-login.txt";
    ASSERT_EQ(::stat(loginFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only its owner reads the password";
    std::ifstream in(loginFile);
    std::string userLine, passwordLine;
    std::getline(in, userLine);
    std::getline(in, passwordLine);
    // rfind with position 0 tests for a prefix. "password: " is 10 characters long, so substr(10)
    // starts at the password itself.
    ASSERT_EQ(passwordLine.rfind("password: ", 0), 0u);
    const std::string password = passwordLine.substr(10);
    EXPECT_GE(password.size(), 12u);
    EXPECT_FALSE(output.contains(QString::fromStdString(password))) << "the password is never printed";

    CUserRegistry registry;
    registry.SetAllUsers(0);
    ASSERT_EQ(registry.ImportUsers(16), 1);
    EXPECT_TRUE(CDorvastEx::CheckUser("demo", password, registry.GetBuffer(), 1, nullptr));
    EXPECT_EQ(registry.GetBuffer()[0].nLevel, USER_LEVEL_ADMIN);

    // A second run keeps what is there.
    testsupport::WriteFile("drives/c/windows/cressikcam.dat", "[SYSTEM]\r\nBD_CHANNEL=32\r\n");
    QProcess again;
    again.start(QStringLiteral(OSTREL_DEMO_TOOL), {});
    ASSERT_TRUE(again.waitForFinished(20000));
    // The same store object now reports 32 instead of 16, so it picks up the changed file. A
    // second run that wrote its defaults again would have brought back 16.
    EXPECT_EQ(store.GetChannelCount(), 32);
    ASSERT_EQ(registry.ImportUsers(16), 1);
    // The password from the first run still opens the account, so the second run did not replace
    // it.
    EXPECT_TRUE(CDorvastEx::CheckUser("demo", password, registry.GetBuffer(), 1, nullptr));
}

TEST(DemoSetup, ADamagedUserListIsNeitherTakenForEmptyNorWrittenOver)
{
    // Parentheses are needed here: they select the constructor that repeats one character 2000
    // times.
    const std::string rubbish(2000, '\x9c');
    testsupport::WriteFile("registry/HKCU.reg", rubbish);
    QProcess demo;
    demo.start(QStringLiteral(OSTREL_DEMO_TOOL), {});
    ASSERT_TRUE(demo.waitForFinished(20000));
    EXPECT_EQ(demo.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(demo.readAllStandardError()).contains("cannot be read"));
    // Compared byte for byte: the damaged list must survive the failed run unchanged.
    EXPECT_EQ(testsupport::ReadFile("registry/HKCU.reg"), rubbish);
    // The tool has to stop before it writes a login, since no account would go with it.
    EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/demo-login.txt"));
}

} // namespace

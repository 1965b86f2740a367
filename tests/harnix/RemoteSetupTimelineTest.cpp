// The remote-setup worker's exact calls and pauses, against a scripted
// network library on a clock that only moves when the program waits.

#include "FakeClock.h"
#include "FakeNetSDK.h"
#include "HarnixTestSupport.h"
#include "RemoteSetupSession.h"
#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingMessages.h"
#include "SkinButton.h"
#include "StatusWnd.h"
#include "TempRoot.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Plays remote-setup sessions of the settings windows against a scripted backend and checks which
// library calls are made and at what moment. CScriptedBackend turns its setup calls into strings
// for the one CScript behind g_pScript, which stamps them with the fake clock, picks the answer
// and fires the setup callback before the call returns. The fixture installs script, backend
// factory and clock before Open() creates a window, because the session's worker relies on them
// from then on. The tests wait for that worker to end, then compare call names and time
// differences.
struct tagNETCALL {
    std::string strCall;  // name and arguments (no password)
    long long llMs = 0;   // on the test clock
};

// What the scripted library answers: per call name, the results of its
// successive calls (the last one repeats) and the code each call fires.
struct tagANSWER {
    // Both lists are indexed by the same call number but on their own: {{1}, {116, 110}} returns 1
    // each time, yet fires 116 on the first call and 110 from the second on. An empty results list
    // answers 0.
    std::vector<int> results;
    std::vector<int> codes;  // -1: fires nothing
};

// Shared by the worker, which calls in through the backend, and the test, which reads the log, so
// log, counters and callback sit behind m_mutex. The tests set m_answers and m_pClock without that
// lock; change them only while no worker runs.
class CScript {
public:
    std::map<std::string, tagANSWER> m_answers;
    testsupport::CFakeClock* m_pClock = nullptr;

    // Logs before it looks for an answer, so a call without a script still shows up in Names() and
    // TimeOf() and still counts. Such a call returns 0 and fires nothing.
    int Call(const std::string& name, const std::string& args)
    {
        std::function<void()> fire;
        int result = 0;
        {
            std::lock_guard lock(m_mutex);
            m_vCalls.push_back({name + args, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 m_pClock->Monotonic()).count()});
            const int n = m_counts[name]++;
            auto it = m_answers.find(name);
            if (it == m_answers.end())
                return 0;
            const tagANSWER& a = it->second;
            // With results {0, 1}, calls 0 and 1 take their own entries and call 2 takes index
            // min(2, 1) = 1, so the last entry repeats. The check for empty is needed because
            // size() - 1 would wrap round.
            if (!a.results.empty())
                result = a.results[std::min<std::size_t>(n, a.results.size() - 1)];
            const int code = a.codes.empty() ? -1 : a.codes[std::min<std::size_t>(n, a.codes.size() - 1)];
            // Captures copies, since the callback runs after the lock is released. m_mutex is not
            // recursive: a callback fired under it that led to another scripted call on the same
            // thread would deadlock. Until SetProc has stored a callback, codes are dropped.
            if (code >= 0 && m_proc)
                fire = [proc = m_proc, owner = m_pOwner, code] { proc(owner, 0, code, nullptr, 0); };
        }
        if (fire)
            fire();
        return result;
    }
    void SetProc(void* owner, SetupProc proc)
    {
        std::lock_guard lock(m_mutex);
        m_pOwner = owner;
        m_proc = proc;
    }
    std::vector<tagNETCALL> Calls()
    {
        // Returns a copy, so the caller can walk the log while the worker adds to it.
        std::lock_guard lock(m_mutex);
        return m_vCalls;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& c : Calls())
            names.push_back(c.strCall);
        return names;
    }
    // The text must be the whole logged string, arguments included, and nth counts matches from 0.
    // nth-- is reached only on a match, so other calls do not use it up. The result is -1 when
    // there were not enough matches.
    long long TimeOf(const std::string& call, int nth = 0)
    {
        for (const auto& c : Calls())
            if (c.strCall == call && nth-- == 0)
                return c.llMs;
        return -1;
    }
    // Lets a second session start again at the first entry of the answer lists. Answers and
    // callback stay as they are.
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_vCalls.clear();
        m_counts.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<tagNETCALL> m_vCalls;
    std::map<std::string, int> m_counts;
    void* m_pOwner = nullptr;
    SetupProc m_proc = nullptr;
};

// The backend factory takes no arguments, so backends reach the script through this pointer. They
// do not test it for null; it has to stay set for as long as a backend can be called.
CScript* g_pScript = nullptr;

// Only the setup calls follow the script; any other is answered as the
// plain fake answers it.
class CScriptedBackend : public CFakeNetSDK {
public:
    win::BOOL Initialize(void* pOwner) override
    {
        // Kept for SetSetupProc, which is given no owner of its own, so Initialize has to come
        // first.
        m_pOwner = pOwner;
        g_pScript->Call("Initialize", "");
        return win::TRUE;
    }
    // The library's destructor makes sure of it again; only the first counts.
    void Uninitialize() override
    {
        if (!m_bUninitialized)
            g_pScript->Call("Uninitialize", "");
        m_bUninitialized = true;
    }
    void SetSetupProc(SetupProc proc) override
    {
        g_pScript->SetProc(m_pOwner, proc);
        g_pScript->Call("SetSetupProc", "");
    }
    int AddSiteInfo(const char* name, const char* address, const char* user, const char* password, int method,
                    int p1, int p2, int p3, int p4) override
    {
        // Compared here and left out of the logged string, so the expected call lists need no
        // password.
        EXPECT_STREQ(password, "pw");
        g_pScript->Call("AddSiteInfo", std::string(" ") + name + " " + address + " " + user + " " +
                                           std::to_string(method) + " " + std::to_string(p1) + " " +
                                           std::to_string(p2) + " " + std::to_string(p3) + " " + std::to_string(p4));
        // This is the site number that the later calls carry, as in "StartSetup 0".
        return 0;
    }
    int StartSetup(int site, const char* user, const char* password) override
    {
        EXPECT_STREQ(user, "admin");
        EXPECT_STREQ(password, "pw");
        return g_pScript->Call("StartSetup", " " + std::to_string(site));
    }
    int CheckSetupLogin(int site, const char* user, const char* password) override
    {
        EXPECT_EQ(user, nullptr);
        EXPECT_EQ(password, nullptr);
        return g_pScript->Call("CheckSetupLogin", " " + std::to_string(site));
    }
    int RequestSetupData(int site, int kind, const char* path) override
    {
        // The kind becomes part of the name, which gives each kind its own answers and its own
        // call counter.
        return g_pScript->Call("RequestSetupData" + std::to_string(kind), " " + std::to_string(site) + " " + path);
    }
    void StopSetup(int site) override { g_pScript->Call("StopSetup", " " + std::to_string(site)); }

private:
    void* m_pOwner = nullptr;
    bool m_bUninitialized = false;
};

// The window whose handle goes on the command line as /H. Its handler only notes message numbers,
// for the upload test to count.
class CNotify {
public:
    CNotify()
    {
        m_hwnd = win::RegisterTopLevelWindow("Recorder", "RecorderClass",
            [this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                m_vMessages.push_back(msg);
                return 0;
            });
    }
    // The handler captured this, so the window must be gone before the object is.
    ~CNotify() { win::UnregisterWindow(m_hwnd); }
    win::HWND m_hwnd = 0;
    std::vector<win::UINT> m_vMessages;
};

class RemoteSetupTimeline : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        m_script.m_pClock = &m_clock;
        g_pScript = &m_script;
        // Must be in place before a window starts a session, so that the session's library calls
        // reach the script.
        CNetSDK::SetBackendFactoryForTesting([] { return std::make_unique<CScriptedBackend>(); });
        m_pOldClock = win::SetClockForTesting(&m_clock);
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(std::vector<std::string>{}, GetParam());
        ASSERT_EQ(theApp.LoadSkin(), 1);
        theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
        // User and password are checked again in StartSetup, 3000 returns as the first number
        // after the method in AddSiteInfo, and /H names the window that is told about an upload.
        const std::string line = "/R10.0.0.9 /G3000 /Aadmin /Bpw /H" + std::to_string(m_notify.m_hwnd);
        theApp.ParseCommandLine(line.c_str());
    }
    void TearDown() override
    {
        // The windows go first: ending their sessions can still reach the backend, which needs
        // g_pScript, and the fake clock should not be replaced under a waiting worker.
        m_pMenu.reset();
        m_pFrame.reset();
        win::SetClockForTesting(m_pOldClock);
        CNetSDK::SetBackendFactoryForTesting(nullptr);
        g_pScript = nullptr;
        m_pFolder.reset();
        harnixtest::ResetApp();
    }
    bool Framed() const { return std::string(GetParam()) == "framed"; }
    // Milliseconds between two polls of the worker. The layouts differ, so expected times are
    // built from this value.
    int Poll() const { return Framed() ? 1500 : 2000; }

    void Open()
    {
        if (Framed()) {
            m_pFrame = std::make_unique<CSettingFrameDlg>();
            m_pFrame->OnInitDialog();
        } else {
            m_pMenu = std::make_unique<CSettingMenuDlg>();
            m_pMenu->OnInitDialog();
        }
    }
    // Open() must have run; without a menu window this goes through m_pFrame, which would be null.
    const CRemoteSetupSession* Session() const { return m_pMenu ? m_pMenu->GetSession() : m_pFrame->GetSession(); }
    CStatusWnd* Status() const { return m_pMenu ? m_pMenu->GetStatusWnd() : m_pFrame->GetStatusWnd(); }
    bool WaitForEnd()
    {
        // Uninitialize is logged while the worker is still running, so its name alone does not
        // prove the end. Both conditions must hold before the log is compared or reset.
        return harnixtest::WaitUntil([this] {
            const auto names = m_script.Names();
            return std::find(names.begin(), names.end(), "Uninitialize") != names.end() && !Session()->IsWorkerActive();
        });
    }
    void ScriptDownload()
    {
        // The codes carry the session forward: 116 leads to CheckSetupLogin, 115 to the second
        // StartSetup, 110 to request 0, 40 to request 1 and 41 to StopSetup.
        m_script.m_answers["StartSetup"] = {{1}, {116, 110}};
        m_script.m_answers["CheckSetupLogin"] = {{1}, {115}};
        m_script.m_answers["RequestSetupData0"] = {{1}, {40}};
        m_script.m_answers["RequestSetupData1"] = {{1}, {41}};
    }

    testsupport::CFakeClock m_clock{std::chrono::system_clock::now(), std::chrono::hours(1)};
    win::CClock* m_pOldClock = nullptr;
    CScript m_script;
    CNotify m_notify;
    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
    std::unique_ptr<CSettingMenuDlg> m_pMenu;
    std::unique_ptr<CSettingFrameDlg> m_pFrame;
};

std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

} // namespace

TEST_P(RemoteSetupTimeline, TypicalDownloadCallsAndPauses)
{
    ScriptDownload();
    Open();
    ASSERT_TRUE(WaitForEnd());
    const std::string settings = " 0 " + theApp.m_strSettingsPath;
    const std::string users = " 0 " + theApp.m_strUserFilePath;
    EXPECT_EQ(m_script.Names(),
              (std::vector<std::string>{"Initialize", "AddSiteInfo 10.0.0.9 10.0.0.9 admin 0 3000 3001 8800 3003",
                                        "SetSetupProc", "StartSetup 0", "CheckSetupLogin 0", "StartSetup 0",
                                        "RequestSetupData0" + settings, "RequestSetupData1" + users, "StopSetup 0",
                                        "Uninitialize"}));
    // One fixed pause of 3000 ms comes before the first poll. The offsets checked below are 5000,
    // 7000, 9000, 9000 and 11000 ms in the standard layout, and 4500, 6000, 7500, 7500 and 9000 ms
    // in the framed one.
    const long long t0 = m_script.TimeOf("StartSetup 0");
    EXPECT_EQ(m_script.TimeOf("CheckSetupLogin 0") - t0, 3000 + Poll());
    EXPECT_EQ(m_script.TimeOf("StartSetup 0", 1) - t0, 3000 + 2 * Poll());
    EXPECT_EQ(m_script.TimeOf("RequestSetupData0" + settings) - t0, 3000 + 3 * Poll());
    EXPECT_EQ(m_script.TimeOf("RequestSetupData1" + users) - t0, 3000 + 3 * Poll()) << "the same poll";
    EXPECT_EQ(m_script.TimeOf("StopSetup 0") - t0, 3000 + 4 * Poll());
    EXPECT_TRUE(harnixtest::WaitUntil([this] { return Session()->GetSessionResult() != 0; }));
    EXPECT_EQ(theApp.m_nRemoteChannels, 16);
}

TEST_P(RemoteSetupTimeline, RefusedCallsAreRepeatedEveryPoll)
{
    ScriptDownload();
    // The first login call returns 0 and fires nothing, the second returns 1 with 115, which moves
    // the later steps back by one poll.
    m_script.m_answers["CheckSetupLogin"] = {{0, 1}, {-1, 115}};
    m_script.m_answers["RequestSetupData0"] = {{0, 0, 1}, {-1, -1, 40}};
    Open();
    ASSERT_TRUE(WaitForEnd());
    const long long t0 = m_script.TimeOf("StartSetup 0");
    EXPECT_EQ(m_script.TimeOf("CheckSetupLogin 0", 1) - m_script.TimeOf("CheckSetupLogin 0"), Poll());
    const std::string settings = "RequestSetupData0 0 " + theApp.m_strSettingsPath;
    // Login falls on polls 1 and 2 and the second StartSetup on poll 3, so the requests fall on
    // polls 4, 5 and 6: 11000, 13000 and 15000 ms in the standard layout.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m_script.TimeOf(settings, n) - t0, 3000 + (4 + n) * Poll()) << n;
    // The third request was accepted, so a fourth must not follow.
    EXPECT_EQ(m_script.TimeOf(settings, 3), -1);
    EXPECT_TRUE(harnixtest::WaitUntil([this] { return Session()->GetSessionResult() != 0; }));
    EXPECT_TRUE(harnixtest::WaitUntil([this] { return Status()->GetText() == Text(583); }));
}

TEST_P(RemoteSetupTimeline, NoCodeAtAllFailsAfterThirtyPolls)
{
    // The call is accepted but no code ever arrives, so the session has nothing to move on with.
    m_script.m_answers["StartSetup"] = {{1}, {-1}};
    Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_script.TimeOf("StopSetup 0") - m_script.TimeOf("StartSetup 0"), 3000 + 30 * Poll())
        << "63 s in the standard layout, 48 s in the framed one";
    EXPECT_TRUE(harnixtest::WaitUntil([this] { return Status()->GetText() == Text(584); }));
    EXPECT_FALSE(Session()->GetSessionResult());
}

TEST_P(RemoteSetupTimeline, UploadOfBothFilesSendsUsersThenSettings)
{
    ScriptDownload();
    Open();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(harnixtest::WaitUntil([this] { return Session()->GetSessionResult() != 0; }));
    // Restarts the counters, so StartSetup fires 116 and then 110 again. Without this the new
    // session would get 110 from its first call.
    m_script.Reset();
    m_script.m_answers["RequestSetupData3"] = {{1}, {41}};
    m_script.m_answers["RequestSetupData2"] = {{1}, {41}};
    theApp.m_bUsersChanged = win::TRUE;
    theApp.m_bSettingsChanged = win::TRUE;
    const std::size_t sleepsBefore = m_clock.Sleeps().size();
    // The result and the log are checked straight afterwards without waiting, so OnExit must not
    // return before the sending is over.
    m_pMenu ? m_pMenu->OnExit() : m_pFrame->OnExit();
    EXPECT_TRUE(Session()->GetSessionResult());
    const auto names = m_script.Names();
    // Six calls lead up to the requests, from Initialize to the second StartSetup; then come two
    // requests, StopSetup and Uninitialize. Asserted, because the indexes below would otherwise
    // run past the end.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[6], "RequestSetupData3 0 " + theApp.m_strUserFilePath);
    EXPECT_EQ(names[7], "RequestSetupData2 0 " + theApp.m_strSettingsPath);
    EXPECT_EQ(names[8], "StopSetup 0");
    // The fixed pauses of the sending (the window's own waits are 1 ms steps).
    std::vector<win::DWORD> pauses;
    const auto sleeps = m_clock.Sleeps();
    // Starting at sleepsBefore leaves out the waits of the download. Steps of 1 and 100 ms are
    // skipped too, so only the long pauses remain.
    for (std::size_t i = sleepsBefore; i < sleeps.size(); ++i)
        if (sleeps[i] > 1 && sleeps[i] != 100)
            pauses.push_back(sleeps[i]);
    EXPECT_EQ(pauses, Framed() ? std::vector<win::DWORD>{3000} : (std::vector<win::DWORD>{3000, 8000}));
    const auto announced = [this] {
        return std::count(m_notify.m_vMessages.begin(), m_notify.m_vMessages.end(), WM_SETUP_UPLOADED);
    };
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return announced() >= 1; }, 5000));
    harnixtest::WatchFor(50);  // and only once
    EXPECT_EQ(announced(), 1);
}

// The same string picks the program folder's layout and is what Framed() compares with. The four
// tests run once for each value.
INSTANTIATE_TEST_SUITE_P(BothLayouts, RemoteSetupTimeline, ::testing::Values("standard", "framed"));

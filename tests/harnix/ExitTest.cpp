// The exit button's actions per start mode and layout: the message to the
// embedded recorder, the recorder main program started again, the backup
// program started with "/A" when backups are scheduled.

#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"

#include "FakeClock.h"
#include "HarnixTestSupport.h"
#include "Mutex.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "TempRoot.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Puts the app in one start mode and layout per table row, calls the window's exit handler
// directly and compares the traces it leaves. A row decides which programs lie in the folder,
// whether the recorder's mutex is held, whether a backup window is open and which change flags are
// set. The skin is loaded first, because the expected texts and the layout flag are read from it.
// The exit itself runs under a fake clock; messages, sleeps and started programs are checked after
// the window is gone. The global theApp carries the state into the window.
struct tagEXITCASE {
    const char* name;
    bool framed;
    int mode;
    int backupLen;
    bool backupWindowOpen;
    bool settingsChanged;
    bool usersChanged;
    bool recorderRunning;   // the recorder main program's mutex is held
    bool recorderMissing;   // no recorder program in the folder
    // Expected:
    int backupStarts;
    int recorderStarts;
    int closedParam;        // -1: no WM_SETUP_CLOSED
    std::vector<std::string> messages;  // texts of message boxes
    std::vector<std::string> captions;
    win::DWORD longestSleep;            // 3000 in the embedded mode
    win::DWORD pumped;                  // 2500 in the recorder's mode
};

std::string Text(int id) { return Vinchar_GetText(id, VINCHAR_SET_MAIN); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo(const tagEXITCASE& c, std::ostream* os) { *os << c.name; }

class ExitActions : public ::testing::TestWithParam<tagEXITCASE> {
protected:
    // theApp is a global that each row changes, so it is reset on both sides of the test.
    void SetUp() override { harnixtest::ResetApp(); }
    void TearDown() override { harnixtest::ResetApp(); }
};

TEST_P(ExitActions, PerModeAndLayout)
{
    // A copy, because the expected messages are rewritten below: "#306" loses its first character,
    // the rest converts to 306, and the entry becomes the skin's text 306. An entry without "#",
    // such as "Gorlan.exe", is compared as it stands.
    tagEXITCASE c = GetParam();
    std::vector<std::string> programs{"backup"};
    // Leaving the recorder out of the folder is what makes its start fail in the two
    // missing-recorder rows.
    if (!c.recorderMissing)
        programs.push_back("gorlan");
    harnixtest::CProgramFolder folder(programs, c.framed ? "framed" : "standard");
    // The framed layout starts the recorder from the current folder.
    fs::current_path(folder.Path());
    ASSERT_EQ(theApp.LoadSkin(), 1);
    // Texts come from the skin: the expected ones are filled in now.
    for (std::string& m : c.messages)
        if (m.rfind("#", 0) == 0)
            m = Text(std::atoi(m.c_str() + 1));

    // A LEN of 0 writes no file, so no schedule exists at all. A LEN of 3 gives a BACKUP section
    // with the line LEN=3.
    if (c.backupLen)
        testsupport::WriteFile("drives/c/windows/cressikcam.dat",
                               "[BACKUP]\r\nLEN=" + std::to_string(c.backupLen) + "\r\n");
    std::optional<win::HWND> backupWindow;
    if (c.backupWindowOpen)
        backupWindow = win::RegisterTopLevelWindow("Ostrel Backup", "BackupClass",
                                                   [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; });
    // The name of the mutex depends on the layout: the framed one uses the full path in the
    // program folder, the standard one the bare file name. A mutex held under the wrong name would
    // not count as a running recorder.
    const std::string recorderMutex = c.framed ? folder.Path() + "\\Gorlan.exe" : "Gorlan.exe";
    win::HANDLE held = c.recorderRunning ? win::CreateMutexA(nullptr, win::TRUE, recorderMutex.c_str()) : 0;

    std::vector<std::pair<win::WPARAM, win::LPARAM>> closed;
    win::HWND recorder = win::RegisterTopLevelWindow("DVR", "RecorderClass",
        [&closed](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
            if (msg == WM_SETUP_CLOSED)
                closed.emplace_back(w, l);
            return 0;
        });

    theApp.m_nStartMode = c.mode;
    // A window to notify is set in the embedded mode alone, so in the other modes the list of
    // closing messages has to stay empty.
    theApp.m_hNotifyWnd = c.mode == START_MODE_EMBEDDED ? recorder : 0;
    theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
    theApp.m_bSettingsChanged = c.settingsChanged;
    theApp.m_bUsersChanged = c.usersChanged;

    // Made before the window, so that message boxes opened during the exit are caught and
    // recorded.
    harnixtest::CModalDriver driver;
    testsupport::CFakeClock clock;
    int result = -1;
    {
        // The fake clock covers the life of the window and ends with this block. The waits further
        // down come after it.
        testsupport::CScopedClock scoped(clock);
        if (c.framed) {
            CSettingFrameDlg window;
            window.OnInitDialog();
            window.OnExit();
            result = window.result();
        } else {
            CSettingMenuDlg window;
            window.OnInitDialog();
            window.OnExit();
            result = window.result();
        }
    }
    // A parameter of 0 is a real message meaning nothing changed, hence the comparison with >= 0;
    // -1 stands for no message.
    if (c.closedParam >= 0)
        harnixtest::WaitUntil([&closed] { return !closed.empty(); }, 5000);  // posted: arrives with the events

    EXPECT_EQ(result, win::IDCANCEL) << "the window closed";
    if (c.closedParam < 0) {
        EXPECT_TRUE(closed.empty());
    } else {
        ASSERT_EQ(closed.size(), 1u);
        // Changed settings count 1 and changed users 2, so the embedded rows expect 0, 1, 2 and,
        // with both, 3.
        EXPECT_EQ(closed[0].first, static_cast<win::WPARAM>(c.closedParam));
        EXPECT_EQ(closed[0].second, 0);
    }
    // The longest sleep and the sum are kept apart to tell one long sleep from many short ones.
    win::DWORD longest = 0;
    win::DWORD total = 0;
    for (win::DWORD s : clock.Sleeps()) {
        longest = std::max(longest, s);
        total += s;
    }
    EXPECT_EQ(longest, c.longestSleep);
    // With pumped at 2500 the sum must lie from 2500 to 2549, while the longest single sleep is 1,
    // which shows a wait in small steps. With pumped at 0 the sum must equal the longest sleep:
    // 3000 passes, but a second sleep of 1 would make 3001 and fail.
    EXPECT_EQ(c.pumped ? total >= c.pumped && total < c.pumped + 50 : total == c.longestSleep, true) << total;

    EXPECT_EQ(driver.MessageTexts(), c.messages);
    // Bounded by both lists, because the comparison above does not end the test when a message is
    // missing.
    for (std::size_t i = 0; i < c.captions.size() && i < driver.Messages().size(); ++i)
        EXPECT_EQ(driver.Messages()[i].caption, c.captions[i]);

    // Started programs report at once; give absent ones a moment to show up.
    auto settle = [&] {
        // At least the expected number is enough to stop waiting, and rows expecting 0 pass at
        // once. The exact counts are compared after the extra watch time, when a surplus start
        // would have shown up.
        return static_cast<int>(harnixtest::StartsOf("backup").size()) >= c.backupStarts &&
               static_cast<int>(harnixtest::StartsOf("gorlan").size()) >= c.recorderStarts;
    };
    ASSERT_TRUE(harnixtest::WaitUntil(settle, 10000));
    harnixtest::WatchFor(200);  // and no program starts twice
    const auto backups = harnixtest::StartsOf("backup");
    ASSERT_EQ(static_cast<int>(backups.size()), c.backupStarts);
    for (const auto& args : backups)
        EXPECT_EQ(args, std::vector<std::string>{"/A"});
    const auto recorders = harnixtest::StartsOf("gorlan");
    ASSERT_EQ(static_cast<int>(recorders.size()), c.recorderStarts);
    // The recorder is started without arguments, unlike the backup program.
    for (const auto& args : recorders)
        EXPECT_TRUE(args.empty());

    win::UnregisterWindow(recorder);
    if (backupWindow)
        win::UnregisterWindow(*backupWindow);
    if (held)
        win::CloseHandle(held);
}

// As an example, RecorderModeStartsRecorderThenBackup has mode 1 and LEN 2 in the standard layout:
// one backup, one recorder, no closing message and sleeps of 1 adding up to 2500. Its framed twin
// differs in one result, 0 backups.
const tagEXITCASE kExitCases[] = {
    // name, framed, mode, LEN, backup window, settings, users, recorder running, recorder missing,
    // backups, recorders, closed, messages, captions, longest sleep, pumped
    {"ManualWithoutScheduleClosesAtOnce", false, 0, 0, false, false, false, false, false, 0, 0, -1, {}, {}, 0, 0},
    {"ManualWithScheduleStartsBackup", false, 0, 3, false, true, false, false, false, 1, 0, -1, {}, {}, 0, 0},
    {"BackupWindowOpenStartsNoSecond", false, 0, 3, true, false, false, false, false, 0, 0, -1, {}, {}, 0, 0},
    {"FramedNeverStartsBackup", true, 0, 3, false, false, false, false, false, 0, 0, -1, {}, {}, 0, 0},
    {"RecorderModeStartsRecorderThenBackup", false, 1, 2, false, false, false, false, false, 1, 1, -1, {}, {}, 1,
     2500},
    {"RecorderModeFramed", true, 1, 2, false, false, false, false, false, 0, 1, -1, {}, {}, 1, 2500},
    {"RecorderRunningSaysSo", false, 1, 0, false, false, false, true, false, 0, 0, -1, {"Gorlan.exe"},
     {"Harnix"}, 1, 2500},
    {"RecorderRunningFramedSaysNothing", true, 1, 0, false, false, false, true, false, 0, 0, -1, {}, {}, 1, 2500},
    {"RecorderMissing", false, 1, 0, false, false, false, false, true, 0, 0, -1, {"#306"}, {"DVR Setup"}, 1, 2500},
    {"RecorderMissingFramed", true, 1, 0, false, false, false, false, true, 0, 0, -1, {"#306"}, {"DVR Setup"}, 1,
     2500},
    {"EmbeddedNothingChanged", false, 3, 0, false, false, false, false, false, 0, 0, 0, {}, {}, 3000, 0},
    {"EmbeddedSettingsChanged", false, 3, 0, false, true, false, false, false, 0, 0, 1, {}, {}, 3000, 0},
    {"EmbeddedOnlyUsersChanged", false, 3, 0, false, false, true, false, false, 0, 0, 2, {}, {}, 3000, 0},
    {"EmbeddedBothChangedThenBackup", false, 3, 1, false, true, true, false, false, 1, 0, 3, {}, {}, 3000, 0},
    {"EmbeddedFramedBoth", true, 3, 1, false, true, true, false, false, 0, 0, 3, {}, {}, 3000, 0},
    {"RemoteClosesWithoutBackup", false, 2, 3, false, false, false, false, false, 0, 0, -1, {}, {}, 0, 0},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ExitActions, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<tagEXITCASE>& info) { return info.param.name; });

} // namespace

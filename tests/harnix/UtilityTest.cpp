/*
 * Checks the helpers behind hex text, the module folder, waiting, drive paths, the on-screen
 * keyboard and the folder picker. The conversions run from tables of input and expected output.
 * The rest run against a controlled world: a fake clock that records sleeps, program folders
 * holding fake programs whose starts are logged, a window registered by the test itself, and
 * timers that act once a modal dialog is open. The module path override and the current folder
 * belong to the whole process, so a test that depends on either sets it first.
 */
#include "SettingUtility.h"

#include "FakeClock.h"
#include "HarnixTestSupport.h"
#include "Paths.h"
#include "TempRoot.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using win::BYTE;

namespace {

// `before` and `after` give only the leading bytes of an 8-byte buffer. `outSize` is the room the
// function is told about, which may be less than the buffer really has.
struct tagHEXCASE {
    const char* text;
    int length;  // -1: the whole text
    int outSize;
    std::vector<BYTE> before;
    int result;
    std::vector<BYTE> after;
};

TEST(HexTextToBytes, EdgeCaseTable)
{
    // Bad tokens come in two kinds. One that is too long ends the walk, so "0A 123 FF" gives 1 and
    // FF is not stored. One of fitting length without hex digits still uses up its output slot, so
    // in "0A zz FF" the 255 lands at index 2 and the result is 3.
    const tagHEXCASE cases[] = {
        {"0A 1 ff", -1, 8, {0, 0, 0}, 3, {10, 1, 255}},
        {"0A 123 FF", -1, 8, {0, 0, 0}, 1, {10, 0, 0}},
        {"0A zz FF", -1, 8, {9, 9, 9}, 3, {10, 9, 255}},   // a non-hex token keeps its byte but counts
        {"0A g FF", -1, 8, {9, 9, 9}, 3, {10, 9, 255}},
        {"0A  FF", -1, 8, {0, 0, 0}, 2, {10, 255, 0}},     // two blanks: an empty token, skipped
        {" 0A ", -1, 8, {0, 0}, 1, {10, 0}},
        {"", -1, 8, {7}, 0, {7}},
        {"0A FF", 2, 8, {0, 0}, 1, {10, 0}},               // only the first `length` characters
        {"0A FF", 4, 8, {0, 0}, 2, {10, 15}},              // "F" alone is a one-digit token
        {"01 02 03", -1, 2, {0, 0, 0}, 2, {1, 2, 0}},      // a full output ends the walk
        {"abc", -1, 8, {5}, 0, {5}},
    };
    for (const tagHEXCASE& c : cases) {
        std::vector<BYTE> buffer = c.before;
        // The 0xEE filler makes stray writes visible: `expected` is copied from the padded buffer
        // and overlaid with `after`, so every byte past the listed ones must still be 0xEE.
        buffer.resize(8, 0xEE);
        std::vector<BYTE> expected = buffer;
        std::copy(c.after.begin(), c.after.end(), expected.begin());
        const int length = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
        EXPECT_EQ(HexTextToBytes(length, c.text, buffer.data(), c.outSize), c.result) << c.text;
        EXPECT_EQ(buffer, expected) << c.text;
    }
}

TEST(BytesToHexText, PairsSeparatorsAndRoom)
{
    const BYTE data[] = {1, 2, 171};
    char out[16];
    // The result counts the terminating zero: 3 bytes give 6 digits + 1 = 7, and with two
    // separators 9. Empty input therefore gives 1, which keeps it apart from the 0 of a failure.
    EXPECT_EQ(BytesToHexText(data, 3, out, sizeof(out), win::FALSE), 7);
    EXPECT_STREQ(out, "0102AB");
    EXPECT_EQ(BytesToHexText(data, 3, out, sizeof(out), win::TRUE), 9);
    EXPECT_STREQ(out, "01 02 AB");
    EXPECT_EQ(BytesToHexText(data, 0, out, sizeof(out), win::TRUE), 1);
    EXPECT_STREQ(out, "");

    // Exactly enough room, and one byte less: nothing half-written.
    EXPECT_EQ(BytesToHexText(data, 3, out, 7, win::FALSE), 7);
    // On too little room the output becomes an empty string, so a caller that ignores the 0 still
    // reads terminated text.
    EXPECT_EQ(BytesToHexText(data, 3, out, 6, win::FALSE), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(BytesToHexText(data, 3, out, 9, win::TRUE), 9);
    EXPECT_EQ(BytesToHexText(data, 3, out, 8, win::TRUE), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(BytesToHexText(nullptr, 3, out, sizeof(out), win::TRUE), 0);
}

TEST(HexText, RoundTripOverEveryByte)
{
    std::array<BYTE, 256> bytes{};
    for (int i = 0; i < 256; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
    // Each byte takes two digits and a blank. After the last byte the terminator fills the blank's
    // place, so 3 * 256 is an exact fit.
    std::vector<char> text(3 * 256);
    const int n = BytesToHexText(bytes.data(), 256, text.data(), static_cast<int>(text.size()), win::TRUE);
    ASSERT_EQ(n, 3 * 256);
    std::array<BYTE, 256> back{};
    // n includes the terminator, which is not part of the text to parse, hence n - 1.
    EXPECT_EQ(HexTextToBytes(n - 1, text.data(), back.data(), 256), 256);
    EXPECT_EQ(back, bytes);
}

TEST(ModuleDir, FolderOfTheProgramPath)
{
    struct {
        const char* path;
        int result;
        const char* folder;
    } cases[] = {
        {"C:\\Harnix.exe", 1, "C:"},  // the root of a drive gives the drive
        {"C:\\Ostrel\\Harnix.exe", 1, "C:\\Ostrel"},
        {"/opt/ostrel/bin/harnix", 1, "/opt/ostrel/bin"},
        {"harnix", 0, ""},
        {"/harnix", 0, ""},
    };
    for (const auto& c : cases) {
        // The override stays in force until the next call, so each row replaces the one before it.
        SetModulePathForTesting(c.path);
        char out[64] = "unchanged";
        EXPECT_EQ(GetModuleDir(out, sizeof(out)), c.result) << c.path;
        // The output is compared only on success; what a failed call leaves in it is not fixed
        // here.
        if (c.result) {
            EXPECT_STREQ(out, c.folder) << c.path;
        }
        std::string s;
        EXPECT_EQ(GetModuleDirString(s), c.result) << c.path;
        if (c.result) {
            EXPECT_EQ(s, c.folder);
        }
    }
    SetModulePathForTesting("/opt/ostrel/bin/harnix");
    // "/opt/ostrel/bin" has 15 characters and needs 16 bytes with its terminator, so 15 is the
    // largest size that fails.
    char small[15];
    EXPECT_EQ(GetModuleDir(small, sizeof(small)), 0) << "a folder that does not fit is no folder";
    char exact[16];
    EXPECT_EQ(GetModuleDir(exact, sizeof(exact)), 1);

    // Null drops the override and brings back the real program path.
    SetModulePathForTesting(nullptr);
    std::string real;
    ASSERT_EQ(GetModuleDirString(real), 1);
    EXPECT_EQ(real, win::ModuleDirectory());
}

TEST(ModuleDir, SetCurrentDirToModule)
{
    harnixtest::CProgramFolder folder({});
    ASSERT_EQ(win::SetCurrentDirToModule(), 1);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), folder.Path()));

    SetModulePathForTesting((testsupport::Root() + "/missing/harnix").c_str());
    EXPECT_EQ(win::SetCurrentDirToModule(), 0);
}

TEST(WaitPumping, ZeroReturnsAtOnceAndAWaitDispatchesEvents)
{
    testsupport::CFakeClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock outlives its
    // use.
    testsupport::CScopedClock scoped(clock);
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    WaitPumping(0);
    EXPECT_TRUE(clock.Sleeps().empty());

    WaitPumping(40);
    EXPECT_TRUE(dispatched);
    win::DWORD slept = 0;
    // The slices are summed because only the total is promised, not how the wait is divided.
    for (win::DWORD s : clock.Sleeps())
        slept += s;
    EXPECT_EQ(slept, 40u);
}

TEST(PathHasDrive, AbsolutePathsHaveOne)
{
    EXPECT_TRUE(PathHasDrive("D:\\Data"));
    EXPECT_TRUE(PathHasDrive("d:"));
    // A letter and a colon are enough, with no separator after them. A leading slash counts too,
    // but a leading backslash does not.
    EXPECT_TRUE(PathHasDrive("c:data.txt"));
    EXPECT_TRUE(PathHasDrive("/srv/text"));
    EXPECT_FALSE(PathHasDrive("Data\\pos.mdb"));
    EXPECT_FALSE(PathHasDrive("\\Data"));
    EXPECT_FALSE(PathHasDrive("pos.mdb"));
    EXPECT_FALSE(PathHasDrive(""));
    EXPECT_FALSE(PathHasDrive(nullptr));
}

TEST(WindowsPathOf, DriveFoldersBecomeDrivePaths)
{
    EXPECT_EQ(WindowsPathOf(win::DataPath("drives/d/Backup/Daily")), "D:\\Backup\\Daily");
    // A bare drive folder becomes the root with its backslash, with or without a trailing slash.
    // Only one-letter folders are drives, so "drives/cd" comes back unchanged.
    EXPECT_EQ(WindowsPathOf(win::DataPath("drives/c")), "C:\\");
    EXPECT_EQ(WindowsPathOf(win::DataPath("drives/c/")), "C:\\");
    EXPECT_EQ(WindowsPathOf(win::DataPath("drives/cd/x")), win::DataPath("drives/cd/x"));
    EXPECT_EQ(WindowsPathOf("/srv/backup"), "/srv/backup");
}

TEST(OnScreenKeyboard, StartsWaitsPlacesAndCloses)
{
    harnixtest::CProgramFolder folder({"osk"});
    fs::current_path(folder.Path());  // the keyboard is found in the current folder

    EXPECT_EQ(ShowOnScreenKeyboard(10, 20, win::TRUE), win::TRUE) << "closing a keyboard that is not there";
    EXPECT_TRUE(harnixtest::StartsOf("osk").empty());

    ASSERT_EQ(ShowOnScreenKeyboard(10, 20, win::FALSE), win::TRUE);
    // The window is there as soon as the call returns, because the call waits for it after
    // starting the program.
    EXPECT_NE(win::FindWindowA("OSKMainClass", nullptr), 0);
    EXPECT_EQ(harnixtest::StartsOf("osk").size(), 1u);
    // The numbers are left, top, right and bottom of a 500 by 200 window: 10 + 500 = 510 and 20 +
    // 200 = 220.
    EXPECT_EQ(testsupport::ReadFile("started/osk-placed"), "10 20 510 220 " + std::to_string(win::SW_RESTORE));

    // Running already: only placed, not started again.
    EXPECT_EQ(ShowOnScreenKeyboard(30, 40, win::FALSE), win::TRUE);
    EXPECT_EQ(harnixtest::StartsOf("osk").size(), 1u);
    EXPECT_EQ(testsupport::ReadFile("started/osk-placed"), "30 40 530 240 " + std::to_string(win::SW_RESTORE));

    EXPECT_EQ(ShowOnScreenKeyboard(0, 0, win::TRUE), win::TRUE);
    // The keyboard runs in its own process, so its closing mark may appear after the call has
    // returned.
    EXPECT_TRUE(harnixtest::WaitUntil([] { return fs::exists(testsupport::Root() + "/started/osk.closed"); }));
}

// The result is what placing the keyboard returned.
TEST(OnScreenKeyboard, AKeyboardThatIsNotPlacedGivesFalse)
{
    std::vector<win::RECT> asked;
    win::LRESULT answer = 0;
    // Registering the window class the keyboard is looked up by makes it seem to be running
    // already. The handler holds references to `asked` and `answer`, so the window must be
    // unregistered before they go out of scope.
    const win::HWND keyboard = win::RegisterTopLevelWindow("On-Screen Keyboard", "OSKMainClass",
        [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lParam) -> win::LRESULT {
            if (msg != win::WM_PLACEWINDOW)
                return 0;
            asked.push_back(win::UnpackPlacementRect(lParam));
            return answer;
        });
    ASSERT_NE(keyboard, 0);
    EXPECT_EQ(ShowOnScreenKeyboard(-5, 7, win::FALSE), win::FALSE);
    answer = 1;
    EXPECT_EQ(ShowOnScreenKeyboard(-5, 7, win::FALSE), win::TRUE);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].left, -5);
    EXPECT_EQ(asked[1].top, 7);
    // The size stays 500 by 200 even from a negative corner: -5 + 500 = 495 and 7 + 200 = 207.
    EXPECT_EQ(asked[1].right, 495);
    EXPECT_EQ(asked[1].bottom, 207);
    EXPECT_TRUE(harnixtest::StartsOf("osk").empty()) << "running already: not started";
    win::UnregisterWindow(keyboard);
}

TEST(OnScreenKeyboard, MissingProgramFailsAndIsNamed)
{
    harnixtest::CProgramFolder folder({});
    fs::current_path(folder.Path());
    harnixtest::CModalDriver driver;
    EXPECT_EQ(ShowOnScreenKeyboard(0, 0, win::FALSE), win::FALSE);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"The program \"osk.exe\" could not be started."});
}

TEST(OnScreenKeyboard, WindowThatNeverAppearsTimesOutAfterFiveSeconds)
{
    // A program named osk that starts but opens no keyboard window.
    harnixtest::CProgramFolder folder({});
    fs::current_path(folder.Path());
    fs::copy_file(OSTREL_FAKE_COMPANION, folder.Path() + "/Osk.exe");  // any fake not named osk exits at once
    testsupport::CFakeClock clock;
    testsupport::CScopedClock scoped(clock);
    EXPECT_EQ(ShowOnScreenKeyboard(0, 0, win::FALSE), win::FALSE);
    win::DWORD slept = 0;
    for (win::DWORD s : clock.Sleeps())
        slept += s;
    // The total must go past 5000 ms, not just reach it, and the second bound allows 20 ms of
    // overshoot for the polling steps.
    EXPECT_GT(slept, 5000u);
    EXPECT_LE(slept, 5010u + 10u);
    // The program has done its work before its folder and data root go.
    EXPECT_TRUE(harnixtest::WaitUntil([] { return !harnixtest::StartsOf("osk.exe").empty(); }));
}

TEST(BrowseForFolder, StartsOnDriveCAndGivesTheDrivePath)
{
    const std::string target = win::DataPath("drives/d/Backup");
    fs::create_directories(target);
    std::string startFolder;
    // Queued before the call because BrowseForFolder blocks in the dialog's own event loop, and
    // only that loop can run the timer.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        startFolder = dialog->directory().absolutePath().toStdString();
        dialog->setDirectory(QString::fromStdString(target));
        dialog->selectFile(QString::fromStdString(target));
        // Called by name because accept is a protected slot of QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::string chosen = BrowseForFolder(nullptr, "Backup folder");
    // Compared as folders, not as text, since one folder can be spelled in several ways.
    EXPECT_TRUE(fs::equivalent(startFolder, win::NativePath("c:\\")));
    EXPECT_EQ(chosen, "D:\\Backup");

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // A cancelled dialog gives an empty string.
    EXPECT_EQ(BrowseForFolder(nullptr, "Backup folder"), "");
}

} // namespace

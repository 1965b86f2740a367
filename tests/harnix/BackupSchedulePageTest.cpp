// The backup schedule page as a person uses it: the schedule read from and
// written to the settings file, the list's columns, the messages, deleting
// and the backup program's last position, and the start-up entry in the
// registry hive the all-users flag names.

#include "BackupSchedulePage.h"
#include "ChannelSelectDlg.h"
#include "HarnixTestSupport.h"
#include "Paths.h"
#include "Profile.h"
#include "Registry.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "TempRoot.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

namespace {

// The same file lies at drives/c/windows/cressikcam.dat under the test's root, which is how the
// full-disk test reads its bytes.
constexpr const char* kFile = "C:\\WINDOWS\\cressikcam.dat";

std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// The default marks a key that is missing, so it can be told from one that is empty.
std::string Ini(const char* section, const char* key)
{
    char value[300] = {};
    win::GetPrivateProfileStringA(section, key, "<none>", value, sizeof(value), kFile);
    return value;
}

void SetIni(const char* section, const char* key, const char* value)
{
    win::WritePrivateProfileStringA(section, key, value, kFile);
}

// Tells three cases apart: the value's text, a Run key that exists without the value, and no Run
// key at all. The last shows that the page has not even created the key.
std::string RunValue(win::HKEY root)
{
    char value[600] = {};
    win::DWORD size = sizeof(value);
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(root, CBackupSchedulePage::kRunKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return "<no key>";
    const win::LONG result = win::RegQueryValueExA(key, CBackupSchedulePage::kRunValue, nullptr, nullptr,
                                                   reinterpret_cast<win::BYTE*>(value), &size);
    win::RegCloseKey(key);
    return result == win::ERROR_SUCCESS ? std::string(value) : "<none>";
}

// Each test writes its settings to the file first, then opens a page that loads them, works the
// controls as a user would, and looks at the page, the file or the registry. Entries are numbered
// from 1 in the file's keys but from 0 as list rows, so entry 2 is row 1.
class BackupSchedulePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        char windows[win::MAX_PATH];
        win::GetWindowsDirectoryA(windows, sizeof(windows));
        SetIni("SYSTEM", "BD_CHANNEL", "16");
        // The folder name has a space in it, so the start-up command is right only with quotes
        // round the program's path.
        SetModulePathForTesting((testsupport::Root() + "/my programs/harnix").c_str());
    }
    void TearDown() override
    {
        SetModulePathForTesting(nullptr);
        harnixtest::ResetApp();
    }

    // Writes the keys of one entry but not LEN, which the caller sets to the number of entries.
    // Days and cameras count from 0, so camera 2 is shown as 3. A method of 1 means chosen cameras
    // and 0 all of them.
    static void WriteEntry(int n, const char* week, const char* cameras, const char* time, const char* path, int method)
    {
        const std::string i = std::to_string(n);
        SetIni("BACKUP", ("WEEK" + i).c_str(), week);
        SetIni("BACKUP", ("CAMERA" + i).c_str(), cameras);
        SetIni("BACKUP", ("TIME" + i).c_str(), time);
        SetIni("BACKUP", ("PATH" + i).c_str(), path);
        SetIni("BACKUP", ("BACKUP_METHOD" + i).c_str(), std::to_string(method).c_str());
        SetIni("BACKUP", ("BACKUP_FOLDER_SIZE" + i).c_str(), "100");
    }
    static void Open(CBackupSchedulePage& page)
    {
        page.OnInitDialog();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    static void Click(CBackupSchedulePage& page, int id)
    {
        QWidget* control = GetDlgItem(&page, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
    // A real click in the middle of the row, in the viewport's coordinates, so the page reacts as
    // it does to a user's selection.
    static void ClickRow(CBackupSchedulePage& page, int row)
    {
        CSkinListCtrl* list = page.GetList();
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    static std::string Cell(CBackupSchedulePage& page, int row, int column)
    {
        return page.GetList()->GetItemText(row, column);
    }
    static bool Enabled(CBackupSchedulePage& page, int id) { return GetDlgItem(&page, id)->isEnabled(); }
    // Chooses a folder in the folder picker when it opens.
    static void ChooseFolder(harnixtest::CModalDriver& driver, const std::string& native)
    {
        // The folder is captured by value because the step runs later, when the picker opens and
        // the caller's string may be gone.
        driver.Then<QFileDialog>([native](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            EXPECT_EQ(dialog->windowTitle(), "Select a backup folder ");
            dialog->setDirectory(QString::fromStdString(native));
            dialog->selectFile(QString::fromStdString(native));
            // Queued, so the dialog is accepted from the event loop after this step has returned,
            // not in the middle of it.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
    }
};

TEST_F(BackupSchedulePage, TheScheduleRoundTripsThroughTheSettingsFile)
{
    SetIni("BACKUP", "LEN", "2");
    WriteEntry(1, "0, 3, 6", "0, 2, 5", "07,05", "D:\\Backup", 1);
    WriteEntry(2, "1", "", "23,59", "E:\\Nightly", 0);
    // These two belong to the entry but are not among the listed columns; a save must carry them
    // through unchanged.
    SetIni("BACKUP", "TYPE2", "2");
    SetIni("BACKUP", "BACKUP_LASTPOS2", "77");
    CBackupSchedulePage page;
    Open(page);
    ASSERT_EQ(page.GetList()->GetItemCount(), 2);
    // Day 0 is Sunday, so 0, 3, 6 reads as SUN, WED and SAT; cameras 0, 2, 5 read as 1, 3, 6.
    const std::vector<std::string> first = {" SUN/ WED/ SAT/", "07 : 05", "1, 3, 6, ", "D:\\Backup", "100"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Cell(page, 0, c), first[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(Cell(page, 1, 2), Text(686)) << "all cameras";
    const int widths[5] = {250, 100, 200, 220, 100};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(page.GetList()->GetColumnWidth(c), widths[c]);
    EXPECT_TRUE(Enabled(page, CBackupSchedulePage::kChooseCameras)) << "entry 1 has chosen cameras";
    // Entry 2 backs up all cameras, so there is nothing to choose until the method is switched to
    // chosen ones.
    ClickRow(page, 1);
    EXPECT_FALSE(Enabled(page, CBackupSchedulePage::kChooseCameras));
    Click(page, CBackupSchedulePage::kMethodSelected);
    EXPECT_TRUE(Enabled(page, CBackupSchedulePage::kChooseCameras));
    harnixtest::SaveScreenshot(page, "page-backup-schedule.png");

    Click(page, 1202);
    EXPECT_EQ(Ini("BACKUP", "LEN"), "2");
    EXPECT_EQ(Ini("BACKUP", "WEEK1"), "0, 3, 6");
    EXPECT_EQ(Ini("BACKUP", "CAMERA1"), "0, 2, 5");
    EXPECT_EQ(Ini("BACKUP", "TIME1"), "07,05");
    EXPECT_EQ(Ini("BACKUP", "PATH1"), "D:\\Backup");
    EXPECT_EQ(Ini("BACKUP", "TIME2"), "23,59");
    EXPECT_EQ(Ini("BACKUP", "TYPE2"), "2") << "left as loaded";
    EXPECT_EQ(Ini("BACKUP", "BACKUP_LASTPOS2"), "77");
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
}

// Add is pressed four times. The first three are each stopped by the next check in turn, for the
// day, the cameras and the folder, and bring up texts 550, 551 and 552; the fourth adds the entry.
TEST_F(BackupSchedulePage, AddingAnEntryWithItsChecks)
{
    // The folder has to exist for the picker to select it; drives/d under the root is the
    // program's D: drive.
    std::filesystem::create_directories(testsupport::Root() + "/drives/d/Backup");
    harnixtest::CModalDriver driver;
    // The steps are queued before any click, because the click that opens a modal dialog does not
    // return until the dialog is closed.
    driver.Then<CChannelSelectDlg>([](QWidget* w) {
        for (int id : {CChannelSelectDlg::kFirstCheck + 1, CChannelSelectDlg::kOk}) {
            QWidget* control = GetDlgItem(w, id);
            harnixtest::ClickAndSettle(control);
        }
    });
    ChooseFolder(driver, testsupport::Root() + "/drives/d/Backup");
    CBackupSchedulePage page;
    Open(page);
    Click(page, CBackupSchedulePage::kAdd);
    Click(page, CBackupSchedulePage::kFirstDay + 1);  // Monday
    Click(page, CBackupSchedulePage::kMethodSelected);
    Click(page, CBackupSchedulePage::kAdd);
    Click(page, CBackupSchedulePage::kChooseCameras);
    EXPECT_EQ(GetDlgItem(&page, CBackupSchedulePage::kCameras)->findChild<QLineEdit*>()->text(), "2, ");
    Click(page, CBackupSchedulePage::kAdd);
    Click(page, CBackupSchedulePage::kBrowse);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_STREQ(page.GetEditEntry().szPath, "D:\\Backup");
    QLineEdit* size = GetDlgItem(&page, CBackupSchedulePage::kFolderSize)->findChild<QLineEdit*>();
    size->selectAll();
    // Seven digits at most: the field is cut to what is stored, and says so once.
    QTest::keyClicks(size, "99999999999");
    EXPECT_EQ(size->text(), "9999999");
    EXPECT_EQ(page.GetEditEntry().nFolderSize, 9999999);
    EXPECT_TRUE(harnixtest::SaveScreenshot(page, "page-backup-folder-size-cut.png"));
    Click(page, CBackupSchedulePage::kAdd);
    // The texts come in the order of the clicks; the one about seven digits comes from typing,
    // before the last Add.
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{Text(550), Text(551), Text(552),
                                                               FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 7)}));
    ASSERT_EQ(page.GetEntryCount(), 1);
    EXPECT_EQ(Cell(page, 0, 0), " MON/");
    EXPECT_EQ(Cell(page, 0, 2), "2, ");
    EXPECT_EQ(Cell(page, 0, 4), "9999999");
    EXPECT_TRUE(Enabled(page, CBackupSchedulePage::kDelete));
    page.DestroyWindow();
}

TEST_F(BackupSchedulePage, ModifyRewritesTheClickedEntryOnly)
{
    SetIni("BACKUP", "LEN", "2");
    WriteEntry(1, "1", "", "01,00", "D:\\A", 0);
    WriteEntry(2, "2", "1", "02,00", "D:\\B", 1);
    SetIni("BACKUP", "TYPE2", "3");
    SetIni("BACKUP", "BACKUP_LASTPOS2", "9");
    harnixtest::CModalDriver driver;
    CBackupSchedulePage page;
    Open(page);
    ClickRow(page, 1);
    EXPECT_EQ(page.GetCurrentIndex(), 1);
    // The day buttons toggle: Tuesday is already on from the file, so this gives days 2 and 5.
    Click(page, CBackupSchedulePage::kFirstDay + 5);  // Friday too
    Click(page, CBackupSchedulePage::kModify);
    EXPECT_EQ(Cell(page, 1, 0), " TUE/ FRI/");
    EXPECT_EQ(Cell(page, 0, 0), " MON/");
    // Both days are switched off again, so this Modify is refused with text 550 and the entry
    // keeps the days of the first one.
    Click(page, CBackupSchedulePage::kFirstDay + 2);
    Click(page, CBackupSchedulePage::kFirstDay + 5);
    Click(page, CBackupSchedulePage::kModify);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(550)}) << "no day left";
    Click(page, 1202);
    EXPECT_EQ(Ini("BACKUP", "WEEK2"), "2, 5");
    EXPECT_EQ(Ini("BACKUP", "TYPE2"), "3") << "type and last position stay";
    EXPECT_EQ(Ini("BACKUP", "BACKUP_LASTPOS2"), "9");
    EXPECT_EQ(Ini("BACKUP", "WEEK1"), "1");
}

TEST_F(BackupSchedulePage, TwentyEntriesAreTheMost)
{
    SetIni("BACKUP", "LEN", "20");
    for (int n = 1; n <= 20; ++n)
        WriteEntry(n, "2", "", "01,00", "D:\\B", 0);
    harnixtest::CModalDriver driver;
    CBackupSchedulePage page;
    Open(page);
    ASSERT_EQ(page.GetEntryCount(), 20);
    Click(page, CBackupSchedulePage::kAdd);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(549)});
    page.DestroyWindow();
}

// The total position is reset when no entry left after the click has method 0. That holds for an
// empty list, and also when nothing was deleted: two entries with chosen cameras and no row
// selected still turn 55 into 0.
TEST_F(BackupSchedulePage, DeletingResetsTheLastPositionWhenNoEntryBacksUpAllCameras)
{
    const struct {
        const char* what;
        std::vector<int> methods;
        bool select;
        int remaining;
        std::string total;
    } cases[] = {
        {"the first of two; the second has chosen cameras", {0, 1}, true, 1, "0"},
        {"the first of two; the second backs up all", {1, 0}, true, 1, "55"},
        {"no row selected, every entry with chosen cameras", {1, 1}, false, 2, "0"},
        {"no row selected, one backs up all", {1, 0}, false, 2, "55"},
        {"the only one", {0}, true, 0, "0"},
    };
    for (const auto& c : cases) {
        // Keys of entries from earlier rounds stay in the file; LEN decides how many of them
        // count.
        SetIni("BACKUP", "LEN", std::to_string(c.methods.size()).c_str());
        for (std::size_t i = 0; i < c.methods.size(); ++i)
            WriteEntry(static_cast<int>(i) + 1, "1", "0", "01,00", "D:\\B", c.methods[i]);
        SetIni("BACKUP", "BACKUP_LASTPOS_TOTAL", "55");
        CBackupSchedulePage page;
        Open(page);
        // A page opens with its first row selected, so the rounds without a selection have to
        // clear it.
        if (!c.select)
            page.GetList()->SetItemState(0, 0, LVIS_SELECTED);
        Click(page, CBackupSchedulePage::kDelete);
        EXPECT_EQ(page.GetEntryCount(), c.remaining) << c.what;
        Click(page, 1202);
        EXPECT_EQ(Ini("BACKUP", "BACKUP_LASTPOS_TOTAL"), c.total) << c.what;
        EXPECT_EQ(Ini("BACKUP", "LEN"), std::to_string(c.remaining)) << c.what;
    }
}

TEST_F(BackupSchedulePage, TheStartUpEntryFollowsTheOptionInTheChosenHive)
{
    for (int allUsers : {0, 1}) {
        const win::HKEY hive = allUsers ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
        const win::HKEY other = allUsers ? win::HKEY_CURRENT_USER : win::HKEY_LOCAL_MACHINE;
        SetIni("SYSTEM", "Alluser", std::to_string(allUsers).c_str());
        {
            CBackupSchedulePage page;
            Open(page);
            // Set after Open, so the save works with this value whatever opening the page did to
            // the flag.
            theApp.m_bAllUsers = allUsers;
            Click(page, CBackupSchedulePage::kStartup);
            Click(page, CBackupSchedulePage::kApply);
            EXPECT_EQ(RunValue(hive), "\"" + testsupport::Root() + "/my programs/Backup.exe\" /A") << allUsers;
            // In the first round the machine's hive has not been written to, so the key is
            // missing. In the second the per-user key is still there from the first, as only its
            // value was removed.
            EXPECT_EQ(RunValue(other), allUsers ? "<none>" : "<no key>") << allUsers;
            EXPECT_EQ(Ini("GENERAL_SETUP", "STARTUP"), "1");
            Click(page, CBackupSchedulePage::kStartup);
            Click(page, 1202);
            EXPECT_EQ(RunValue(hive), "<none>") << allUsers;
            EXPECT_EQ(Ini("GENERAL_SETUP", "STARTUP"), "0");
        }
    }
}

TEST_F(BackupSchedulePage, RemoteModeLeavesTheStartUpEntryAlone)
{
    // Set before the page opens, which then disables the folder button. The start-up option can
    // still be changed and saved, but the registry is not touched: even the key is missing
    // afterwards.
    theApp.m_nStartMode = START_MODE_REMOTE;
    CBackupSchedulePage page;
    Open(page);
    EXPECT_FALSE(Enabled(page, CBackupSchedulePage::kBrowse));
    Click(page, CBackupSchedulePage::kStartup);
    Click(page, 1202);
    EXPECT_EQ(RunValue(win::HKEY_CURRENT_USER), "<no key>");
    EXPECT_EQ(Ini("GENERAL_SETUP", "STARTUP"), "1") << "the setting itself is saved";
}

// A save on a full disk leaves the file as it was, says so once, keeps the
// page, and leaves the start-up entry alone as nothing was saved.
TEST_F(BackupSchedulePage, ASaveOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    SetIni("BACKUP", "LEN", "1");
    WriteEntry(1, "0, 3, 6", "0, 2, 5", "07,05", "D:\\Backup", 1);
    for (const int button : {1202, static_cast<int>(CBackupSchedulePage::kApply)}) {
        SCOPED_TRACE(button);
        const std::string before = testsupport::ReadFile("drives/c/windows/cressikcam.dat");
        harnixtest::CModalDriver driver;
        CBackupSchedulePage page;
        Open(page);
        // Gives the save something to change: with the option on, a successful save would write
        // STARTUP and the Run value.
        Click(page, CBackupSchedulePage::kStartup);
        {
            // The limit lasts only for this block, so the file is read back under normal
            // conditions. It is set from the file's present size plus 16 bytes.
            testsupport::ScopedFullDisk full(before.size() + 16);
            ASSERT_TRUE(full.IsSet());
            Click(page, button);
        }
        EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.dat"), before) << "byte for byte";
        EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(CSettingPage::kTextSettingsNotSaved)});
        EXPECT_TRUE(page.isVisible()) << "the page does not close as if saved";
        EXPECT_FALSE(theApp.m_bSettingsChanged.load());
        EXPECT_EQ(RunValue(win::HKEY_CURRENT_USER), "<no key>");
        page.DestroyWindow();
    }
}

TEST_F(BackupSchedulePage, ARunKeyThatCannotBeWrittenIsReported)
{
    harnixtest::CModalDriver driver;
    // The hives lie under this folder. It is removed first, as a plain file cannot take its name
    // while it is there; with the file in the way no key can be created.
    std::filesystem::remove_all(testsupport::Root() + "/registry");
    testsupport::WriteFile("registry", "not a folder");
    CBackupSchedulePage page;
    Open(page);
    Click(page, CBackupSchedulePage::kStartup);
    Click(page, 1202);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(CBackupSchedulePage::kTextRunKeyFailed)});
    EXPECT_EQ(Ini("GENERAL_SETUP", "STARTUP"), "1") << "the settings are saved all the same";
}

} // namespace

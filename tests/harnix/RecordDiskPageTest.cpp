// The recording-disk page as a person uses it: real drives (C a folder, D a
// link to a second folder, E a CD-ROM, F removable), a real window with real
// clicks, message boxes answered by the test, the recording database and its
// volume files on disk, and the change-log records read back.

#include "DriveFixture.h"
#include "GradientProgress.h"
#include "HarnixTestSupport.h"
#include "HeldDatabase.h"
#include "NumSpinEdit.h"
#include "PieChart.h"
#include "RecordDiskPage.h"
#include "SettingApp.h"
#include "SkinLabel.h"
#include "SkinListCtrl.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;
using harnixtest::CDriveFixture;

namespace {

// The page with every bar position it is given kept.
class CWatchedDiskPage : public CRecordDiskPage {
public:
    using CRecordDiskPage::CRecordDiskPage;
    // The positions passed to SetProgress, in call order. Tests compare the whole sequence, so
    // they clear it before an action they want to look at alone.
    std::vector<int> positions;
    // The bar's position and upper limit as they stood just before the latest SetProgress(0). Both
    // stay -1 until the page first sends 0 while it has a progress bar.
    int barBeforeReset = -1;
    int rangeBeforeReset = -1;

protected:
    // Notes the position, then hands it on to the page. For 0 it also reads the bar first, because
    // the steps of emptying a drive don't pass through this method and show up only in where the
    // bar stood.
    void SetProgress(int position) override
    {
        positions.push_back(position);
        // Must run before the base call below, which would overwrite the values to be read. The
        // null check covers a call made while the page has no bar.
        if (position == 0 && GetProgress()) {
            int lower = 0;
            barBeforeReset = GetProgress()->GetPos();
            GetProgress()->GetRange(lower, rangeBeforeReset);
        }
        CRecordDiskPage::SetProgress(position);
    }
};

// Fetches the expected wording from the application's own text table by number, so the tests
// compare which message appeared and don't hold a copy of its words.
std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// Gives each test four drives and an application logged in as "admin". The usual course is Open,
// then Request for the rows wanted, then a click on an action button; the outcome is read from the
// list cells, the labels, the volume files and the change log.
class RecordDiskPage : public ::testing::Test {
protected:
    // The drives must be registered before a page opens, since the page lists what it finds then.
    // The user name is set because each change-log text begins with it.
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_strUser = "admin";
        m_drives.Add('c', CDriveFixture::Fixed);
        m_drives.Add('d', CDriveFixture::Fixed, "second disk");
        m_drives.Add('e', CDriveFixture::CdRom);
        m_drives.Add('f', CDriveFixture::Removable);
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // Initialises before showing and waits until the window is exposed, so that the row and button
    // clicks that follow land on laid-out controls.
    void Open(CWatchedDiskPage& page)
    {
        page.OnInitDialog();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Selects a row with a click in the middle of its rectangle. The rectangle is in viewport
    // coordinates, so the click goes to the viewport and not to the list itself.
    static void ClickRow(CRecordDiskPage& page, int row)
    {
        CSkinListCtrl* list = page.GetList();
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Finds a control by its id and clicks it. A missing control fails the assertion with the id
    // in the message, and nothing is clicked.
    static void Click(CRecordDiskPage& page, int id)
    {
        QWidget* control = GetDlgItem(&page, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
    // Selects a row and sets its volumes to add through the spin and Set.
    static void Request(CRecordDiskPage& page, int row, int volumes)
    {
        // The row has to be selected first: Set stores the spin's count for the selected row.
        ClickRow(page, row);
        page.GetSpin()->SetValue(static_cast<float>(volumes));
        Click(page, CRecordDiskPage::kSet);
    }
    static std::string Cell(CRecordDiskPage& page, int row, int column)
    {
        return page.GetList()->GetItemText(row, column);
    }
    static std::string Label(CRecordDiskPage& page, int id) { return page.GetLabel(id)->GetText(); }
    // Tells whether volume n exists under the fixture's root. The number is padded to six digits:
    // folder "drives/c" and n = 7 give drives/c/M4DATA/VOL000007.dat. Drive D is looked up under
    // "second disk", the folder its link leads to.
    static bool VolumeFile(const std::string& folder, int n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/M4DATA/VOL%06d.dat", n);
        return fs::exists(CDriveFixture::Root() + "/" + folder + name);
    }

    // Declared before the drives, so the variable is set before they are created and is restored
    // after they are gone. It covers the whole of SetUp and the test body.
    testsupport::ScopedEnv m_size{"OSTREL_VOLUME_KB", "64"};
    CDriveFixture m_drives;
};

TEST_F(RecordDiskPage, ListsTheRecordingDrivesWithTheirRealSizes)
{
    CWatchedDiskPage page;
    Open(page);
    ASSERT_EQ(page.GetList()->GetItemCount(), 3) << "C, D and F; the CD-ROM drive is left out";
    const char* roots[] = {"C:\\", "D:\\", "F:\\"};
    // Columns checked here: 0 the root, 1 a size pair ending in the total, 2 the used percentage,
    // 4 the volumes present and 5 the volumes to add.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(page, row, 0), roots[row]);
        std::uint32_t total = 0, freeMB = 0;
        // The fixture is asked with a lower-case letter, as the drives were registered, while the
        // list shows the root in upper case.
        CDriveFixture::SizeMB(static_cast<char>(std::tolower(roots[row][0])), total, freeMB);
        const std::string size = Cell(page, row, 1);
        const std::string totalText = CRecordDiskPage::FormatNumber(total);
        // Compares the text behind the slash alone. The free space of a live disk can change
        // between the page's reading and this one, while the total stays put.
        EXPECT_EQ(size.substr(size.find('/') + 1), totalText) << roots[row];
        // The cell holds a whole number and the expected value is a fraction, so they may differ
        // by up to one: a third of a drive in use is 33.3 here and 33 in the cell.
        EXPECT_NEAR(std::atoi(Cell(page, row, 2).c_str()), (total - freeMB) * 100.0 / total, 1.0) << roots[row];
        EXPECT_EQ(Cell(page, row, 4), "0");
        EXPECT_EQ(Cell(page, row, 5), "0");
    }
    // No row has been clicked yet, so this also shows that the page opens on its first drive.
    EXPECT_EQ(Label(page, CRecordDiskPage::kDriveValue), "C drive");
    EXPECT_EQ(page.GetList()->GetColumnWidth(1), 150);
    EXPECT_EQ(page.GetPie()->GetSegments().size(), 2u);
    // The first of the two pie segments carries the selected drive's used share, so the chart and
    // the page's own figure have to agree.
    EXPECT_EQ(page.GetPie()->GetSegments()[0].nPercent, page.GetCurrentPercent());
    ClickRow(page, 1);
    EXPECT_EQ(Label(page, CRecordDiskPage::kDriveValue), "D drive");
    page.DestroyWindow();
}

// Two builds in a row on one page: the first finds no database and makes one with five volumes on
// two drives, the second adds two volumes to it. Both have to confirm, move the bar, rescan and
// leave one log record.
TEST_F(RecordDiskPage, BuildsANewDatabaseThenExtendsIt)
{
    // Has to exist before the click on Build: message boxes are modal, and without something to
    // answer them the click would not return.
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    Request(page, 0, 3);
    Request(page, 1, 2);
    // The first drive keeps its 3 although the second was selected and set afterwards; counts to
    // add belong to their rows.
    EXPECT_EQ(Cell(page, 0, 5), "3");
    EXPECT_EQ(Cell(page, 1, 5), "2");
    // Selecting C again matters for the log: the record takes its figures from the selected row,
    // as checked at the end of the test.
    ClickRow(page, 0);
    Click(page, CRecordDiskPage::kBuild);

    ASSERT_GE(driver.Messages().size(), 2u);
    // The question names the drives that have volumes to add, each with its count. Text 311 closes
    // it for a new database; the extension below uses 310.
    EXPECT_EQ(driver.Messages()[0].text, "C drive: 3 D drive: 2 " + Text(311));
    EXPECT_EQ(driver.Messages().back().text, Text(305));
    // Five volumes make steps of 100 / 5 = 20. The bar starts at 0 and goes back to 0 when the
    // work is done.
    EXPECT_EQ(page.positions, (std::vector<int>{0, 20, 40, 60, 80, 100, 0}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(VolumeFile("drives/c", n)) << n;
    EXPECT_TRUE(VolumeFile("second disk", 1));
    EXPECT_TRUE(VolumeFile("second disk", 2));
    // Numbering starts at 1 on each drive: D holds volumes 1 and 2, not 4 and 5 following C's
    // three.
    EXPECT_FALSE(VolumeFile("second disk", 3));
    EXPECT_EQ(Cell(page, 0, 4), "3");
    EXPECT_EQ(Cell(page, 1, 4), "2");
    EXPECT_EQ(Cell(page, 0, 5), "0") << "the rescan resets the volumes to add";
    EXPECT_EQ(Label(page, CRecordDiskPage::kInfoFirstValue), "5");
    EXPECT_EQ(Label(page, CRecordDiskPage::kInfoThirdValue), "1");
    EXPECT_EQ(page.GetLabel(CRecordDiskPage::kStatus)->GetText(), Text(543));
    harnixtest::SaveScreenshot(page, "page-recording-disks.png");

    // Extending: numbered on from the drive's last volume.
    page.positions.clear();
    testsupport::WriteFile("drives/c/M4DATA/VOL000006.dat", "left by an older database");
    // The database knows C's volumes 1 to 3, but the folder now also holds a file numbered 6. The
    // next numbers therefore must be 7 and 8, or the stray file would be overwritten or collided
    // with later.
    Request(page, 0, 2);
    Click(page, CRecordDiskPage::kBuild);
    // The last message is the closing one, so the question stands one before it.
    EXPECT_EQ(driver.Messages()[driver.Messages().size() - 2].text, "C drive: 2 " + Text(310));
    EXPECT_TRUE(VolumeFile("drives/c", 7));
    EXPECT_TRUE(VolumeFile("drives/c", 8));
    // 3 volumes from the first build plus 2 new ones; the stray file with number 6 isn't counted.
    EXPECT_EQ(Cell(page, 0, 4), "5");
    // Two volumes make steps of 100 / 2 = 50.
    EXPECT_EQ(page.positions, (std::vector<int>{0, 50, 100, 0}));

    const auto log = harnixtest::ReadChangeLog();
    ASSERT_EQ(log.size(), 2u);
    for (const tagSETTINGLOG& r : log) {
        EXPECT_EQ(r.nKind, 202);
        EXPECT_EQ(r.nItem, 1);
    }
    // C was selected with 3 volumes present and 3 asked for, which gives "3, 3", while D is the
    // letter of the last drive worked on. In the second record both come from C: 5 present, 2
    // asked for.
    EXPECT_STREQ(log[0].szText, "admin, D, 3, 3") << "the last letter with the selected row's figures";
    EXPECT_STREQ(log[1].szText, "admin, C, 5, 2");
    page.DestroyWindow();
}

// The two ways an action ends before it starts. Build with nothing to add gives text 309; Set and
// both clearing buttons without a selected row give 544.
TEST_F(RecordDiskPage, NoVolumesAskedOrNoRowSelected)
{
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    Click(page, CRecordDiskPage::kBuild);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(309)});
    // State 0 under the selected mask takes the selection off row 0, which the page had selected
    // on opening.
    page.GetList()->SetItemState(0, 0, LVIS_SELECTED);
    Click(page, CRecordDiskPage::kSet);
    Click(page, CRecordDiskPage::kClearDrive);
    Click(page, CRecordDiskPage::kClearDatabase);
    // The full list of messages is compared, so a confirmation question asked before the refusal
    // would fail the test too.
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{Text(309), Text(544), Text(544), Text(544)}));
    // The refused build must not leave an index file behind, as the next build would then be taken
    // for an extension.
    EXPECT_FALSE(fs::exists(CDriveFixture::Root() + "/drives/c/M4DB.idx"));
    EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
    page.DestroyWindow();
}

// Set stores the count the spin shows: one above the room, or a negative one
// the minus key made, is set in the spin to the nearer end first.
TEST_F(RecordDiskPage, SetHoldsTheCountToTheRoomAndShowsIt)
{
    struct Row {
        int above;        // added to the room
        bool minusKey;    // the count typed, then the minus key
        int stored;       // -1: the room
    };
    // With a room of 100 the three rows would enter 125, 100 and -100, and expect 100, 100 and 0.
    // The -1 stands for the room because its size depends on the disk and is known only at run
    // time.
    const Row rows[] = {{25, false, -1}, {0, false, -1}, {0, true, 0}};
    // A new page for each row, so that no count set by the row before is still there.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.above << (r.minusKey ? " minus" : ""));
        CWatchedDiskPage page;
        Open(page);
        ClickRow(page, 1);
        // Column 3 is how many volumes the drive can hold and column 4 how many it has; the
        // difference is what may still be added.
        const int room = std::atoi(Cell(page, 1, 3).c_str()) - std::atoi(Cell(page, 1, 4).c_str());
        ASSERT_GT(room, 0);
        // Widened so that the spin accepts a count above the room. With a narrower range the spin
        // could cut the value itself and the limit in Set would go untested.
        page.GetSpin()->SetRange(0.0f, 1e9f);
        page.GetSpin()->SetValue(static_cast<float>(room + r.above));
        if (r.minusKey) {
            // The key goes to the line edit inside the spin, because SetValue would not take the
            // path of typed input. The check that the value is below zero makes sure the case is
            // really set up.
            QLineEdit* edit = page.GetSpin()->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Minus);
            ASSERT_LT(page.GetSpin()->GetValue(), 0.0f);
        }
        Click(page, CRecordDiskPage::kSet);
        const int stored = r.stored < 0 ? room : r.stored;
        // The same count must appear in three places: the list cell, the spin, and the scanner's
        // request for the drive, which is at index 1 like its row.
        EXPECT_EQ(Cell(page, 1, 5), std::to_string(stored));
        EXPECT_EQ(static_cast<int>(page.GetSpin()->GetValue()), stored);
        EXPECT_EQ(page.GetScanner().m_drives[1].nRequested, stored);
        page.DestroyWindow();
    }
}

// Builds 1 volume on C and 3 on D, then empties D on disk and takes C out of the database. The
// first deletes files, the second must leave them, so files and database are checked separately.
TEST_F(RecordDiskPage, EmptyingADriveAndClearingItFromTheDatabase)
{
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    Request(page, 0, 1);
    Request(page, 1, 3);
    Click(page, CRecordDiskPage::kBuild);
    ASSERT_EQ(Cell(page, 1, 4), "3");

    // No keeps everything.
    driver.AnswerWith([](const std::string&) { return QMessageBox::No; });
    ClickRow(page, 1);
    Click(page, CRecordDiskPage::kClearDrive);
    EXPECT_TRUE(VolumeFile("second disk", 1));
    // An empty function drops the No answer, and the driver confirms questions again, as it did
    // for the build.
    driver.AnswerWith({});

    page.positions.clear();
    Click(page, CRecordDiskPage::kClearDrive);
    EXPECT_FALSE(VolumeFile("second disk", 1));
    EXPECT_FALSE(VolumeFile("second disk", 3));
    EXPECT_EQ(Cell(page, 1, 4), "0") << "rescanned";
    EXPECT_EQ(driver.MessageTexts().back(), Text(318));
    EXPECT_EQ(page.GetLabel(CRecordDiskPage::kStatus)->GetText(), Text(412));
    int lower = -1, upper = -1;
    page.GetProgress()->GetRange(lower, upper);
    EXPECT_EQ(page.GetProgress()->GetPos(), 0);

    // Clearing C from the database keeps its file and resets the counters.
    ClickRow(page, 0);
    Click(page, CRecordDiskPage::kClearDatabase);
    EXPECT_EQ(driver.MessageTexts().back(), Text(476));
    EXPECT_TRUE(VolumeFile("drives/c", 1));
    EXPECT_EQ(Label(page, CRecordDiskPage::kInfoThirdValue), "1");
    EXPECT_EQ(page.GetScanner().m_nInfo[1], 0u);
    // Opens the database itself and doesn't rely on what the page shows, so the count of 0 is what
    // was really written. Opening it also needs the page to have let go of it.
    CMP4DB db;
    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    EXPECT_EQ(db.GetVolumeCnt("C:\\"), 0u);
    db.CloseUtilDataBase(0);

    const auto log = harnixtest::ReadChangeLog();
    // Build, clear drive and clear database leave one record each, with nItem 1, 2 and 3. The
    // attempt answered with No leaves none; it would make a fourth.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].nItem, 2);
    EXPECT_STREQ(log[1].szText, "admin, D, 0, 0");
    EXPECT_EQ(log[2].nItem, 3);
    // A database record concerns no single drive, so text 785 stands where the letter would be.
    // The 1 is C's remaining volume added to none on D and F.
    EXPECT_EQ(std::string(log[2].szText), "admin, " + Text(785) + ", 1, 0") << "the volumes of every row";
    page.DestroyWindow();
}

// Seven files are put in the folder without a build, so what the bar counts is the files found and
// not volumes known to a database.
TEST_F(RecordDiskPage, AnEmptiedDriveMovesTheBarOneStepPerFile)
{
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    // The name has five fixed zeros and one digit, which makes the six-digit number only up to 9.
    for (int n = 1; n <= 7; ++n)
        testsupport::WriteFile("second disk/M4DATA/VOL00000" + std::to_string(n) + ".dat", "v");
    ClickRow(page, 1);
    page.positions.clear();
    Click(page, CRecordDiskPage::kClearDrive);
    // When the bar goes back to 0 it has made one step per file, in a range
    // of the file count plus one.
    ASSERT_EQ(page.positions, std::vector<int>{0});
    EXPECT_EQ(page.barBeforeReset, 7);
    EXPECT_EQ(page.rangeBeforeReset, 8);
    // Counts the folder's entries afresh after the action: the seven files are gone and nothing
    // else was put there.
    EXPECT_EQ(CVolumeScanner::CountFolderEntries('D'), 0);
    int lower = -1, upper = -1;
    page.GetProgress()->GetRange(lower, upper);
    EXPECT_EQ(upper, 100) << "back to percent after the action";
    page.DestroyWindow();
}

TEST_F(RecordDiskPage, ADatabaseHeldByAnotherProgramIsNeverReplaced)
{
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    // The request is made while no database exists yet, so the page has seen nothing to extend. It
    // must find out about the new one when Build is clicked.
    Request(page, 0, 2);
    // Meanwhile a database appears and another program holds it.
    {
        // The inner block closes and destroys this handle before the holder takes the database;
        // otherwise the test would be competing with itself.
        CMP4DB other;
        ASSERT_EQ(other.MakeNewDataBase(), 1);
        other.CloseUtilDataBase(1);
    }
    // Keeps the index file's bytes. Comparing them after the build shows that the file was neither
    // replaced nor written to.
    const std::string before = testsupport::ReadFile("drives/c/M4DB.idx");
    testsupport::CHeldDatabase holder;
    ASSERT_TRUE(holder.Held());
    Click(page, CRecordDiskPage::kBuild);
    // Text 590 stands alone: the build is refused before the question about the volumes is asked.
    // Clearing the database, further down, asks first.
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(590)});
    EXPECT_EQ(page.GetLabel(CRecordDiskPage::kStatus)->GetText(), Text(314));
    EXPECT_EQ(testsupport::ReadFile("drives/c/M4DB.idx"), before);
    EXPECT_FALSE(VolumeFile("drives/c", 1));

    Click(page, CRecordDiskPage::kClearDatabase);
    EXPECT_EQ(driver.MessageTexts().back(), Text(380)) << "asked, then refused without 476";
    EXPECT_EQ(page.GetLabel(CRecordDiskPage::kStatus)->GetText(), Text(314));
    EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
    page.DestroyWindow();

    // Opened while held: the page says so and lists nothing.
    CWatchedDiskPage second;
    // The holder is still in scope here, so this page meets the held database while it opens and
    // not in the middle of an action.
    Open(second);
    EXPECT_EQ(driver.MessageTexts().back(), Text(590));
    EXPECT_EQ(second.GetList()->GetItemCount(), 0);
    second.DestroyWindow();
}

TEST_F(RecordDiskPage, AFailedVolumeIsReportedAndWhatWasAddedIsLogged)
{
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    // With a file of that name in the way the folder can't be created, so D's first volume must
    // fail. C comes first in the list and is already finished by then.
    testsupport::WriteFile("second disk/M4DATA", "a plain file where the folder belongs");
    Request(page, 0, 3);
    Request(page, 1, 2);
    Click(page, CRecordDiskPage::kBuild);
    ASSERT_GE(driver.Messages().size(), 2u);
    const std::string failure = driver.Messages().back().text;
    EXPECT_NE(failure.find("D"), std::string::npos) << failure;
    EXPECT_NE(failure.find("1"), std::string::npos) << failure;
    // The message names the drive and the number of the volume that failed: D has none yet, so it
    // is volume 1.
    EXPECT_EQ(failure, "Drive D: volume 1 could not be added. The volumes added before it are kept.");
    EXPECT_EQ(Cell(page, 0, 4), "3") << "rescanned: C's volumes stay";
    EXPECT_EQ(Cell(page, 1, 4), "0");
    CMP4DB db;
    EXPECT_EQ(db.CheckDataBase(), 0) << "closed again";
    const auto log = harnixtest::ReadChangeLog();
    // A build that stops halfway still changed the disks, so it gets its record like a full one.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].nItem, 1);
    page.DestroyWindow();
}

TEST_F(RecordDiskPage, FormatNumberGroupsByThree)
{
    // Covers both sides of the first comma (999 and 1,000), a sign that must not count as a digit,
    // and the largest 32-bit unsigned value, which needs the wider parameter type.
    const struct {
        long long value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
                 {4294967295LL, "4,294,967,295"}};
    for (const auto& c : cases)
        EXPECT_EQ(CRecordDiskPage::FormatNumber(c.value), c.text);
    EXPECT_EQ(CRecordDiskPage::Percent(5, 0), 0) << "a drive below 1 MB";
    // 1 of 3 is 33.3 percent and is given as the whole number 33.
    EXPECT_EQ(CRecordDiskPage::Percent(1, 3), 33);
}

} // namespace

namespace {

// A drive below 1 MB (a card reader's tiny card): every percentage is 0,
// never a division by zero.
class CTinyDrive : public CDriveQueries {
public:
    // Bit 0 stands for A, so bit 6 is the seventh letter, and it is the one drive reported.
    win::DWORD GetLogicalDrives() override { return 1u << 6; }  // G:
    win::UINT GetDriveType(const char*) override { return win::DRIVE_REMOVABLE; }
    bool GetDiskFreeSpace(const char*, std::uint64_t& total, std::uint64_t& freeBytes) override
    {
        // 512 KB in total and 100 KB free are both 0 once counted in whole megabytes, which makes
        // the total a zero divisor. Returning true matters: the drive is readable, just very
        // small.
        total = 512 * 1024;
        freeBytes = 100 * 1024;
        return true;
    }
};

TEST_F(RecordDiskPage, ADriveBelowOneMegabyteShowsNoUse)
{
    harnixtest::CModalDriver driver;
    CTinyDrive tiny;
    // The page gets its drive queries by pointer, so the object is declared first and outlives the
    // page.
    CWatchedDiskPage page(nullptr, &tiny);
    Open(page);
    ASSERT_EQ(page.GetList()->GetItemCount(), 1);
    EXPECT_EQ(Cell(page, 0, 0), "G:\\");
    EXPECT_EQ(Cell(page, 0, 1), "0/0");
    EXPECT_EQ(Cell(page, 0, 2), "0");
    EXPECT_EQ(Cell(page, 0, 3), "0");
    EXPECT_EQ(page.GetCurrentPercent(), 0);
    EXPECT_EQ(page.GetPie()->GetSegments()[0].nPercent, 0);
    // The range is opened by hand, as there is no room on the drive and the spin might not take
    // the 3 otherwise.
    page.GetSpin()->SetRange(0.0f, 10.0f);
    page.GetSpin()->SetValue(3.0f);
    // Reports the spin's action directly, which makes the page work out the percentage predicted
    // for the shown count. That divides by the same total of 0.
    page.OnNotify(CRecordDiskPage::kSpin, NM_SKINACTION, nullptr);
    EXPECT_EQ(page.GetPredictedPercent(), 0);
    Click(page, CRecordDiskPage::kSet);
    EXPECT_EQ(Cell(page, 0, 5), "0") << "no room on it";
    EXPECT_TRUE(driver.Messages().empty());
    page.DestroyWindow();
}

} // namespace

namespace {

// Extending a database that another program holds by now: nothing is added,
// the status says so, and no build is logged.
TEST_F(RecordDiskPage, AnExtensionThatCannotOpenTheDatabaseChangesNothing)
{
    {
        // Prepares a database with one volume on C and closes it before the page opens. The folder
        // is created first because the volume file goes into it.
        CMP4DB db;
        ASSERT_EQ(db.MakeNewDataBase(), 1);
        fs::create_directories(CDriveFixture::Root() + "/drives/c/M4DATA");
        ASSERT_EQ(db.AddVolume('C', 1), 1);
        db.CloseUtilDataBase(1);
    }
    harnixtest::CModalDriver driver;
    CWatchedDiskPage page;
    Open(page);
    // One volume found means that the page takes the build below as an extension and not as a new
    // database.
    ASSERT_EQ(Cell(page, 0, 4), "1");
    Request(page, 0, 2);
    // Held only after the page has opened and the request is set, so the first thing to fail is
    // the opening of the database during Build.
    testsupport::CHeldDatabase holder;
    ASSERT_TRUE(holder.Held());
    Click(page, CRecordDiskPage::kBuild);
    EXPECT_EQ(page.GetLabel(CRecordDiskPage::kStatus)->GetText(), Text(314));
    // The new volume would have been number 2, after the existing 1.
    EXPECT_FALSE(VolumeFile("drives/c", 2));
    EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
    page.DestroyWindow();
}

} // namespace

// The text-capture page's database section, clicked as a person does, on
// SQLite files in the test's own data root.

#include "TextCaptureTestSupport.h"

#include "TempRoot.h"

#include "PradonExt.h"
#include "RovennaExt.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinEdit.h"
#include "Windows.h"
#include "textdb/Ado.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>

#include <fstream>
#include <sstream>

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

// Control numbers of the page, used to look up its widgets and as the command passed to OnCommand.
// They must agree with the page's own numbers.
enum {
    IDC_DB_DEVICE = 13071,
    IDC_DB_KIND = 13072,
    IDC_DB_SERVER = 13077,
    IDC_DB_NAME = 13078,
    IDC_DB_USER = 13079,
    IDC_DB_PASSWORD = 13080,
    IDC_DB_CREATE = 13081,
    IDC_DB_TEST = 13082,
    IDC_DB_COMPACT = 13083,
    IDC_DB_FOLDER = 13085,
    IDC_DB_BROWSE = 13086,
    IDC_DB_TOVREL = 13181,
};
// Indexed by section number, with 0 unused: kRadios[3] opens the database section and kRadios[1]
// leaves it. The last number does not follow the others, so the id cannot be worked out from the
// section.
constexpr int kRadios[7] = {0, 13001, 13002, 13003, 13004, 13005, 13219};
// The controls that belong to a database server: visible for kind 3, hidden for kinds 0 and 1. The
// unnamed numbers are only checked for visibility.
const int kServerIds[] = {13073, 13074, 13075, 13076, IDC_DB_SERVER, IDC_DB_NAME, IDC_DB_USER, IDC_DB_PASSWORD};
// The counterpart for a database kept in a folder: visible for kind 1 and hidden for kinds 0 and
// 3.
const int kFolderIds[] = {13084, IDC_DB_FOLDER, IDC_DB_BROWSE, IDC_DB_COMPACT};

// Sets up two named devices, 1 and 2, and maps both for the program folder. The tests build on
// this: the device list has two entries, and entry 0 stands for device 1, entry 1 for device 2.
void MapDevices(const std::string& folder)
{
    CRovennaExt r;
    r.SetDeviceName(1, "Till");
    r.CheckFileExist(1, 1);
    r.SetDeviceName(2, "Kiosk");
    r.CheckFileExist(2, 1);
    r.SetMaxDeviceIndex(2);
    r.SetMapDeviceIndex(folder.c_str(), 1, 1);
    r.SetMapDeviceIndex(folder.c_str(), 2, 2);
    r.SetMapDeviceLength(folder.c_str(), 2);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DatabaseSectionTest : public CPageTest {
protected:
    void SetUp() override
    {
        CPageTest::SetUp();
        MapDevices(Folder());
        // This folder is what the page shows as D:\textdb, since drives/d below the root stands
        // for drive D:.
        m_strDbFolder = testsupport::Root() + "/drives/d/textdb";
        std::filesystem::create_directories(m_strDbFolder);
    }
    void TearDown() override
    {
        // A test that failed halfway may have left the capture program running; its windows are
        // closed one by one before the base class cleans up. The loop gives up on a window that
        // answers 0 and does not go away.
        while (const win::HWND w = win::FindWindowA(nullptr, "Pembrik"))
            if (!win::SendMessageA(w, win::WM_CLOSE, 0, 0) && !harnixtest::WaitUntil([w] { return !win::IsWindow(w); }))
                break;
        CPageTest::TearDown();
    }
    std::unique_ptr<CTextCapturePage> OpenSection()
    {
        auto page = OpenPage();
        Click(Control<QWidget>(*page, kRadios[3]));
        return page;
    }
    // Setting a Win32 combo box from code sends no CBN_SELCHANGE, so the helper passes the
    // notification on itself, and the page reacts as it would to a person's choice.
    static void PickKind(CTextCapturePage& page, int kind)
    {
        Control<CSkinCombo>(page, IDC_DB_KIND)->SetCurSel(kind);
        page.OnCommand(IDC_DB_KIND, CBN_SELCHANGE);
    }
    // Clicks a button whose work opens message boxes; the boxes' texts.
    static std::vector<std::string> ClickAndAnswer(CTextCapturePage& page, int id,
                                                   std::function<int(const std::string&)> answer = {})
    {
        // The driver has to exist before the click, as it answers the boxes while the click is
        // still being handled.
        CModalDriver driver;
        if (answer)
            driver.AnswerWith(std::move(answer));
        bool done = false;
        // A message box runs its own event loop inside the click, so a direct call would not
        // return until the box is answered. Queued, the click runs while WaitUntil below turns the
        // event loop.
        QTimer::singleShot(0, &page, [&] {
            Click(Control<QWidget>(page, id));
            done = true;
        });
        // The flag is set only after the click handler has returned, so all boxes it opened in
        // sequence are covered. It is captured by reference, which is why the wait comes before
        // the return.
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return done && !QApplication::activeModalWidget(); }));
        return driver.MessageTexts();
    }
    static bool Visible(CTextCapturePage& page, int id) { return Control<QWidget>(page, id)->isVisible(); }

    std::string m_strDbFolder;
};

} // namespace

TEST_F(DatabaseSectionTest, NoneHidesTheFieldsAndStoresUseZeroInBothLibraries)
{
    {
        // Kind 1 is stored in both libraries before the page opens. The section must show these
        // values, and the zeros read at the end can then only come from the page.
        CRovennaExt r;
        r.SetUseDatabase(1, 1);
        CPradonExt p;
        p.SetUseDatabase(1, 1, 1, m_strDbFolder.c_str(), nullptr, nullptr, nullptr);
    }
    auto page = OpenSection();
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_DB_DEVICE)->GetCount(), 2);
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_DB_KIND)->GetCurSel(), 1);
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_FOLDER)->GetWindowText(), m_strDbFolder);
    for (int id : kFolderIds)
        EXPECT_TRUE(Visible(*page, id)) << id;
    for (int id : kServerIds)
        EXPECT_FALSE(Visible(*page, id)) << id;
    Screenshot(*page, "section3-access");

    // Kind 0 takes away both groups of fields and the Create and Test buttons; the device, the
    // kind and the transaction tool stay usable.
    PickKind(*page, 0);
    for (int id : {IDC_DB_DEVICE, IDC_DB_KIND, IDC_DB_TOVREL})
        EXPECT_TRUE(Visible(*page, id)) << id;
    for (int id : kFolderIds)
        EXPECT_FALSE(Visible(*page, id)) << id;
    for (int id : kServerIds)
        EXPECT_FALSE(Visible(*page, id)) << id;
    EXPECT_FALSE(Visible(*page, IDC_DB_CREATE));
    EXPECT_FALSE(Visible(*page, IDC_DB_TEST));

    PickKind(*page, 3);
    for (int id : kServerIds)
        EXPECT_TRUE(Visible(*page, id)) << id;
    for (int id : kFolderIds)
        EXPECT_FALSE(Visible(*page, id)) << id;
    Screenshot(*page, "section3-server");
    // Tests the one style bit that makes the edit field hide what is typed.
    EXPECT_NE(Control<CSkinEdit>(*page, IDC_DB_PASSWORD)->GetStyle() & ES_PASSWORD, 0u);

    // Leaving the section stores what it shows.
    PickKind(*page, 0);
    // Switching to another section triggers the commit, so both libraries are read only after this
    // click.
    Click(Control<QWidget>(*page, kRadios[1]));
    CRovennaExt r;
    EXPECT_EQ(r.GetUseDatabase(1), 0);
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    EXPECT_EQ(p.GetDatabaseTypeEx(1), 0);
}

TEST_F(DatabaseSectionTest, AccessWithoutAFolderShowsThePathMessageAndCreatesNothing)
{
    auto page = OpenSection();
    PickKind(*page, 1);
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_FOLDER)->GetWindowText(), "");
    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_CREATE), (std::vector<std::string>{"Error, the path name is invalid!!"}));
    // The refused Create must not leave the chosen kind behind in the settings, so device 1 still
    // reads 0.
    CRovennaExt r;
    EXPECT_EQ(r.GetUseDatabase(1), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_strDbFolder));
}

TEST_F(DatabaseSectionTest, BrowseCreateTestRecreateAndCompactAnAccessFile)
{
    auto page = OpenSection();
    PickKind(*page, 1);
    // Picks `folder` in the folder dialog; where the dialog opened, and the
    // messages shown.
    auto browse = [&page](const std::string& folder, std::string& opened) {
        // One driver serves a whole round: it fills in the folder dialog and collects any message
        // that follows. An empty result therefore means that the folder was accepted.
        CModalDriver driver;
        driver.Then<QFileDialog>([folder, &opened](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            EXPECT_EQ(dialog->windowTitle(), "Select a folder for database");
            // Read before setDirectory below moves the dialog away from the folder it opened on.
            opened = dialog->directory().absolutePath().toStdString();
            dialog->setDirectory(QString::fromStdString(folder));
            dialog->selectFile(QString::fromStdString(folder));
            // The accept is queued so that this step returns first and the dialog closes from its
            // own event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        harnixtest::QueueClick(Control<QWidget>(*page, IDC_DB_BROWSE));
        // Both conditions are needed: the step is done before the dialog has closed, and a refused
        // folder opens a message box after it.
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        return driver.MessageTexts();
    };
    std::string opened;
    EXPECT_TRUE(browse(m_strDbFolder, opened).empty());
    // Compared with the folder on disk: drives/c below the root stands for C:, while the field
    // itself holds the drive form of the path.
    EXPECT_EQ(opened, testsupport::Root() + "/drives/c") << "an empty field opens on drive C:";
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_FOLDER)->GetWindowText(), "D:\\textdb") << "the drive path is stored";

    // A folder outside every drive is refused; the field keeps its folder,
    // and the dialog opens there.
    const std::string outside = testsupport::Root() + "/elsewhere";
    std::filesystem::create_directories(outside);
    EXPECT_EQ(browse(outside, opened), std::vector<std::string>{"\"" + outside +
                                                                "\" is outside every drive of the recorder. Choose a "
                                                                "place on one of its drives."});
    EXPECT_EQ(opened, m_strDbFolder);
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_FOLDER)->GetWindowText(), "D:\\textdb");

    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_CREATE), (std::vector<std::string>{"Database is successfully created."}));
    // A fresh object loads device 1 from what the page has stored, which gives the real name of
    // the new file.
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    const std::string file = p.DatabaseName();
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file lies directly below the chosen folder's path.
    EXPECT_EQ(file.rfind(m_strDbFolder + "/", 0), 0u);
    CRovennaExt r;
    EXPECT_EQ(r.GetUseDatabase(1), 1);

    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_TEST), (std::vector<std::string>{"Database is successfully connected."}));

    // Both questions answered No: no result message, the file as it was.
    const std::string before = ReadFile(file);
    const auto no = [](const std::string&) { return int(QMessageBox::No); };
    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_CREATE, no),
              (std::vector<std::string>{"A database already exist. Are you sure to create a database newly?"}));
    EXPECT_EQ(ReadFile(file), before);

    const auto yes = [](const std::string&) { return int(QMessageBox::Yes); };
    // The same click now yields two boxes, the question and then the result, in this order; the
    // driver gives Yes as the answer to each.
    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_CREATE, yes),
              (std::vector<std::string>{"A database already exist. Are you sure to create a database newly?",
                                        "Database is successfully created."}));

    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_COMPACT), (std::vector<std::string>{"Database is successfully compacted."}));
    EXPECT_TRUE(std::filesystem::exists(file));
    // Connecting once more shows that the compacted file can still be opened as a database.
    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_TEST), (std::vector<std::string>{"Database is successfully connected."}));
}

TEST_F(DatabaseSectionTest, CompactIsRefusedWhileTheCaptureProgramRuns)
{
    {
        CRovennaExt r;
        r.SetUseDatabase(1, 1);
        CPradonExt p;
        p.SetUseDatabase(1, 1, 1, m_strDbFolder.c_str(), nullptr, nullptr, nullptr);
    }
    auto page = OpenSection();
    // The database must exist before the capture program starts, so that the refusal comes from
    // the running program and not from a file that is not there.
    ASSERT_EQ(ClickAndAnswer(*page, IDC_DB_CREATE), (std::vector<std::string>{"Database is successfully created."}));
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    const std::string file = p.DatabaseName();
    const std::string before = ReadFile(file);

    InstallPembrik();
    QProcess pembrik;
    pembrik.start(QString::fromStdString(Folder() + "/pembrik"), {});
    // The first output is the sign that the program is up. Compacting earlier could find no
    // program running and go through.
    ASSERT_TRUE(pembrik.waitForReadyRead(10000));
    EXPECT_EQ(ClickAndAnswer(*page, IDC_DB_COMPACT), (std::vector<std::string>{"The database is using now!"}));
    EXPECT_EQ(ReadFile(file), before);
    // The program is asked to close and given time to end, so that the QProcess object does not
    // have to kill it when it is destroyed.
    win::SendMessageA(win::FindWindowA(nullptr, "Pembrik"), win::WM_CLOSE, 0, 0);
    pembrik.waitForFinished(10000);
}

TEST_F(DatabaseSectionTest, ValuesFollowTheDeviceChoiceAndTheServerFieldsAreKept)
{
    auto page = OpenSection();
    PickKind(*page, 2);
    // The values contain commas, quotes, semicolons and brackets, characters that often separate
    // or enclose fields. Each must come back unchanged, so nothing may be cut or escaped on the
    // way through the store.
    Control<CSkinEdit>(*page, IDC_DB_SERVER)->SetWindowText("db.example,5433");
    Control<CSkinEdit>(*page, IDC_DB_NAME)->SetWindowText("Till's \"texts\"; [1]");
    Control<CSkinEdit>(*page, IDC_DB_USER)->SetWindowText("capture");
    Control<CSkinEdit>(*page, IDC_DB_PASSWORD)->SetWindowText("s3cret;'x");
    // Device 2 chosen: device 1's values are stored first.
    CSkinCombo* devices = Control<CSkinCombo>(*page, IDC_DB_DEVICE);
    // The list counts from 0 and devices from 1, so entry 1 selects device 2. Nothing was stored
    // for that device, hence kind 0 below.
    devices->SetCurSel(1);
    page->OnCommand(IDC_DB_DEVICE, CBN_SELCHANGE);
    EXPECT_EQ(page->Controller().GetCurrentDevice(), 2);
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_DB_KIND)->GetCurSel(), 0);
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    EXPECT_EQ(p.GetDatabaseType(), 2);
    EXPECT_EQ(p.DatabaseServer(), "db.example,5433");
    EXPECT_EQ(p.DatabaseName(), "Till's \"texts\"; [1]");
    EXPECT_EQ(p.DatabaseUser(), "capture");
    EXPECT_EQ(p.DatabasePassword(), "s3cret;'x");

    // Going back to device 1 must fill the fields from the store again, since the switch to device
    // 2 has replaced what the page showed.
    devices->SetCurSel(0);
    page->OnCommand(IDC_DB_DEVICE, CBN_SELCHANGE);
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_DB_KIND)->GetCurSel(), 2);
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_NAME)->GetWindowText(), "Till's \"texts\"; [1]");
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_DB_PASSWORD)->GetWindowText(), "s3cret;'x");
}

TEST_F(DatabaseSectionTest, TestOnAnUnreachableServerShowsTheErrorBoxesWithoutThePassword)
{
    auto page = OpenSection();
    PickKind(*page, 3);
    // A path below the test's own root that is not created, so the outcome does not depend on any
    // host or network.
    const std::string socketFolder = testsupport::Root() + "/nosuchserver";
    Control<CSkinEdit>(*page, IDC_DB_SERVER)->SetWindowText(socketFolder.c_str());
    Control<CSkinEdit>(*page, IDC_DB_NAME)->SetWindowText("texts");
    Control<CSkinEdit>(*page, IDC_DB_USER)->SetWindowText("capture");
    Control<CSkinEdit>(*page, IDC_DB_PASSWORD)->SetWindowText("Hidden-Pass-77");
    const std::vector<std::string> texts = ClickAndAnswer(*page, IDC_DB_TEST);
    ASSERT_EQ(texts.size(), 2u);
    // Only the start of the first box is fixed; the text after the line break is the reported
    // error and may vary. The second box is the page's own message.
    EXPECT_EQ(texts[0].rfind("Error\n", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], "Error, connect to a database!!");
    // Both boxes are searched, because an error text may repeat the connection details it was
    // given.
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("Hidden-Pass-77"), std::string::npos) << text;
}

TEST_F(DatabaseSectionTest, TheTransactionToolStartsFromTheProgramFolder)
{
    const std::string marker = testsupport::Root() + "/tovrel-started";
    const std::string tool = Folder() + "/tovrel";
    {
        // The inner block closes the stream before the tool is started: the script is then fully
        // written, and Linux refuses to run a file that is still open for writing.
        std::ofstream out(tool);
        // The marker has an absolute path, so it appears in the same place whatever folder the
        // script runs in.
        out << "#!/bin/sh\necho \"$PWD\" > '" << marker << "'\n";
    }
    // A file made by a stream has no execute permission, and without it the script could not be
    // started.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    auto page = OpenSection();
    Click(Control<QWidget>(*page, IDC_DB_TOVREL));
    EXPECT_TRUE(harnixtest::WaitUntil([&] { return std::filesystem::exists(marker); }));
}

TEST_F(DatabaseSectionTest, AMissingTransactionToolIsNamed)
{
    auto page = OpenSection();
    CModalDriver driver;
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_DB_TOVREL));
    // Waiting for exactly one message, with ASSERT, makes the access to element 0 below valid.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1; }));
    // The message uses the name "Tovrel.exe", although the file looked for on disk is called
    // tovrel, as the test before this one shows.
    EXPECT_EQ(driver.MessageTexts()[0], "The program \"Tovrel.exe\" could not be started.");
}

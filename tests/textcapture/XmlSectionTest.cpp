// The text-capture page's XML section: the two XSL files, their Browse and
// Validate buttons, and switching the user tables off, clicked as a person
// does.

#include "TextCaptureTestSupport.h"

#include "TempRoot.h"

#include "DialogUnits.h"
#include "GridCtrl.h"
#include "PradonExt.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "UserTableDlg.h"
#include "UserTableModel.h"
#include "Vinchar.h"
#include "textdb/Ado.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>

#include <fstream>

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

// Control numbers of the XML section, as passed to Control<T>(). A number that matches no control
// makes the lookup fail the test.
enum {
    IDC_XML_FILE = 13108,
    IDC_XML_BROWSE = 13109,
    IDC_XML_VALIDATE = 13110,
    IDC_XML_DB_USE = 13112,
    IDC_XML_DB_FILE = 13113,
    IDC_XML_DB_BROWSE = 13114,
    IDC_XML_DB_VALIDATE = 13115,
    IDC_XML_TABLES = 13116,
    IDC_XML_TABLES_EDIT = 13117,
    IDC_XML_DEVICE = 13232,
};
// Section buttons indexed by section number. Entry 0 is only filler, so kRadios[6] is 13219, the
// XML section, and clicking another entry leaves it.
constexpr int kRadios[7] = {0, 13001, 13002, 13003, 13004, 13005, 13219};

// Devices 1 "Till" (XML) and 2 "Kiosk" (plain text), both mapped.
void MapDevices(const std::string& folder)
{
    // Device 1 is the only one given SetUseXML, which is what lets the first test expect a single
    // entry in the device list. Both map entries and the length 2 go to the same program folder
    // that the page under test runs with.
    CRovennaExt r;
    r.SetDeviceName(1, "Till");
    r.CheckFileExist(1, 1);
    r.SetUseXML(1, 1);
    r.SetDeviceName(2, "Kiosk");
    r.CheckFileExist(2, 1);
    r.SetMaxDeviceIndex(2);
    r.SetMapDeviceIndex(folder.c_str(), 1, 1);
    r.SetMapDeviceIndex(folder.c_str(), 2, 2);
    r.SetMapDeviceLength(folder.c_str(), 2);
}

// A file of drive D: ("D:\<name>"); its native path.
std::string WriteText(const std::string& name, const std::string& text)
{
    const std::string path = testsupport::Root() + "/drives/d/" + name;
    std::filesystem::create_directories(testsupport::Root() + "/drives/d");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the path is handed out.
    std::ofstream(path) << text;
    return path;
}

// Starts each test with two mapped devices and three XSL samples on drive D:, then drives the
// section through real clicks. Settings a test needs must be stored before OpenSection(), since
// the page shows them when it opens.
class XmlSectionTest : public CPageTest {
protected:
    void SetUp() override
    {
        // The base class goes first: it creates the program folder that Folder() returns, and
        // MapDevices() writes into it.
        CPageTest::SetUp();
        MapDevices(Folder());
        // Three cases for Validate: a stylesheet with the XSLT namespace, a start tag that is
        // never closed, and well-formed XML whose root is not a stylesheet.
        m_strValid = WriteText("valid.xsl", "<xsl:stylesheet version=\"1.0\" "
                                            "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
        m_strMalformed = WriteText("broken.xsl", "<xsl:stylesheet version=\"1.0\"");
        m_strNotXslt = WriteText("plain.xsl", "<root><item/></root>");
    }
    std::unique_ptr<CTextCapturePage> OpenSection()
    {
        auto page = OpenPage();
        Click(Control<QWidget>(*page, kRadios[6]));
        return page;
    }
    // Clicks a button that may open a message box and returns the texts the driver saw; the result
    // is empty if no box appeared. The driver must exist before the click, because a modal box
    // keeps Click() from returning until something answers it.
    static std::vector<std::string> ClickAndAnswer(CTextCapturePage& page, int id)
    {
        CModalDriver driver;
        bool done = false;
        // The zero timer runs the click from inside WaitUntil's event loop, so waiting has already
        // begun when a box opens. The flag is set only once Click() has returned, that is, after
        // the box has closed.
        QTimer::singleShot(0, &page, [&] {
            Click(Control<QWidget>(page, id));
            done = true;
        });
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return done && !QApplication::activeModalWidget(); }));
        return driver.MessageTexts();
    }
    static bool Ticked(CTextCapturePage& page, int id)
    {
        return Control<CSkinButton>(page, id)->GetCheck() == BST_CHECKED;
    }

    // Native paths of the samples, not the "D:\" form that the page stores after browsing.
    std::string m_strValid, m_strMalformed, m_strNotXslt;
};

} // namespace

TEST_F(XmlSectionTest, OffersXmlDevicesAndLoadsBothFiles)
{
    {
        // The block ends both objects before the page opens, so what the page shows comes from the
        // stored settings.
        CRovennaExt r;
        r.SetXmlParserFile(1, "/xsl/device.xsl");
        CPradonExt p;
        p.SetXmlParserFile(1, "/xsl/database.xsl");
    }
    auto page = OpenSection();
    CSkinCombo* devices = Control<CSkinCombo>(*page, IDC_XML_DEVICE);
    ASSERT_EQ(devices->GetCount(), 1);  // the plain-text device is not offered
    EXPECT_EQ(devices->GetLBText(0), "Till");
    EXPECT_EQ(page->Controller().GetCurrentDevice(), 1);
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_XML_FILE)->GetWindowText(), "/xsl/device.xsl");
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_XML_DB_FILE)->GetWindowText(), "/xsl/database.xsl");
    // Nothing ticked this box in the test: the stored database file alone does it. The user tables
    // box stays clear because no tables were defined.
    EXPECT_TRUE(Ticked(*page, IDC_XML_DB_USE));
    EXPECT_TRUE(Control<QWidget>(*page, IDC_XML_DB_BROWSE)->isEnabled());
    EXPECT_FALSE(Ticked(*page, IDC_XML_TABLES));
    Screenshot(*page, "section6");

    // Unticked: the database file is stored empty when the section is left.
    Click(Control<QWidget>(*page, IDC_XML_DB_USE));
    // The buttons follow the tick at once, while the stored setting is checked only after the
    // click on another section.
    EXPECT_FALSE(Control<QWidget>(*page, IDC_XML_DB_BROWSE)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(*page, IDC_XML_DB_VALIDATE)->isEnabled());
    Click(Control<QWidget>(*page, kRadios[1]));
    CPradonExt p;
    EXPECT_EQ(p.GetUseXmlParser(1), 0);
    CRovennaExt r;
    char path[260] = {};
    r.GetXmlParserFile(1, path, sizeof(path));
    // Switching off the database file must leave the device's own XSL file alone.
    EXPECT_STREQ(path, "/xsl/device.xsl");
}

TEST_F(XmlSectionTest, BrowseAndValidateBothFiles)
{
    auto page = OpenSection();
    // No database file is stored, so the box starts clear and this click ticks it, which enables
    // the second Browse and Validate pair.
    Click(Control<QWidget>(*page, IDC_XML_DB_USE));
    // Nothing to validate: no message.
    EXPECT_TRUE(ClickAndAnswer(*page, IDC_XML_VALIDATE).empty());
    const std::pair<int, int> fields[] = {{IDC_XML_BROWSE, IDC_XML_FILE}, {IDC_XML_DB_BROWSE, IDC_XML_DB_FILE}};
    for (const auto& [browse, field] : fields) {
        CModalDriver driver;
        const std::string chosen = m_strValid;
        driver.Then<QFileDialog>([chosen](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), testsupport::Root() + "/drives/c")
                << "an empty field opens on drive C:";
            EXPECT_EQ(dialog->windowTitle(), "Select File");
            EXPECT_EQ(dialog->nameFilters(), (QStringList{"XSL File (*.xsl)", "All files (*)"}));
            dialog->selectFile(QString::fromStdString(chosen));
            // Queued, so this step returns to the driver before the dialog closes.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        harnixtest::QueueClick(Control<QWidget>(*page, browse));
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        // The dialog was given the native path <root>/drives/d/valid.xsl; the field must show it
        // translated back to its drive letter.
        EXPECT_EQ(Control<CSkinEdit>(*page, field)->GetWindowText(), "D:\\valid.xsl") << "stored in Windows form";
    }
    // Expected messages are fetched by number from the text table, so the test doesn't repeat
    // their wording.
    const std::string valid = Vinchar_GetText(753, VINCHAR_SET_MAIN);
    const std::string invalid = Vinchar_GetText(754, VINCHAR_SET_MAIN);
    EXPECT_EQ(ClickAndAnswer(*page, IDC_XML_VALIDATE), (std::vector<std::string>{valid}));
    EXPECT_EQ(ClickAndAnswer(*page, IDC_XML_DB_VALIDATE), (std::vector<std::string>{valid}));
    // The second sample is well-formed XML, so being parseable is not enough to pass. These native
    // paths are typed straight into the fields, without the file dialog.
    for (const std::string& bad : {m_strMalformed, m_strNotXslt}) {
        Control<CSkinEdit>(*page, IDC_XML_FILE)->SetWindowText(bad.c_str());
        Control<CSkinEdit>(*page, IDC_XML_DB_FILE)->SetWindowText(bad.c_str());
        EXPECT_EQ(ClickAndAnswer(*page, IDC_XML_VALIDATE), (std::vector<std::string>{invalid})) << bad;
        EXPECT_EQ(ClickAndAnswer(*page, IDC_XML_DB_VALIDATE), (std::vector<std::string>{invalid})) << bad;
    }
}

// Creates a real table, clears the tick, leaves the section, and then looks in both the settings
// and the database file to see that the table is gone.
TEST_F(XmlSectionTest, UntickingUserTablesDropsThemWhenTheSectionIsLeft)
{
    const std::string folder = testsupport::Root() + "/textdb";
    std::filesystem::create_directories(folder);
    std::vector<_tagUSERTABLEINFO> roots(1);
    // The bracket and the quote are characters that delimit names in SQL, so the name only works
    // if it is escaped both when the table is created and when it is dropped.
    roots[0].strName = "Sales]\"x";
    roots[0].nSubCount = 1;
    roots[0].subs.resize(1);
    roots[0].subs[0].strName = "Amount";
    roots[0].subs[0].nLength = 20;
    std::string file;
    {
        CPradonExt p;
        p.SetUseDatabase(1, 1, 1, folder.c_str(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(p.LoadData(1));
        p.CreateDatabase(1, 1, "replace?");
        ASSERT_TRUE(p.LoadData(1));
        file = p.DatabaseName();
        // The callback answers yes to whatever it is asked. The next check proves the table can be
        // opened beforehand, so its absence later really comes from unticking.
        ASSERT_EQ(textcapture::SaveUserTables(p, 1, roots, {[](const std::string&) { return true; }}),
                  textcapture::kTextTablesCreated);
        ASSERT_EQ(textcapture::TestUserTables(p, 1), textcapture::kTextTablesOpen);
    }
    auto page = OpenSection();
    EXPECT_TRUE(Ticked(*page, IDC_XML_TABLES));
    Click(Control<QWidget>(*page, IDC_XML_TABLES));
    Click(Control<QWidget>(*page, kRadios[3]));
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    EXPECT_EQ(p.GetUseUserTable(1), 0);
    textdb::CAdoConnection conn;
    // The quotes keep the whole path as one value of the connection string. Connecting must
    // succeed first, so that the failed Open below points to the missing table and not to an
    // unreachable file.
    ASSERT_TRUE(conn.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file + "\"").c_str()));
    textdb::CAdoRecordset rs;
    EXPECT_FALSE(rs.Open(&conn, "Sales]\"x", 2, 3, -1));
    conn.Close();
}

// The stored folder is never created, so the tables can't be dropped. Leaving the section must
// report that once and still clear the definition.
TEST_F(XmlSectionTest, UnreachableDatabaseStillClearsTheDefinition)
{
    std::vector<_tagUSERTABLEINFO> roots(1);
    roots[0].strName = "Note";
    roots[0].nLength = 30;
    {
        CPradonExt p;
        p.SetUseDatabase(1, 1, 1, (testsupport::Root() + "/gone").c_str(), nullptr, nullptr, nullptr);
        ASSERT_EQ(p.SetUserTableElements(1, roots.data(), 1), 1);
    }
    auto page = OpenSection();
    ASSERT_TRUE(Ticked(*page, IDC_XML_TABLES));
    Click(Control<QWidget>(*page, IDC_XML_TABLES));
    CModalDriver driver;
    // Queued because leaving the section opens an error box, and the wait below has to be running
    // while the driver answers it.
    harnixtest::QueueClick(Control<QWidget>(*page, kRadios[1]));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1 && !QApplication::activeModalWidget(); }));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that ignores the rest of the message.
    EXPECT_EQ(driver.MessageTexts()[0].rfind("Error\n", 0), 0u);
    CPradonExt p;
    EXPECT_EQ(p.GetUseUserTable(1), 0);
}

namespace {

// Picks a value in a grid's drop-down cell as a person does: opens the
// cell's editor and activates the entry.
void PickInList(CGridCtrl* grid, int row, int column, const QString& value)
{
    // An ASSERT in this helper returns from the helper only; the calling test goes on, with the
    // failure recorded.
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    auto* combo = grid->viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    const int at = combo->findText(value);
    ASSERT_GE(at, 0);
    combo->setCurrentIndex(at);
    // Setting the index from code doesn't emit activated(), which Qt sends only for a user's
    // choice, so it is emitted by hand.
    emit combo->activated(at);
}

} // namespace

TEST_F(XmlSectionTest, TheUserTableEditorDefinesCreatesAndTestsTables)
{
    const std::string folder = testsupport::Root() + "/textdb";
    std::filesystem::create_directories(folder);
    {
        CPradonExt p;
        p.SetUseDatabase(1, 1, 1, folder.c_str(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(p.LoadData(1));
        p.CreateDatabase(1, 1, "replace?");
    }
    auto page = OpenSection();
    EXPECT_FALSE(Control<QWidget>(*page, IDC_XML_TABLES_EDIT)->isEnabled());
    Click(Control<QWidget>(*page, IDC_XML_TABLES));
    ASSERT_TRUE(Control<QWidget>(*page, IDC_XML_TABLES_EDIT)->isEnabled());

    {
        // The button opens the editor for the device chosen.
        CModalDriver driver;
        // Holds the editor's row count, or -1 without a grid. One row is expected, the empty root
        // of a device that has no tables yet.
        int device = -1;
        driver.Then<CUserTableDlg>([&](QWidget* w) {
            auto* dlg = static_cast<CUserTableDlg*>(w);
            device = dlg->Grid() ? dlg->Grid()->rowCount() : -1;
            QMetaObject::invokeMethod(dlg->Controls().Find(13233), "click", Qt::QueuedConnection);
        });
        harnixtest::QueueClick(Control<QWidget>(*page, IDC_XML_TABLES_EDIT));
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(device, 1);
    }

    // A second editor, shown without a modal loop so the test can work its grid directly. The
    // device and libraries are set before OnInitDialog(). It points into the page's libraries, and
    // being declared after the page it is destroyed first.
    CUserTableDlg editor;
    editor.SetDevice(1);
    editor.SetLibraries(&page->Pradon(), &page->Rovenna());
    editor.OnInitDialog();
    editor.show();
    CGridCtrl* grid = editor.Grid();
    ASSERT_NE(grid, nullptr);
    // The template's geometry in the dialog units of its 10-point font, as
    // the client area inside a one-pixel border.
    const CDialogUnits units(CDialogUnits::TemplateFont(10));
    // Two pixels are added for the border, one on each side; the grid below is shifted by one for
    // the same reason.
    EXPECT_EQ(editor.size(), units.MapSize(305, 208) + QSize(2, 2));
    EXPECT_EQ(grid->geometry(), units.Map(7, 7, 219, 194).translated(1, 1));
    // A dialog unit is a quarter of the base width and an eighth of the base height. With a base
    // of 8 by 16, for example, both 7s give 14 pixels, and the border makes it 15.
    EXPECT_EQ(grid->geometry().topLeft(), QPoint(1 + 7 * units.BaseX() / 4, 1 + 7 * units.BaseY() / 8));
    // The dialog's own font, not a skinned dialog's bold one.
    EXPECT_EQ(editor.font(), CDialogUnits::TemplateFont(10));
    EXPECT_FALSE(editor.font().bold());
    EXPECT_TRUE(grid->horizontalHeader()->font().italic());
    EXPECT_EQ(grid->horizontalHeader()->font().pointSizeF(), CDialogUnits::TemplateFont(10).pointSizeF());
    {
        // A border all round.
        const QImage shot = editor.grab().toImage();
        // The mask drops the alpha byte, so 0 means black. The points lie on the top left corner,
        // the right edge and the bottom edge.
        for (QPoint at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() / 2), QPoint(shot.width() / 2, shot.height() - 1)})
            EXPECT_EQ(shot.pixel(at) & 0xFFFFFFu, 0u) << at.x() << "," << at.y();
        EXPECT_NE(shot.pixel(1, shot.height() - 2) & 0xFFFFFFu, 0u) << "inside the border";
    }
    EXPECT_EQ(static_cast<CSkinButton*>(editor.Controls().Find(13237))->GetWindowText(),
              Vinchar_GetText(529, VINCHAR_SET_MAIN));
    for (int id = 13233; id <= 13237; ++id) {
        QWidget* button = editor.Controls().Find(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(editor.rect().contains(button->geometry())) << id << " lies inside the dialog";
        EXPECT_FALSE(button->geometry().intersects(grid->geometry()))
            << id << " beside the grid: " << button->geometry().x() << "," << button->geometry().y() << " "
            << button->geometry().width() << "x" << button->geometry().height() << " grid right "
            << grid->geometry().right() << " dialog " << editor.width() << "x" << editor.height();
    }
    harnixtest::SaveScreenshot(editor, "popup-user-tables.png");
    // A device without user tables: one empty text root.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->CellText(0, 0), "ROOT");
    // No choices in the first row's type cell: a SUB needs a root above it, so this row stays
    // ROOT.
    EXPECT_TRUE(grid->ListOptions(0, 0).isEmpty());
    EXPECT_EQ(grid->CellText(0, 3), "TEXT");
    EXPECT_TRUE(grid->IsReadOnly(0, 2));
    EXPECT_TRUE(grid->IsReadOnly(0, 3));
    EXPECT_FALSE(grid->IsReadOnly(0, 1));
    CModalDriver driver;
    // For buttons that answer with a message. The click is only queued, so the count taken after
    // it is still the old one, and the wait ends when one more message has come and closed.
    auto click = [&](int id) {
        harnixtest::QueueClick(editor.Controls().Find(id));
        const std::size_t before = driver.Messages().size();
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() > before && !QApplication::activeModalWidget(); }));
    };
    // The last row must be complete before a row is added.
    click(13234);
    grid->SetCellText(0, 1, "Sales]\"x");
    click(13234);
    // With name and length filled in, the row is complete, so the next click adds a row without a
    // message and uses plain Click().
    grid->SetCellText(0, 4, "10");
    Click(editor.Controls().Find(13234));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->ListOptions(1, 0), (QStringList{"ROOT", "SUB"}));
    // SUB after a text root makes the root a table.
    PickInList(grid, 1, 0, "SUB");
    EXPECT_EQ(grid->CellText(1, 0), "SUB");
    // The root's length "10" is cleared and locked, since the length now belongs to the sub row.
    // In the sub row the root name is locked and the sub name is open.
    EXPECT_EQ(grid->CellText(0, 3), "TABLE");
    EXPECT_EQ(grid->CellText(0, 4), "");
    EXPECT_TRUE(grid->IsReadOnly(0, 4));
    EXPECT_TRUE(grid->IsReadOnly(1, 1));
    EXPECT_FALSE(grid->IsReadOnly(1, 2));
    click(13236);  // the sub row has no name yet
    grid->SetCellText(1, 2, "Amount");
    grid->SetCellText(1, 4, "12");
    Screenshot(editor, "usertables");
    click(13236);
    click(13237);
    // One message for each call of click(), in order: two refused additions, one refused save,
    // then the answers to the completed save and to the test button.
    EXPECT_EQ(driver.MessageTexts(),
              (std::vector<std::string>{"The Root_Element Field is Empty!!", "The Element_Len Field is Empty!!",
                                        "The Sub_Element Field is Empty!!", Vinchar_GetText(745, VINCHAR_SET_MAIN),
                                        Vinchar_GetText(743, VINCHAR_SET_MAIN)}));
    CPradonExt p;
    ASSERT_TRUE(p.LoadData(1));
    // Two grid rows count as one element, because the SUB row belongs to its root. The name comes
    // back with its bracket and quote unchanged.
    EXPECT_EQ(p.GetUserTableElementsCount(1), 1);
    EXPECT_EQ(p.UserTableNames(1), (std::vector<std::string>{"Sales]\"x"}));
}

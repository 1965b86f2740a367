// The PTZ setup popup over a fake tty tree and the PTZ protocol library's
// own file: the port, rate and line lists and what Save keeps, the numbered
// settings per protocol, the camera flag kept by the library, the test
// tool's command line, and the tour dialog (keypad, rows, messages, file).

#include "DevicesTestSupport.h"
#include "Orvik.h"
#include "PtzSetupDlg.h"
#include "PtzTourDlg.h"
#include "SettingUtility.h"
#include "SkinButton.h"

#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

using namespace devicestest;
namespace fs = std::filesystem;

namespace {

// COM ports as the kernel lists them: ttyS<n> is COM<n + 1>.
tagSERIALPORTSOURCE FakePorts(std::initializer_list<int> comNumbers)
{
    // The tree lives under the test's root and mirrors the two places a port shows up: an entry
    // under class/tty, and a device folder that the entry's "device" link points to.
    const fs::path base = testsupport::Root() + "/sys";
    for (int com : comNumbers) {
        // The list takes COM numbers, so the name is one lower: FakePorts({3}) makes ttyS2.
        const fs::path tty = base / "class/tty" / ("ttyS" + std::to_string(com - 1));
        const fs::path device = base / "devices/platform/serial8250" / std::to_string(com);
        fs::create_directories(tty);
        fs::create_directories(device);
        fs::create_directory_symlink(device, tty / "device");
        std::ofstream(tty / "type") << "4\n";
    }
    // With an empty list the loop makes no folder at all. This line still leaves an existing,
    // empty class folder, which differs from the missing folder that the failed-list test uses.
    fs::create_directories(base / "class/tty");
    tagSERIALPORTSOURCE source;
    source.strClassFolder = (base / "class/tty").string();
    source.strDeviceFolder = "/dev";
    return source;
}

// A valid stored record that the tests then bend. nPort counts from zero, so 2 means COM3, while
// nSpeed and nDataBit hold the plain values and not list indexes. The braces zero the other
// fields.
tagPTZSETUP Record()
{
    tagPTZSETUP r{};
    r.nUse = 1;
    r.nId = 3;
    r.nNo = 0;
    r.nPort = 2;
    r.nSpeed = 9600;
    r.nDataBit = 8;
    r.cParity = 'n';
    r.nStopBit = 1;
    std::strcpy(r.szName, "Mernot RS485");
    return r;
}

// Runs the setup dialog against three made-up ports and the library's file. Both the port source
// and the library folder are process-wide settings, so they are set again for each test.
class PtzSetup : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        Orvik_SetFolder(nullptr);  // this test's data root
        // COM2 is left out on purpose. The gap makes list index and port number differ (COM3 sits
        // at index 1), so a mix-up of the two shows, and it gives the tests a stored port that is
        // not listed.
        CPtzSetupDlg::SetSerialPortSource(FakePorts({1, 3, 4}));
    }
    void TearDown() override
    {
        // The source is static and would otherwise outlive the test and feed its fake ports to the
        // next dialog.
        CPtzSetupDlg::SetSerialPortSource(std::nullopt);
        PopupTest::TearDown();
    }
    // The dialog gets the address of the caller's record, so what Save keeps can be read from that
    // record after this returns. The result is the dialog's own end code, such as IDOK after Save.
    int RunSetup(tagPTZSETUP& record, std::function<void(CPtzSetupDlg&)> step, int type = 0, int camera = 0)
    {
        CPtzSetupDlg dialog;
        dialog.SetCamera(&record, type, camera);
        return Run<CPtzSetupDlg>(dialog, std::move(step));
    }
    // Gives the selected index, or -1 when the stored value matches no list entry.
    static int Sel(CPtzSetupDlg& d, int id) { return d.GetCombo(id)->GetCurSel(); }
};

} // namespace

TEST_F(PtzSetup, PortsRatesAndLinesShownAndSaved)
{
    // Each row gives the stored values, the list indexes they should select, and the values
    // expected after Save. An index of -1 marks a value the list does not offer; Save must then
    // keep the stored one. Row two: port 1 is COM2, absent from 1, 3, 4, so nothing is selected
    // and 1 is saved again. Parity is matched without regard to case, so 'E' selects index 1 and
    // comes back as 'e'.
    const struct {
        const char* name;
        int port, speed, dataBits;
        char parity;
        int portSel, speedSel, dataSel, paritySel;
        int savedPort, savedSpeed, savedData;
        char savedParity;
    } cases[] = {
        {"COM3 listed", 2, 9600, 8, 'n', 1, 2, 1, 0, 2, 9600, 8, 'n'},
        {"COM2 not listed is kept", 1, 19200, 7, 'o', -1, 3, 0, 2, 1, 19200, 7, 'o'},
        {"38400 is kept", 0, 38400, 8, 'E', 0, -1, 1, 1, 0, 38400, 8, 'e'},
        {"six data bits are kept", 3, 2400, 6, 'x', 2, 0, -1, -1, 3, 2400, 6, 'x'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagPTZSETUP record = Record();
        record.nPort = c.port;
        record.nSpeed = c.speed;
        record.nDataBit = c.dataBits;
        record.cParity = c.parity;
        const int result = RunSetup(record, [&c](CPtzSetupDlg& d) {
            CSkinCombo* port = d.GetCombo(CPtzSetupDlg::kPort);
            // A failed ASSERT returns from this lambda only, not from the test, so the Save click
            // below is then skipped.
            ASSERT_EQ(port->GetCount(), 3);
            EXPECT_EQ(port->GetLBText(1), "3");
            // The entry's data is the COM number itself, counted from one, whereas the record's
            // nPort counts from zero.
            EXPECT_EQ(static_cast<int>(port->GetItemData(2)), 4);
            EXPECT_EQ(Sel(d, CPtzSetupDlg::kPort), c.portSel);
            EXPECT_EQ(Sel(d, CPtzSetupDlg::kBaud), c.speedSel);
            EXPECT_EQ(Sel(d, CPtzSetupDlg::kDataBits), c.dataSel);
            EXPECT_EQ(Sel(d, CPtzSetupDlg::kParity), c.paritySel);
            Click(&d, CPtzSetupDlg::kSave);
        });
        EXPECT_EQ(result, win::IDOK);
        EXPECT_EQ(record.nPort, c.savedPort);
        EXPECT_EQ(record.nSpeed, c.savedSpeed);
        EXPECT_EQ(record.nDataBit, c.savedData);
        EXPECT_EQ(record.cParity, c.savedParity);
        // The protocol was not touched, so its name must come through Save as it was.
        EXPECT_EQ(std::string(record.szName), "Mernot RS485");
    }
}

TEST_F(PtzSetup, AFailedPortListLeavesThePortList_Empty)
{
    // Replaces the source set in SetUp with one whose class folder does not exist, so that listing
    // fails instead of finding no ports.
    tagSERIALPORTSOURCE missing;
    missing.strClassFolder = testsupport::Root() + "/no-such-sys";
    CPtzSetupDlg::SetSerialPortSource(missing);
    tagPTZSETUP record = Record();
    RunSetup(record, [this](CPtzSetupDlg& d) {
        EXPECT_EQ(d.GetCombo(CPtzSetupDlg::kPort)->GetCount(), 0);
        // With no port to pass on, the button answers with a message and the dialog stays open for
        // the Save below.
        Click(&d, CPtzSetupDlg::kTest);
        EXPECT_EQ(Messages().size(), 1u) << "the test tool needs a port";
        Click(&d, CPtzSetupDlg::kSave);
    });
    // Nothing could be selected in the empty list, so Save falls back on the stored port and does
    // not overwrite it with "none".
    EXPECT_EQ(record.nPort, 2);
}

TEST_F(PtzSetup, TheTestToolGetsItsArgumentsApartFromAFolderWithABlank)
{
    // The blank in "Program Files" is the point: a command line joined into one string would split
    // there, while a separate program path and argument list survive it.
    const std::string folder = testsupport::Root() + "/Program Files/Ostrel";
    fs::create_directories(folder);
    fs::copy_file(OSTREL_FAKE_COMPANION, folder + "/quintrel");
    SetModulePathForTesting((folder + "/harnix").c_str());
    tagPTZSETUP record = Record();
    record.nPort = 2;  // COM3
    RunSetup(record, [](CPtzSetupDlg& d) {
        // Built from the record: /r is nId, /n is nNo, and /c joins port, speed, parity, data bits
        // and stop bits. Port 2 is passed as COM number 3, and parity comes before the data bits.
        EXPECT_EQ(d.TestArguments(), (std::vector<std::string>{"/r3", "/n0", "/c3,9600,n,8,1"}));
        Click(&d, CPtzSetupDlg::kTest);
        Click(&d, CPtzSetupDlg::kClose);
    });
    // The module path is a global override. It is dropped once the dialog has closed, by which
    // time the tool has been launched.
    SetModulePathForTesting(nullptr);
    // The tool is a process of its own and records its start in its own time, so the check has to
    // wait for it.
    ASSERT_TRUE(harnixtest::WaitUntil([] { return harnixtest::StartsOf("quintrel").size() == 1; }));
    EXPECT_EQ(harnixtest::StartsOf("quintrel")[0], (std::vector<std::string>{"/r3", "/n0", "/c3,9600,n,8,1"}));
    // Each start leaves a file in started-in. The wait above saw exactly one start, so taking the
    // last entry of the loop is unambiguous.
    fs::path in;
    for (const auto& e : fs::directory_iterator(testsupport::Root() + "/started-in"))
        in = e.path();
    std::ifstream file(in);
    std::string cwd;
    // The first line of that file is the folder the tool was running in.
    std::getline(file, cwd);
    EXPECT_EQ(fs::path(cwd), fs::path(folder)) << "started in the program's folder";
}

TEST_F(PtzSetup, DataBitsNotOfferedRefuseTheTestTool)
{
    tagPTZSETUP record = Record();
    // Six data bits have no list entry, so the combo shows no selection. Save would keep the 6,
    // but the test tool needs an offered value.
    record.nDataBit = 6;
    RunSetup(record, [this](CPtzSetupDlg& d) {
        Click(&d, CPtzSetupDlg::kTest);
        ASSERT_EQ(Messages().size(), 1u);
        // Compared through the text table, so the test follows the table's wording.
        EXPECT_EQ(Messages()[0], Vinchar_GetText(567, 1));
        Click(&d, CPtzSetupDlg::kClose);
    });
    // The refusal has to come before the launch, not merely alongside it.
    EXPECT_TRUE(harnixtest::StartsOf("quintrel").empty());
}

TEST_F(PtzSetup, ACameraThatIsNotABoardInputHasNoLineSettings)
{
    tagPTZSETUP record = Record();
    // Differs from the 9600 in Record(), so a Save that fell back on a default would show.
    record.nSpeed = 4800;
    // The type argument at the end of this call is 2, where the other tests pass 0. That value
    // alone switches the line settings and the test tool off; the protocol stays selectable.
    RunSetup(
        record,
        [](CPtzSetupDlg& d) {
            for (int id : {CPtzSetupDlg::kPort, CPtzSetupDlg::kBaud, CPtzSetupDlg::kDataBits, CPtzSetupDlg::kParity,
                           CPtzSetupDlg::kStopBits, CPtzSetupDlg::kTest})
                EXPECT_FALSE(Enabled(&d, id)) << id;
            EXPECT_TRUE(Enabled(&d, CPtzSetupDlg::kProtocol));
            Click(&d, CPtzSetupDlg::kSave);
        },
        2);
    EXPECT_EQ(record.nSpeed, 4800) << "stored while disabled, unchanged";
}

TEST_F(PtzSetup, NumberedSettingsFollowTheProtocolAndReachTheLibrary)
{
    tagPTZSETUP record = Record();  // protocol 3: 3, 2 and 2 values
    RunSetup(record, [](CPtzSetupDlg& d) {
        // 9821 to 9823 are the numbered setting combos. Their entry counts come from the selected
        // protocol.
        EXPECT_EQ(d.GetCombo(9821)->GetCount(), 3);
        EXPECT_EQ(d.GetCombo(9823)->GetCount(), 2);
        EXPECT_EQ(Sel(d, 9821), 0);
        // Changing the protocol must refill the combos: the first grows from 3 to 4 entries, and
        // the second is emptied and disabled because protocol 0 has no such setting.
        Pick(d, CPtzSetupDlg::kProtocol, 0);  // 4 values, then none, none
        EXPECT_EQ(d.GetCombo(9821)->GetCount(), 4);
        EXPECT_FALSE(Enabled(&d, 9822));
        EXPECT_EQ(d.GetCombo(9822)->GetCount(), 0);
        // Index 2 is the third entry and is stored as value 3, as values count from one.
        Pick(d, 9821, 2);
        Click(&d, CPtzSetupDlg::kSave);
    });
    EXPECT_EQ(record.nId, 0);
    EXPECT_EQ(std::string(record.szName), "Generic ASCII");
    // The numbered settings go to the library under protocol and item, not into the record. The
    // next check confirms that the value also reached the library's file.
    EXPECT_EQ(Orvik_GetItemValue(0, 0), 3);
    EXPECT_NE(testsupport::ReadFile("Orvik.ini").find("Item0=3"), std::string::npos);
}

TEST_F(PtzSetup, TheTourFlagIsTheLibrarysAndSurvivesClose)
{
    // Set for camera 5 in the library before the dialog opens, so a checked box can have come from
    // there alone; the record is not involved.
    Orvik_SetCameraOption(5, 1);
    tagPTZSETUP record = Record();
    const tagPTZSETUP before = record;
    RunSetup(
        record,
        [](CPtzSetupDlg& d) {
            EXPECT_EQ(d.GetButton(CPtzSetupDlg::kTourFlag)->GetCheck(), BST_CHECKED);
            EXPECT_TRUE(Enabled(&d, CPtzSetupDlg::kTour));
            // The click reaches the library at once, without Save, and also switches the tour
            // button.
            Click(&d, CPtzSetupDlg::kTourFlag);
            EXPECT_FALSE(Enabled(&d, CPtzSetupDlg::kTour));
            Click(&d, CPtzSetupDlg::kClose);
        },
        0, 5);
    // Compares the records byte by byte, so a change in any field would show, including ones the
    // dialog does not display.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0) << "Close stores nothing";
    EXPECT_EQ(Orvik_GetCameraOption(5), 0);
    // A second dialog for the same camera reads the cleared flag back, so the tour button starts
    // disabled.
    RunSetup(
        record,
        [](CPtzSetupDlg& d) {
            EXPECT_FALSE(Enabled(&d, CPtzSetupDlg::kTour));
            Click(&d, CPtzSetupDlg::kClose);
        },
        0, 5);
}

TEST_F(PtzSetup, ALongProtocolNameIsCut)
{
    // The catalogue's names are short; a name picked from a longer list
    // entry is cut to 49 characters.
    tagPTZSETUP record = Record();
    RunSetup(record, [](CPtzSetupDlg& d) {
        CSkinCombo* protocol = d.GetCombo(CPtzSetupDlg::kProtocol);
        // Inserted at index 0 and then selected, so that Save takes this 60-character name from
        // the list entry.
        protocol->InsertString(0, std::string(60, 'p').c_str());
        protocol->SetCurSel(0);
        Click(&d, CPtzSetupDlg::kSave);
    });
    // Reading szName as a string stops at its terminator, so a length of 49 also shows that the
    // cut name is properly ended.
    EXPECT_EQ(std::string(record.szName), std::string(49, 'p'));
}

TEST(OrvikLibrary, CatalogueAndPresets)
{
    Orvik_SetFolder(nullptr);
    char name[256];
    int count = 0;
    // Counts names until the first index that is refused, which relies on the catalogue having no
    // gaps. After the loop, count is the number of protocols.
    while (Orvik_GetProtocolName(count, name, 255))
        ++count;
    // At least 15 entries means that index 14, used next, exists.
    EXPECT_GE(count, 15);
    EXPECT_TRUE(Orvik_GetProtocolName(14, name, 255));
    EXPECT_EQ(Orvik_HasPresets(14), 0) << "its presets are known by its index";
    EXPECT_NE(Orvik_HasPresets(1), 0);
    // An index beyond the catalogue answers 0, the same as a protocol without presets.
    EXPECT_EQ(Orvik_HasPresets(99), 0);
    char small[5];
    // The size includes the terminator: five bytes hold "Gene" and the zero. A cut name still
    // counts as success.
    EXPECT_TRUE(Orvik_GetProtocolName(0, small, sizeof(small)));
    EXPECT_STREQ(small, "Gene");
    EXPECT_EQ(Orvik_GetItemCount(0, 9), 0);
    // The value is the second argument and the item the third. Values run from 1 to 4 here, so 5
    // is refused and 4 is accepted and read back.
    EXPECT_EQ(Orvik_SetItemValue(0, 5, 0), 0) << "protocol 0 has four values";
    EXPECT_EQ(Orvik_SetItemValue(0, 4, 0), 1);
    EXPECT_EQ(Orvik_GetItemValue(0, 0), 4);
    // Camera numbers have an upper bound; 32 is refused with 0.
    EXPECT_EQ(Orvik_SetCameraOption(32, 1), 0);
    // Its folder is the one given, never the current folder.
    const std::string other = testsupport::Root() + "/orvik";
    fs::create_directories(other);
    Orvik_SetFolder(other.c_str());
    // The new folder has no file yet, so the item reads as its default of 1 and not as the 4 set
    // before. Values must not be carried over when the folder changes.
    EXPECT_EQ(Orvik_GetItemValue(0, 0), 1);
    Orvik_SetCameraOption(2, 1);
    // Setting an option writes the file straight away; no separate save call is needed.
    EXPECT_TRUE(fs::exists(other + "/Orvik.ini"));
    Orvik_SetFolder(nullptr);
    // Back in the first folder the 4 is found again, so the detour neither lost nor overwrote it.
    EXPECT_EQ(Orvik_GetItemValue(0, 0), 4);
}

// ---- The tour ------------------------------------------------------------------------

namespace {

// Drives the tour dialog with real mouse clicks and reads the result from the settings file.
// Cameras count from zero for the dialog and from one in the file's section names, so RunTour(0,
// ...) goes with Section(1).
class PtzTour : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        theApp.m_strSettingsPath = "C:\\WINDOWS\\CressikCam.dat";
    }
    int RunTour(int camera, std::function<void(CPtzTourDlg&)> step)
    {
        CPtzTourDlg dialog;
        dialog.SetCamera(camera);
        // DoModal blocks, so the step is queued first and runs inside the dialog's own event loop.
        // It waits for the window to be exposed, as clicks need a shown window.
        QTimer::singleShot(0, &dialog, [&dialog, step] {
            (void)QTest::qWaitForWindowExposed(&dialog);
            step(dialog);
        });
        // Ends the dialog with -1 after 30 seconds, so a step that stops early at a failed ASSERT
        // cannot hang the run. The dialog is the timer's context, so the timer dies with it.
        QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(-1); });
        return dialog.DoModal();
    }
    static void Press(CPtzTourDlg& d, int id)
    {
        auto* b = qobject_cast<QPushButton*>(d.GetControl(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void Keys(CPtzTourDlg& d, const std::string& digits)
    {
        // The keys 1 to 9 have consecutive ids, so '7' is kFirstDigit + 6. The 0 key lies outside
        // that run and is named by its own id.
        for (char c : digits)
            Press(d, c == '0' ? 1012 : CPtzTourDlg::kFirstDigit + (c - '1'));
    }
    // Focus through the window system, as a click gives it.
    static void FocusEdit(CPtzTourDlg& d, QLineEdit* edit)
    {
        // An edit has focus only within the active window, so the window is activated and waited
        // for before the click.
        d.activateWindow();
        (void)QTest::qWaitForWindowActive(&d);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus());
    }
    static void ClickRow(CPtzTourDlg& d, int row)
    {
        QTreeWidget* list = d.GetList();
        // The rectangle is in viewport coordinates, hence the click on the viewport and not on the
        // list. The row must exist, as its item is used unchecked.
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    static std::string Section(int camera)
    {
        const std::string file = ReadSettings();
        // The closing bracket belongs to the search text; without it, camera 1 would also match
        // [Camera10].
        const std::string head = "[Camera" + std::to_string(camera) + "]";
        const std::size_t at = file.find(head);
        if (at == std::string::npos)
            return {};
        // The section ends before the next line that starts with a bracket. Adding 2 keeps that
        // last line break, so the result ends in \r\n whether or not another section follows.
        const std::size_t end = file.find("\r\n[", at + 1);
        return file.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    }
};

} // namespace

TEST(PtzTourModel, KeypadAndStepTexts)
{
    // A digit is appended while there is room. A digit typed into a full text empties it and is
    // itself dropped: "123" and 4 with limit 3 give "". A text that is zero is replaced, so "0"
    // and 5 give "5" and "00" and 7 give "7".
    const struct {
        const char* before;
        int digit, limit;
        const char* after;
    } keys[] = {{"", 1, 3, "1"}, {"1", 2, 3, "12"}, {"12", 3, 3, "123"}, {"123", 4, 3, ""}, {"", 0, 3, "0"},
                {"0", 5, 3, "5"}, {"123", 4, 4, "1234"}, {"1234", 5, 4, ""}, {"00", 7, 3, "7"}};
    for (const auto& k : keys)
        EXPECT_EQ(ptztour::KeypadDigit(k.before, k.digit, k.limit), k.after) << k.before << " + " << k.digit;
    EXPECT_EQ(ptztour::ParseStep(""), (tagTOURSTEP{0, 0}));
    // Leading blanks are accepted, as the file writes one after the equals sign. A missing second
    // number reads as 0, but an unreadable first one voids the whole step, so "x, 3" gives 0, 0.
    EXPECT_EQ(ptztour::ParseStep(" 255, 30"), (tagTOURSTEP{255, 30}));
    EXPECT_EQ(ptztour::ParseStep(" 7"), (tagTOURSTEP{7, 0}));
    EXPECT_EQ(ptztour::ParseStep("x, 3"), (tagTOURSTEP{0, 0}));
}

TEST_F(PtzTour, EmptyTourSavesACountOfZero)
{
    WriteSettings("[Camera1]\r\nPT_USE=1\r\n");
    RunTour(0, [](CPtzTourDlg& d) {
        EXPECT_EQ(d.GetRowCount(), 0);
        Press(d, CPtzTourDlg::kSave);
        Press(d, CPtzTourDlg::kClose);
    });
    // The count is written even when it is zero, and keys the dialog does not own, such as PT_USE,
    // stay in place.
    EXPECT_EQ(Section(1), "[Camera1]\r\nPT_USE=1\r\nPT_PROTOURCNT= 0\r\n");
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
}

TEST_F(PtzTour, AMissingStepReadsAsZerosAndStaleKeysStay)
{
    // The count says three steps but the key of the second is missing. The count decides the
    // number of rows, so a row of zeros fills the gap.
    WriteSettings("[Camera2]\r\nPT_PROTOURCNT= 3\r\nPT_PROTOURCMD1= 5, 10\r\nPT_PROTOURCMD3= 7, 20\r\n");
    RunTour(1, [](CPtzTourDlg& d) {
        ASSERT_EQ(d.GetRowCount(), 3);
        EXPECT_EQ(d.GetRow(0), (tagTOURSTEP{5, 10}));
        EXPECT_EQ(d.GetRow(1), (tagTOURSTEP{0, 0}));
        EXPECT_EQ(d.GetRow(2), (tagTOURSTEP{7, 20}));
        // Deleting the middle row moves 7, 20 up from third to second place.
        ClickRow(d, 1);
        Press(d, CPtzTourDlg::kDelete);
        Press(d, CPtzTourDlg::kSave);
        Press(d, CPtzTourDlg::kClose);
    });
    // Existing keys are rewritten where they stand and new ones go to the end of the section, so
    // CMD2 lands after CMD3. The old CMD3 is not removed; the count of 2 is what bounds the list.
    EXPECT_EQ(Section(2), "[Camera2]\r\nPT_PROTOURCNT= 2\r\nPT_PROTOURCMD1= 5, 10\r\nPT_PROTOURCMD3= 7, 20\r\n"
                          "PT_PROTOURCMD2= 7, 20\r\n");
}

TEST_F(PtzTour, KeypadInsertUpAndSave)
{
    WriteSettings("[Camera1]\r\nPT_PROTOURCNT= 1\r\nPT_PROTOURCMD1= 3, 4\r\n");
    RunTour(0, [](CPtzTourDlg& d) {
        // The keypad types into the edit that was focused last, so each number needs its edit
        // focused first.
        FocusEdit(d, d.GetPresetEdit());
        Keys(d, "255");
        EXPECT_EQ(d.GetPresetEdit()->text(), "255");
        FocusEdit(d, d.GetTermEdit());
        Keys(d, "1234");
        EXPECT_EQ(d.GetTermEdit()->text(), "1234");
        Keys(d, "5");
        EXPECT_EQ(d.GetTermEdit()->text(), "") << "a full edit is emptied";
        Keys(d, "30");
        // No row is chosen yet, and the new step goes in after the existing one, as row 1.
        Press(d, CPtzTourDlg::kInsert);
        ASSERT_EQ(d.GetRowCount(), 2);
        Press(d, CPtzTourDlg::kDown);  // no row chosen: nothing
        ClickRow(d, 1);
        EXPECT_EQ(d.GetSelectedRow(), 1);
        Press(d, CPtzTourDlg::kUp);
        // The selection moves along with the row, so repeated presses of Up carry the same step
        // further.
        EXPECT_EQ(d.GetSelectedRow(), 0);
        Press(d, CPtzTourDlg::kUp);  // the first row stays first
        EXPECT_EQ(d.GetRow(0), (tagTOURSTEP{255, 30}));
        // Enter and Escape leave it open.
        QTest::keyClick(&d, Qt::Key_Escape);
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        Press(d, CPtzTourDlg::kSave);
        Press(d, CPtzTourDlg::kClose);
    });
    // The saved numbering follows the order on screen: the inserted step became the first and the
    // loaded one the second.
    EXPECT_EQ(Section(1), "[Camera1]\r\nPT_PROTOURCNT= 2\r\nPT_PROTOURCMD1= 255, 30\r\nPT_PROTOURCMD2= 3, 4\r\n");
}

TEST_F(PtzTour, CloseDropsRowsNotSaved)
{
    WriteSettings("[Camera1]\r\nPT_PROTOURCNT= 1\r\nPT_PROTOURCMD1= 3, 4\r\n");
    const std::string before = ReadSettings();
    const int result = RunTour(0, [](CPtzTourDlg& d) {
        FocusEdit(d, d.GetPresetEdit());
        Keys(d, "7");
        FocusEdit(d, d.GetTermEdit());
        Keys(d, "9");
        Press(d, CPtzTourDlg::kInsert);
        EXPECT_EQ(d.GetRowCount(), 2);
        Press(d, CPtzTourDlg::kClose);
    });
    // Close also ends with IDOK, so the result does not tell whether anything was saved; the file
    // and the changed flag do.
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(ReadSettings(), before);
    EXPECT_FALSE(theApp.m_bSettingsChanged.load());
}

TEST_F(PtzTour, MessagesVerbatim)
{
    // A count of ten without any step keys is enough for ten rows of zeros, which is the most the
    // list takes.
    WriteSettings("[Camera1]\r\nPT_PROTOURCNT= 10\r\n");
    RunTour(0, [](CPtzTourDlg& d) {
        // The texts are empty here as well, yet the message is the one about ten rows, so the row
        // limit is checked first.
        Press(d, CPtzTourDlg::kInsert);  // ten rows already
        Press(d, CPtzTourDlg::kUpdate);  // empty texts
        Press(d, CPtzTourDlg::kDelete);  // no row chosen
        // With both edits filled, Update gets past its check of the texts and reaches the one for
        // a chosen row.
        FocusEdit(d, d.GetPresetEdit());
        Keys(d, "9");
        FocusEdit(d, d.GetTermEdit());
        Keys(d, "9");
        Press(d, CPtzTourDlg::kUpdate);  // no row chosen
        Press(d, CPtzTourDlg::kDeleteAll);
        EXPECT_EQ(d.GetRowCount(), 0) << "the question is answered Yes";
        FocusEdit(d, d.GetPresetEdit());  // focusing empties it
        Press(d, CPtzTourDlg::kInsert);
        EXPECT_EQ(d.GetRowCount(), 0);
        Press(d, CPtzTourDlg::kClose);
    });
    const std::vector<std::string> want{"Above 10 it will not be able to add.",
                                        "It amends at the data which is not effective.",
                                        "Select the data which it will eliminate.",
                                        "Select the data which it will amend.",
                                        "Do you want remove all data of list?",
                                        "It adds the data which is not effective."};
    // Compares the whole list, so the order of the messages and the absence of extra ones are
    // checked too.
    EXPECT_EQ(Messages(), want);
    for (const auto& m : m_driver.Messages())
        EXPECT_EQ(m.caption, "Setting");
}

TEST_F(PtzTour, RemoteModeWritesTheRemoteCopy)
{
    theApp.m_nStartMode = START_MODE_REMOTE;
    theApp.m_strSettingsPath = "C:\\WINDOWS\\cressikcam.tmp";
    // The same file as the path above: the drive letter becomes a folder under drives, and the
    // test's file name is in lower case.
    testsupport::WriteFile("drives/c/windows/cressikcam.tmp", "[Camera3]\r\nPT_USE=1\r\n");
    // Both files start out alike, so any difference afterwards shows which one Save wrote to.
    WriteSettings("[Camera3]\r\nPT_USE=1\r\n");
    RunTour(2, [](CPtzTourDlg& d) {
        EXPECT_EQ(d.GetSection(), "Camera3");
        FocusEdit(d, d.GetPresetEdit());
        Keys(d, "8");
        FocusEdit(d, d.GetTermEdit());
        Keys(d, "15");
        Press(d, CPtzTourDlg::kInsert);
        Press(d, CPtzTourDlg::kSave);
        Press(d, CPtzTourDlg::kClose);
    });
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.tmp"),
              "[Camera3]\r\nPT_USE=1\r\nPT_PROTOURCNT= 1\r\nPT_PROTOURCMD1= 8, 15\r\n");
    EXPECT_EQ(ReadSettings(), "[Camera3]\r\nPT_USE=1\r\n") << "the local file is not the recorder's";
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
}

TEST_F(PtzTour, WithoutASettingsFileSaveWritesNothingAndSaysSo)
{
    // No settings were written in this test, so the dialog finds no section and the Save has
    // nowhere to go.
    RunTour(0, [](CPtzTourDlg& d) {
        EXPECT_TRUE(d.GetSection().empty());
        Press(d, CPtzTourDlg::kSave);
        Press(d, CPtzTourDlg::kClose);
    });
    ASSERT_EQ(m_driver.Messages().size(), 1u);
    EXPECT_EQ(m_driver.Messages()[0].caption, "Setting");
    // A Save that failed must not raise the changed flag.
    EXPECT_FALSE(theApp.m_bSettingsChanged.load());
    EXPECT_TRUE(ReadSettings().empty());
}

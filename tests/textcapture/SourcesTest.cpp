/*
 * Tests the sources section of CTextCapturePage, where serial ports, network sources and cameras
 * are set up, and the port monitor and font chooser it opens. A test first sets the port list, the
 * devices and the start mode, then opens the page, which builds its tree from them, and works its
 * controls by id. An entry goes into the page's table when another entry is chosen or the section
 * is left, and OK writes the tables to the store. Checks read the page's tables, the store, or
 * what a second program or socket sees. The port lister, bind address and font chooser are
 * replaced through static hooks.
 */
#include "TextCaptureTestSupport.h"

#include "ChildProcess.h"
#include "PortMonitorDlg.h"
#include "PtyFixture.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "SourceTree.h"
#include "TempRoot.h"
#include "Windows.h"
#include "capture/CaptureRegistry.h"
#include "serialport/Rs232Port.h"
#include "Vinchar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QUdpSocket>

#include <climits>
#include <cstring>

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

// Ids of the controls in the sources section, as passed to Control<T>() and OnCommand().
enum {
    IDC_SRC_DEVICE = 13092,
    IDC_BAUD = 13093,
    IDC_DATABITS = 13094,
    IDC_PARITY = 13095,
    IDC_STOPBITS = 13096,
    IDC_FLOW = 13097,
    IDC_PROTOCOL = 13153,
    IDC_PORT = 13154,
    IDC_TEST = 13155,
    IDC_POLL_FIRST = 13217,
    IDC_CONNECTED = 13102,
    IDC_DEVICE_ID = 13103,
    IDC_SUBDEVICE = 13104,
    IDC_YPOS = 13138,
    IDC_DWELL = 13139,
    IDC_SAVETIME = 13172,
    IDC_LINES = 13140,
    IDC_LINES_CHECK = 13149,
    IDC_FONT = 13148,
};
// The button that opens the sources section; the tests click it before they use the section's
// controls.
constexpr int kSourcesRadio = 13005;

// A null combo gives an empty list, so a missing control shows up as a failed comparison.
std::vector<std::string> Items(CSkinCombo* combo)
{
    std::vector<std::string> items;
    for (int i = 0; combo && i < combo->GetCount(); ++i)
        items.push_back(combo->GetLBText(i));
    return items;
}

// Gives one text per root with its number of children, such as "Network:16", so that a whole tree
// can be compared in one line.
std::vector<std::string> TreeTexts(QTreeWidget* tree)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree->topLevelItem(i);
        texts.push_back(root->text(0).toStdString() + ":" + std::to_string(root->childCount()));
    }
    return texts;
}

// Changing the current item commits the entry that was loaded and loads the new one. The root
// index depends on the start mode: the cameras are root 2 beside ports and network, but root 0
// where they are the sole branch.
void SelectNode(CTextCapturePage& page, int root, int child)
{
    page.Tree()->setCurrentItem(page.Tree()->topLevelItem(root)->child(child));
}

void SetPorts(std::vector<int> numbers, bool fail = false)
{
    // The numbers are captured by value, since the lister is kept and called when a page opens,
    // after this function has returned.
    CTextCapturePage::SetPortListerForTesting([numbers, fail](std::vector<tagSERIALPORTINFO>& ports) {
        for (int n : numbers) {
            tagSERIALPORTINFO port{};
            port.strPortName = "COM" + std::to_string(n);
            port.strFriendlyName = "Port (" + port.strPortName + ")";
            FinishSerialPortInfo(port);
            ports.push_back(port);
        }
        // Thrown after the ports have been added, like a listing that breaks off at its end; the
        // ports found so far still have to appear in the tree.
        if (fail)
            throw CSerialPortError("SetupDiEnumDeviceInterfaces failed. (err=5)");
    });
}

// A device mapped to the program folder with the given definition.
void MapDevice(const std::string& folder, int device, const char* name, tagROVENNADEFINITION definition = {},
               unsigned subDevices = 0)
{
    CRovennaExt r;
    r.SetDeviceName(device, name);
    r.CheckFileExist(device, 1);
    // Makes this device the highest index, so a test that maps several devices does so in rising
    // order.
    r.SetMaxDeviceIndex(device);
    r.ImportDefinition(device, definition);
    r.SetSubDeviceCount(device, subDevices);
    // Folder positions start at 1: with one device mapped the length is 1 and the next device goes
    // to position 2. The length is raised after the position has been filled.
    const int n = r.GetMapDeviceLength(folder.c_str()) + 1;
    r.SetMapDeviceIndex(folder.c_str(), n, device);
    r.SetMapDeviceLength(folder.c_str(), n);
}

quint16 FreePort()
{
    // Port 0 lets the system pick a free number. The probe has to be closed again before the
    // monitor can listen on the same port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class SourcesTest : public CPageTest {
protected:
    void SetUp() override
    {
        CPageTest::SetUp();
        // The monitor listens on the loopback address during these tests; TearDown sets it back to
        // any address.
        CPortMonitorDlg::SetBindAddressForTesting(QHostAddress::LocalHost);
    }
    // Section 5 with COM 1 chosen, its branch open, and the cameras' branch
    // below it opened by its arrow (which chooses nothing).
    void OpenOnComOne(std::unique_ptr<CTextCapturePage>& page)
    {
        // Ports and device have to be set before the page opens.
        SetPorts({1, 2});
        MapDevice(Folder(), 1, "Till");
        // The page is handed back through a parameter, because ASSERT macros need a function that
        // returns void.
        page = OpenPage();
        Click(Control<QWidget>(*page, kSourcesRadio));
        auto* tree = qobject_cast<CSourceTree*>(page->Tree());
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* serial = tree->topLevelItem(0);
        // The first child is COM 1. A real click is used here, as the tests that follow are about
        // how the tree reacts to the mouse.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(serial->child(0)).center());
        ASSERT_EQ(tree->currentItem(), serial->child(0));
        ASSERT_TRUE(serial->isExpanded());
        EXPECT_EQ(Control<CSkinPanel>(*page, 13089)->GetCaption(), "COM 1: Line settings");
        tree->expandItem(tree->topLevelItem(2));
        ASSERT_EQ(tree->currentItem(), serial->child(0));
    }
    void TearDown() override
    {
        CPortMonitorDlg::SetBindAddressForTesting(QHostAddress::Any);
        // Closes the capture programs that are still open, including one a page has restarted.
        // When a window does not go away in time the loop gives up, so the teardown cannot run for
        // ever.
        while (const win::HWND w = win::FindWindowA(nullptr, "Pembrik"))
            if (!win::SendMessageA(w, win::WM_CLOSE, 0, 0) && !harnixtest::WaitUntil([w] { return !win::IsWindow(w); }))
                break;
        CPageTest::TearDown();
    }
};

} // namespace

// Port lists, start modes and the trees they give. Port 40 gets no node, a failing lister keeps
// the port it had found, and the remote and embedded modes show the cameras alone.
TEST_F(SourcesTest, TreesPerPortListAndStartMode)
{
    struct Case {
        std::vector<int> ports;
        bool fail;
        int mode;
        std::vector<std::string> tree;
    };
    const Case cases[] = {
        {{}, false, START_MODE_MANUAL, {"Serial ports:0", "Network:16", "Cameras:16"}},
        {{3}, false, START_MODE_MANUAL, {"Serial ports:1", "Network:16", "Cameras:16"}},
        {{3, 40}, false, START_MODE_RECORDER, {"Serial ports:1", "Network:16", "Cameras:16"}},
        {{2}, true, START_MODE_MANUAL, {"Serial ports:1", "Network:16", "Cameras:16"}},
        {{3}, false, START_MODE_REMOTE, {"Cameras:16"}},
        {{3}, false, START_MODE_EMBEDDED, {"Cameras:16"}},
    };
    for (const Case& c : cases) {
        SetPorts(c.ports, c.fail);
        theApp.m_nStartMode = c.mode;
        // A new page is opened for each case, after the ports and the mode have been set.
        auto page = OpenPage();
        EXPECT_EQ(TreeTexts(page->Tree()), c.tree) << c.mode << " " << c.ports.size();
        // The first node of the first root tells the modes apart: a port where serial ports are
        // shown, otherwise a camera.
        if (c.ports == std::vector<int>{3}) {
            EXPECT_EQ(page->Tree()->topLevelItem(0)->child(0)->text(0).toStdString(),
                      c.mode <= START_MODE_RECORDER ? "COM 3" : "Camera 1");
        }
    }
}

// The tree opens one branch at a time, selects whole rows and keeps its
// selection in sight when the focus goes elsewhere.
TEST_F(SourcesTest, TheSourceTreeIsSingleExpandFullRowAndShowsItsSelectionAlways)
{
    SetPorts({3});
    // A device is mapped so that the section has something to offer.
    MapDevice(Folder(), 1, "Till");
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    auto* tree = qobject_cast<CSourceTree*>(page->Tree());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsFullRowSelect());
    EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
    QTreeWidgetItem* serial = tree->topLevelItem(0);
    QTreeWidgetItem* network = tree->topLevelItem(1);
    QTreeWidgetItem* cameras = tree->topLevelItem(2);
    EXPECT_TRUE(serial->isExpanded()) << "the first branch is open at the start";

    // A click on a child of another branch: that branch opens, the one left closes.
    tree->expandItem(network);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(network->child(1)).center());
    EXPECT_EQ(tree->currentItem(), network->child(1));
    // (once no second click of a double-click can follow)
    EXPECT_TRUE(harnixtest::WaitUntil([serial] { return !serial->isExpanded(); }));
    EXPECT_TRUE(network->isExpanded());
    // Its root selects its first child and stays open.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(cameras).center());
    EXPECT_EQ(tree->currentItem(), cameras->child(0));
    EXPECT_TRUE(cameras->isExpanded());
    // The branch left behind closes with a delay, so its state is waited for, while the branch
    // just chosen is open at once.
    EXPECT_TRUE(harnixtest::WaitUntil([network] { return !network->isExpanded(); }));
    EXPECT_FALSE(serial->isExpanded());

    // Whole row: a click right of the text, beyond it, still selects the row.
    tree->expandItem(cameras);
    // The rectangle is taken after the waits above, because the network branch closing has moved
    // the camera rows up.
    const QRect row = tree->visualItemRect(cameras->child(2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(tree->viewport()->width() - 4, row.center().y()));
    EXPECT_EQ(tree->currentItem(), cameras->child(2));

    // Without the focus the selection is still drawn, not in the background colour.
    const QPalette colours = tree->palette();
    // The inactive colours are what Qt uses in a window without focus; if the highlight equalled
    // the base colour, the selection would vanish there.
    EXPECT_NE(colours.color(QPalette::Inactive, QPalette::Highlight), colours.color(QPalette::Inactive, QPalette::Base));
    Screenshot(*page, "section5-tree");
}

// A click, or a double-click, on a camera while a port's branch above it is
// open: that branch closes, but not while the button is down nor between the
// two clicks, so the camera pressed first (and not the row that would move
// under the pointer) is the one chosen, and its frame names it.
TEST_F(SourcesTest, TheCameraPressedFirstIsTheOneChosenAndNamed)
{
    for (const bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double-click" : "click");
        std::unique_ptr<CTextCapturePage> page;
        // OpenOnComOne reports its failures with ASSERT, which ends that function alone; this
        // macro ends the test as well.
        ASSERT_NO_FATAL_FAILURE(OpenOnComOne(page));
        auto* tree = qobject_cast<CSourceTree*>(page->Tree());
        QTreeWidgetItem* serial = tree->topLevelItem(0);
        QTreeWidgetItem* third = tree->topLevelItem(2)->child(2);
        // The row has to be in view before its position is read, or the press would miss it.
        tree->scrollToItem(third);
        const QPoint at = tree->visualItemRect(third).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        // A hand never holds quite still while the button is down.
        QTest::mouseMove(tree->viewport(), at + QPoint(2, 1));
        // The serial branch lies above the cameras. If it closed on the press, another row would
        // slide under the pointer before the release.
        EXPECT_TRUE(serial->isExpanded()) << "the rows stay put while the button is down";
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at + QPoint(2, 1));
        if (doubleClick) {
            // The rest of a double-click as the window system gives it: a
            // second press, the double-click, the release, at the same point.
            EXPECT_TRUE(serial->isExpanded()) << "the rows stay put between the two clicks";
            // The same point still belongs to the camera pressed first, so the second click hits
            // it too.
            EXPECT_EQ(tree->itemAt(at), third);
            QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), tree->viewport()->mapToGlobal(QPointF(at)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &dbl);
            QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(tree->currentItem(), third);
        }
        EXPECT_TRUE(harnixtest::WaitUntil([serial] { return !serial->isExpanded(); }))
            << "the branch left closes once the button is up and no second click can follow";
        EXPECT_EQ(tree->currentItem(), third);
        // The slight move with the button down must not have selected a neighbouring row as well.
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{third});
        EXPECT_EQ(page->GetLoadedKind(), CTextCapturePage::SOURCE_CAMERA);
        // Indexes count from 0 and captions from 1, so index 2 is "Camera 3".
        EXPECT_EQ(page->GetLoadedIndex(), 2);
        EXPECT_EQ(Control<CSkinPanel>(*page, 13136)->GetCaption(), "Camera 3: Text source");
        Screenshot(*page, doubleClick ? "section5-camera3-double-click" : "section5-camera3");
    }
}

TEST_F(SourcesTest, WithoutPortsTheSerialRootLoadsComOneLocked)
{
    MapDevice(Folder(), 1, "Till");
    // No SetPorts call here: the test is about a page that finds no serial ports.
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    EXPECT_EQ(page->GetLoadedKind(), CTextCapturePage::SOURCE_SERIAL);
    EXPECT_EQ(page->GetLoadedIndex(), 0);
    // The entry is shown but cannot be changed: the combo is visible and locked.
    EXPECT_FALSE(Control<QWidget>(*page, IDC_SRC_DEVICE)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*page, IDC_SRC_DEVICE)->isVisible());
    EXPECT_FALSE(Control<QWidget>(*page, IDC_BAUD)->isEnabled());
}

TEST_F(SourcesTest, OnlyComThreeIsShownAndStored)
{
    SetPorts({3});
    MapDevice(Folder(), 1, "Till", {0, 0, 0, 1, 0});
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    // The index is the port number less one, so the single listed port loads entry 2 and not entry
    // 0.
    EXPECT_EQ(page->GetLoadedIndex(), 2);
    CSkinCombo* device = Control<CSkinCombo>(*page, IDC_SRC_DEVICE);
    EXPECT_TRUE(device->isEnabled());
    EXPECT_EQ(Items(device), (std::vector<std::string>{"(no device)", "Till"}));
    // Entry 0 is "(no device)", so entry 1 is the first mapped device.
    device->SetCurSel(1);
    // SetCurSel does not notify the page, so the change is passed on by hand; it is what opens the
    // line settings.
    page->OnCommand(IDC_SRC_DEVICE, CBN_SELCHANGE);
    EXPECT_TRUE(Control<QWidget>(*page, IDC_BAUD)->isEnabled());
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_POLL_FIRST)->GetCount(), 30);  // "Not Select" and 1..29
    Control<CSkinCombo>(*page, IDC_BAUD)->SetCurSel(6);
    Control<CSkinCombo>(*page, IDC_PARITY)->SetCurSel(2);
    // With "Not Select" at entry 0, entry 3 stands for ID 3, the value found in the store below.
    Control<CSkinCombo>(*page, IDC_POLL_FIRST)->SetCurSel(3);
    Screenshot(*page, "section5-serial");
    Click(Control<QWidget>(*page, 1202));
    tagCAPTURECOM com[16] = {};
    // Reads the store and not the page's table, so the check also covers the writing done by OK.
    CCaptureRegistry().ReadCom(16, com);
    EXPECT_EQ(com[2].nDeviceType, 1);
    EXPECT_EQ(com[2].byBaud, 6);
    EXPECT_EQ(com[2].byParity, 2);
    EXPECT_EQ(com[2].nStartPollingID, 3);
    // COM 1 is not listed, and its entry has to stay without a device.
    EXPECT_EQ(com[0].nDeviceType, 0);
    EXPECT_TRUE(page->Controller().GetRestart());
}

// Starts from stored tables and checks the lists a camera offers for its source, device ID and
// sub-device, then how they follow a change of the source and what is committed on leaving.
TEST_F(SourcesTest, CameraEntryListsSourcesIdsAndSubDevices)
{
    MapDevice(Folder(), 1, "Reader", {0, 1, 1, 1, 0}, 6);
    tagCAPTURECOM com[16] = {};
    // COM 1 is given a device and the polling range 3 to 5.
    com[0] = tagCAPTURECOM{0, 2, 0, 0, 3, 1, 3, 5};
    tagCAPTURELAN lan[16] = {};
    lan[1].nDeviceType = 1;
    tagCAPTURECAM cam[16] = {};
    cam[0].byConnectType = 2;
    cam[0].byConnectIndex = 1;
    // Sub-device 6 is the last of the six, and the list shows it as "Input 2".
    cam[0].nSubDeviceID = 6;
    cam[0].byLines = 3;
    CCaptureRegistry registry;
    registry.WriteCom(16, com);
    registry.WriteLan(16, lan);
    registry.WriteCam(16, cam);

    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    SelectNode(*page, 2, 0);  // camera 1
    EXPECT_EQ(page->GetLoadedKind(), CTextCapturePage::SOURCE_CAMERA);
    CSkinCombo* connected = Control<CSkinCombo>(*page, IDC_CONNECTED);
    // Only sources with a device are offered, so the list position is not the source number: "Lan
    // 2" is entry 2 because "Com 1" comes before it.
    EXPECT_EQ(Items(connected), (std::vector<std::string>{"Not Select", "Com 1", "Lan 2"}));
    EXPECT_EQ(connected->GetCurSel(), 2);
    // The six sub-devices appear as four readers and two inputs behind "Not Select".
    EXPECT_EQ(Items(Control<CSkinCombo>(*page, IDC_SUBDEVICE)),
              (std::vector<std::string>{"Not Select", "Reader 1", "Reader 2", "Reader 3", "Reader 4", "Input 1",
                                        "Input 2"}));
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_SUBDEVICE)->GetCurSel(), 6);
    // Network source 2 has no ID range in the stored table, so there is no ID to choose.
    EXPECT_EQ(Items(Control<CSkinCombo>(*page, IDC_DEVICE_ID)), std::vector<std::string>{"Not Select"});

    // The serial source polls 3 to 5.
    connected->SetCurSel(1);
    page->OnCommand(IDC_CONNECTED, CBN_SELCHANGE);
    // With a range there is no "Not Select" entry: the list starts at the first ID, so entry 1
    // chosen below means ID 4.
    EXPECT_EQ(Items(Control<CSkinCombo>(*page, IDC_DEVICE_ID)), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_TRUE(Control<QWidget>(*page, IDC_DEVICE_ID)->isEnabled());
    Control<CSkinCombo>(*page, IDC_DEVICE_ID)->SetCurSel(1);

    {
        // A byte holds the position: 300 shows, and is stored, as 255.
        CModalDriver driver;
        Control<CSkinEdit>(*page, IDC_YPOS)->SetWindowText("300");
        EXPECT_EQ(Control<CSkinEdit>(*page, IDC_YPOS)->GetWindowText(), "255");
        EXPECT_EQ(driver.MessageTexts().size(), 1u);
    }
    Click(Control<QWidget>(*page, IDC_LINES_CHECK));
    // Ticking the box closes the number field, and the entry then stores 0 lines although 3 were
    // stored before.
    EXPECT_FALSE(Control<QWidget>(*page, IDC_LINES)->isEnabled());
    Screenshot(*page, "section5-camera");
    Click(Control<QWidget>(*page, 13001));  // leaving commits the entry
    EXPECT_EQ(page->CamTable()[0].byYPos, 255);
    EXPECT_EQ(page->CamTable()[0].byLines, 0);
    // Type 1 with index 0 is "Com 1"; the camera began with type 2 and index 1, which is "Lan 2".
    EXPECT_EQ(page->CamTable()[0].byConnectType, 1);
    EXPECT_EQ(page->CamTable()[0].byConnectIndex, 0);
    EXPECT_EQ(page->CamTable()[0].nDeviceID, 4);

    // Unticking with an empty field shows "1".
    Click(Control<QWidget>(*page, kSourcesRadio));
    // The field is emptied while it is closed, so unticking finds no number to show and fills in
    // 1.
    Control<CSkinEdit>(*page, IDC_LINES)->SetWindowText("");
    Click(Control<QWidget>(*page, IDC_LINES_CHECK));
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_LINES)->GetWindowText(), "1");
}

// Takes a network source from its own entry to the list of a camera, with a port and an address
// that are both too large for it.
TEST_F(SourcesTest, ANetworkSourceShowsAsLanTwo)
{
    MapDevice(Folder(), 1, "Till");
    // Set up before the fields are filled, as both texts below raise a message that has to be
    // answered.
    CModalDriver driver;
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    SelectNode(*page, 1, 1);  // network source 2
    Control<CSkinCombo>(*page, IDC_SRC_DEVICE)->SetCurSel(1);
    page->OnCommand(IDC_SRC_DEVICE, CBN_SELCHANGE);
    // No port lies above 65535, and the address holds 99 bytes: each field
    // shows what is stored, and says so.
    Control<CSkinEdit>(*page, IDC_PORT)->SetWindowText("70000");
    Control<CSkinEdit>(*page, 13216)->SetWindowText(std::string(120, 'a').c_str());
    EXPECT_EQ(Control<CSkinEdit>(*page, IDC_PORT)->GetWindowText(), "65535");
    EXPECT_EQ(Control<CSkinEdit>(*page, 13216)->GetWindowText(), std::string(99, 'a'));
    // The messages come in the order in which the fields were filled; the second is the general
    // text with the limit 99 put in.
    EXPECT_EQ(driver.MessageTexts(),
              (std::vector<std::string>{"The number must be from 0 to 65535; it has been set to 65535.",
                                        FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 99)}));
    Screenshot(*page, "section5-network");
    // Choosing a camera leaves the network entry, which puts it into the table and makes it
    // available to the camera's list.
    SelectNode(*page, 2, 0);  // camera 1 commits the network entry
    EXPECT_EQ(page->LanTable()[1].nDeviceType, 1);
    EXPECT_EQ(page->LanTable()[1].nPort, 65535);
    EXPECT_EQ(std::strlen(page->LanTable()[1].szAddress), 99u);
    CSkinCombo* connected = Control<CSkinCombo>(*page, IDC_CONNECTED);
    EXPECT_EQ(Items(connected), (std::vector<std::string>{"Not Select", "Lan 2"}));
    connected->SetCurSel(1);
    page->OnCommand(IDC_CONNECTED, CBN_SELCHANGE);
    // Choosing the next camera commits the first one, which is then read from the table.
    SelectNode(*page, 2, 1);
    EXPECT_EQ(page->CamTable()[0].byConnectType, 2);
    EXPECT_EQ(page->CamTable()[0].byConnectIndex, 1);
}

// A camera's numbers keep to what its table entry holds: times in a
// never-negative int, the position and the lines in a byte. A number beyond
// shows as the largest, with the range named once, and the entry stores what
// the field shows.
TEST_F(SourcesTest, CameraNumbersKeepToTheirRangesAndStoreWhatTheyShow)
{
    // Builds the message for a range, which names the maximum twice.
    const auto range = [](int maximum) {
        return "The number must be from 0 to " + std::to_string(maximum) + "; it has been set to " +
               std::to_string(maximum) + ".";
    };
    struct Row {
        int id;
        const char* typed;
        const char* shown;
        int stored;
        std::vector<std::string> messages;
    };
    // The rows try the largest allowed value and the one above it: 2147483647 passes without a
    // message, 2147483648 is cut. The minus sign of "-7" is not taken, so 7 stays. Eleven nines
    // pass the limit before the last one is typed, yet a single message is expected.
    const Row rows[] = {
        {IDC_DWELL, "99999999999", "2147483647", INT_MAX, {range(INT_MAX)}},
        {IDC_SAVETIME, "2147483648", "2147483647", INT_MAX, {range(INT_MAX)}},
        {IDC_SAVETIME, "2147483647", "2147483647", INT_MAX, {}},
        {IDC_DWELL, "-7", "7", 7, {}},
        {IDC_YPOS, "300", "255", 255, {range(255)}},
        {IDC_YPOS, "255", "255", 255, {}},
        {IDC_LINES, "256", "255", 255, {range(255)}},
    };
    // In this mode the cameras are the tree's first root, so root 0 is used below.
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + r.typed);
        // A new driver for each row, so its messages belong to that row alone.
        CModalDriver driver;
        auto page = OpenPage();
        Click(Control<QWidget>(*page, kSourcesRadio));
        SelectNode(*page, 0, 3);  // camera 4
        ASSERT_EQ(page->GetLoadedIndex(), 3);
        // While this box is ticked the number field is closed and would take no keys.
        if (r.id == IDC_LINES && Control<CSkinButton>(*page, IDC_LINES_CHECK)->GetCheck() == BST_CHECKED)
            Click(Control<QWidget>(*page, IDC_LINES_CHECK));
        QLineEdit* line = Control<CSkinEdit>(*page, r.id)->LineEdit();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        // Typed key by key and not set as a whole, so the limit is tested the way a user meets it.
        QTest::keyClicks(line, QString::fromLatin1(r.typed));
        EXPECT_EQ(line->text().toStdString(), r.shown);
        EXPECT_EQ(driver.MessageTexts(), r.messages);
        if (r.id == IDC_DWELL && !r.messages.empty())
            Screenshot(*page, "section5-camera4-dwell-range");
        // The table is read after another camera has been chosen, since that commits the entry.
        SelectNode(*page, 0, 0);  // camera 1 commits camera 4
        const tagCAPTURECAM& cam = page->CamTable()[3];
        // Picks the member that belongs to the field under test; the last branch is the number of
        // lines.
        const int stored = r.id == IDC_DWELL     ? cam.nDwellTime
                           : r.id == IDC_SAVETIME ? cam.nSaveTime
                           : r.id == IDC_YPOS     ? cam.byYPos
                                                  : cam.byLines;
        EXPECT_EQ(stored, r.stored);
    }
}

TEST_F(SourcesTest, StartModeThreeOpensOnCameraOne)
{
    // The mode is read when the page opens, so it is set first. With no port or network branch the
    // first entry loaded is a camera.
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    EXPECT_EQ(page->GetLoadedKind(), CTextCapturePage::SOURCE_CAMERA);
    EXPECT_EQ(page->GetLoadedIndex(), 0);
    EXPECT_TRUE(Control<QWidget>(*page, IDC_CONNECTED)->isVisible());
}

TEST_F(SourcesTest, TheOverlayFontRoundTripsThroughTheTables)
{
    // Zeroed as a whole, so that the unused end of the face name is defined when the structures
    // are compared byte by byte.
    win::LOGFONTA chosen{};
    chosen.lfHeight = -22;
    chosen.lfWeight = 700;
    chosen.lfItalic = 1;
    chosen.lfStrikeOut = 1;
    std::strcpy(chosen.lfFaceName, "DejaVu Sans");
    // Takes the place of the font dialog: it fills in the font and colour and returns true, as if
    // the user had confirmed.
    CTextCapturePage::SetFontChooserForTesting([&](QWidget*, win::LOGFONTA& lf, win::COLORREF& color) {
        lf = chosen;
        color = 0x0000FF;
        return true;
    });
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    {
        // The first page is destroyed before the second opens, so the second can know the font
        // only from the store.
        auto page = OpenPage();
        Click(Control<QWidget>(*page, kSourcesRadio));
        Click(Control<QWidget>(*page, IDC_FONT));
        Click(Control<QWidget>(*page, 1202));
    }
    auto page = OpenPage();
    const tagCAPTURECAM& cam = page->CamTable()[0];
    // Compares the whole structure, so a lost flag or height shows as well as a wrong face.
    EXPECT_EQ(std::memcmp(&cam.lf, &chosen, sizeof(chosen)), 0);
    EXPECT_EQ(cam.crColor, 0x0000FFu);
}

TEST_F(SourcesTest, OkAfterTheSourcesSectionNotifiesTheRecorder)
{
    auto dvr = testsupport::StartChild("dvr_window");
    // Waits until the child reports that its window exists; an OK before that would find no
    // recorder window to notify.
    ASSERT_EQ(testsupport::ReadChildLine(*dvr), "READY 1");
    auto page = OpenPage();
    // The section is opened before OK, as the message is expected after a visit to it.
    Click(Control<QWidget>(*page, kSourcesRadio));
    Click(Control<QWidget>(*page, 1202));
    EXPECT_EQ(testsupport::ReadChildLine(*dvr), "MSG 8876 0 0");
    win::SendMessageA(win::FindWindowA(nullptr, "DVR"), win::WM_CLOSE, 0, 0);
    // The child has been asked to close through its window; it gets up to ten seconds to end.
    dvr->waitForFinished(10000);
}

TEST_F(SourcesTest, TestIsRefusedWhileTheCaptureProgramRuns)
{
    InstallPembrik();
    QProcess pembrik;
    pembrik.start(QString::fromStdString(Folder() + "/pembrik"), {});
    // The program's first output is the sign that it is running, which the test button has to
    // notice.
    ASSERT_TRUE(pembrik.waitForReadyRead(10000));
    MapDevice(Folder(), 1, "Till");
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    SelectNode(*page, 1, 0);
    Control<CSkinCombo>(*page, IDC_SRC_DEVICE)->SetCurSel(1);
    page->OnCommand(IDC_SRC_DEVICE, CBN_SELCHANGE);
    CModalDriver driver;
    // The refusal is a modal message, so the click is queued and the wait below turns the event
    // loop in which it is answered.
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_TEST));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1; }));
    EXPECT_EQ(driver.MessageTexts()[0], Vinchar_GetText(670, VINCHAR_SET_MAIN));
    win::SendMessageA(win::FindWindowA(nullptr, "Pembrik"), win::WM_CLOSE, 0, 0);
    pembrik.waitForFinished(10000);
}

// Sends text through a pseudo terminal that acts as COM 1 and checks what the monitor shows, the
// flow control set on the line and that closing the monitor frees the port.
TEST_F(SourcesTest, TheMonitorShowsSerialTextFromThePagesTestButton)
{
    CPtyPair pty(1);
    SetPorts({1});
    MapDevice(Folder(), 1, "Till");
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kSourcesRadio));
    Control<CSkinCombo>(*page, IDC_SRC_DEVICE)->SetCurSel(1);
    page->OnCommand(IDC_SRC_DEVICE, CBN_SELCHANGE);
    // Entry 2 is the XON/XOFF setting, seen below as the IXON and IXOFF flags.
    Control<CSkinCombo>(*page, IDC_FLOW)->SetCurSel(2);
    CModalDriver driver;
    QString shown;
    tcflag_t iflag = 0;
    driver.Then<CPortMonitorDlg>([&](QWidget* w) {
        auto* monitor = static_cast<CPortMonitorDlg*>(w);
        ASSERT_TRUE(monitor->IsOpen());
        termios tio{};
        ::tcgetattr(monitor->GetSerialPort()->Descriptor(), &tio);
        iflag = tio.c_iflag;
        // Covers three rules at once: CR LF gives one line break, an empty line is dropped, and
        // the control byte 0x01 is shown as the symbol U+2401.
        ASSERT_TRUE(pty.Write("SALE\r\n12.50\r\n\r\nTOTAL\x01"));
        // The control byte was sent last, so once its symbol is there the whole text has arrived.
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return monitor->GetText().endsWith(QStringLiteral("\u2401")); }));
        shown = monitor->GetText();
        Screenshot(*monitor, "monitor-serial");
        // Closing while bytes keep coming closes the port.
        pty.Write(std::string(4096, 'x'));
        Click(monitor->Controls().Get<QWidget>(13171));
    });
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_TEST));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(shown, QStringLiteral("SALE\n12.50\nTOTAL\u2401"));
    EXPECT_EQ(iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // The port is free again.
    CRs232Port again;
    // Opening the same port succeeds only if the monitor has let go of it.
    EXPECT_TRUE(again.InitPort(&again, 1, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
}

// Protocol 0 is TCP and 1 is UDP; the same text sent either way has to look the same in the
// monitor.
TEST_F(SourcesTest, TheMonitorShowsTcpAndUdpText)
{
    for (int protocol : {0, 1}) {
        // Each round takes a port of its own, so the second does not depend on how soon the first
        // is released.
        const quint16 port = FreePort();
        CPortMonitorDlg monitor;
        CModalDriver driver;
        QString shown;
        driver.Then<CPortMonitorDlg>([&](QWidget*) {
            ASSERT_TRUE(monitor.IsOpen());
            QTcpSocket tcp;
            QUdpSocket udp;
            if (protocol == 0) {
                tcp.connectToHost(QHostAddress::LocalHost, port);
                ASSERT_TRUE(tcp.waitForConnected(5000));
                tcp.write("PAY\r\nCARD");
                // Pushes the text out at once instead of leaving it in the socket's buffer for a
                // later turn of the event loop.
                tcp.flush();
            } else {
                // 9 is the length of the text: three letters, CR, LF and four letters.
                udp.writeDatagram("PAY\r\nCARD", 9, QHostAddress::LocalHost, port);
            }
            ASSERT_TRUE(harnixtest::WaitUntil([&] { return monitor.GetText().endsWith(QStringLiteral("CARD")); }));
            shown = monitor.GetText();
            Screenshot(monitor, protocol == 0 ? "monitor-tcp" : "monitor-udp");
            Click(monitor.Controls().Get<QWidget>(13171));
        });
        // RunNetwork is modal, so it starts from the event loop while the wait below keeps that
        // loop turning.
        QTimer::singleShot(0, [&] { monitor.RunNetwork(protocol, port); });
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(shown, QStringLiteral("PAY\nCARD")) << protocol;
    }
}

TEST_F(SourcesTest, ABusyPortFailsAndOpensOnRetryOnceFreed)
{
    CPtyPair pty(2);
    CRs232Port holder;
    // Holds the port before the monitor asks for it, which makes the first attempt fail.
    ASSERT_TRUE(holder.InitPort(&holder, 2, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    CPortMonitorDlg monitor;
    CModalDriver driver;
    // The step runs once the failure message has been answered and the monitor is back in front.
    driver.Then([&](QWidget* w) { return w == &monitor && driver.Messages().size() == 1; }, [&](QWidget*) {
        EXPECT_EQ(driver.MessageTexts()[0], "Fail to open port!");
        EXPECT_FALSE(monitor.IsOpen());
        // The button's caption follows the state: text 669 while the port is closed, 668 while it
        // is open.
        EXPECT_EQ(monitor.Controls().Get<CSkinButton>(13170)->GetWindowText(), Vinchar_GetText(669, VINCHAR_SET_MAIN));
        // Freed here, so the same button now opens the port in the monitor that failed before.
        holder.ClosePort();
        Click(monitor.Controls().Get<QWidget>(13170));
        EXPECT_TRUE(monitor.IsOpen());
        EXPECT_EQ(monitor.Controls().Get<CSkinButton>(13170)->GetWindowText(), Vinchar_GetText(668, VINCHAR_SET_MAIN));
        Click(monitor.Controls().Get<QWidget>(13171));
    });
    QTimer::singleShot(0, [&] { monitor.RunSerial(2, 9600, 'N', 8, 1.0f, 0); });
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
}

TEST_F(SourcesTest, ATcpPortInUseFails)
{
    // A TCP port another program holds fails the same way.
    QTcpServer other;
    // The system picks the port, and the server keeps it for the whole test, so the monitor cannot
    // listen on it.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    CPortMonitorDlg tcp;
    CModalDriver tcpDriver;
    tcpDriver.Then([&](QWidget* w) { return w == &tcp && tcpDriver.Messages().size() == 1; }, [&](QWidget*) {
        EXPECT_FALSE(tcp.IsOpen());
        Click(tcp.Controls().Get<QWidget>(13171));
    });
    QTimer::singleShot(0, [&] { tcp.RunNetwork(0, other.serverPort()); });
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return tcpDriver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(tcpDriver.MessageTexts(), std::vector<std::string>{"Fail to open port!"});
}

// A setting that the port refuses gives a message but does not close it: the monitor stays open
// and goes on reading.
TEST_F(SourcesTest, ARefusedSettingIsShownOnTheWindowThreadAndTheMonitorStillReads)
{
    CPtyPair pty(4);
    CPortMonitorDlg monitor;
    CModalDriver driver;
    driver.Then([&](QWidget* w) { return w == &monitor && driver.Messages().size() == 1; }, [&](QWidget*) {
        // The message names the call that failed, which tells it from the "Fail to open port!" of
        // a port that cannot be opened.
        EXPECT_NE(driver.MessageTexts()[0].find("SetCommState()"), std::string::npos);
        EXPECT_EQ(driver.Messages()[0].caption, "Application Error");
        EXPECT_TRUE(monitor.IsOpen());
        pty.Write("after");
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return monitor.GetText() == QStringLiteral("after"); }));
        Click(monitor.Controls().Get<QWidget>(13171));
    });
    // One and a half stop bits with eight data bits is the refused setting; the tests that open
    // without a message use 1.0 with the same other values.
    QTimer::singleShot(0, [&] { monitor.RunSerial(4, 9600, 'N', 8, 1.5f, 0); });
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
}

// Everything set on the page reaches the tables the capture program reads,
// and OK restarts it.
TEST_F(SourcesTest, EndToEndThroughTheCaptureProgram)
{
    InstallPembrik();
    QProcess pembrik;
    pembrik.start(QString::fromStdString(Folder() + "/pembrik"), {});
    // The capture program has to be running before OK, as the test expects the page to close it
    // and start it again.
    ASSERT_TRUE(pembrik.waitForReadyRead(10000));
    // A single port, so COM 1 is the entry loaded when the section opens.
    SetPorts({1});
    {
        CRovennaExt r;
        r.SetDeviceName(1, "Till");
        r.CheckFileExist(1, 1);
        r.SetMaxDeviceIndex(1);
        r.SetMapDeviceIndex(Folder().c_str(), 1, 1);
        r.SetMapDeviceLength(Folder().c_str(), 1);
        // The rule goes into section 3 of device 1 and comes out as "RULE 1 3" in the dump below.
        r.SetSectionLength(1, 3, 1);
        r.SetSectionData(1, 3, 0, 0x10, 0x00, "VOID", 0, 0, nullptr);
    }
    auto page = OpenPage();
    Click(Control<QWidget>(*page, 13002));
    // Set in another section of the page; the dump shows it as the first number of the device's
    // order.
    Control<CSkinEdit>(*page, 13194)->SetWindowText("3");
    Click(Control<QWidget>(*page, kSourcesRadio));
    Control<CSkinCombo>(*page, IDC_SRC_DEVICE)->SetCurSel(1);
    page->OnCommand(IDC_SRC_DEVICE, CBN_SELCHANGE);
    // The entry number is what is stored: the 9 in the dump's setup comes from here.
    Control<CSkinCombo>(*page, IDC_BAUD)->SetCurSel(9);
    // Leaves COM 1, which commits it, so the camera's list can offer it as entry 1.
    SelectNode(*page, 2, 0);
    Control<CSkinCombo>(*page, IDC_CONNECTED)->SetCurSel(1);
    page->OnCommand(IDC_CONNECTED, CBN_SELCHANGE);
    Control<CSkinEdit>(*page, IDC_YPOS)->SetWindowText("12");
    Click(Control<QWidget>(*page, 1202));
    // Closed by the page (the click's queued events may have seen it end already).
    ASSERT_TRUE(pembrik.state() == QProcess::NotRunning || pembrik.waitForFinished(10000));
    // One start by the test and one by the page make two.
    ASSERT_TRUE(harnixtest::WaitUntil([] { return harnixtest::StartsOf("pembrik").size() == 2; }));
    // The restarted program is closed again when the test ends.
    ASSERT_TRUE(harnixtest::WaitUntil([] { return win::FindWindowA(nullptr, "Pembrik") != 0; }));

    QProcess dump;
    // A separate process reads the tables back, so the page's own memory cannot hide a value that
    // was not written.
    dump.start(QString::fromLatin1(kPembrikSim), {"--dump", "16", QString::fromStdString(Folder())});
    ASSERT_TRUE(dump.waitForFinished(10000));
    // The full output is compared, so an extra source, camera or rule fails the test as much as a
    // missing one.
    EXPECT_EQ(dump.readAllStandardOutput().toStdString(),
              "COM 1 device=1 setup=00090 polling=0-0\n"
              "CAM 1 connect=1/0 overlay=0 ypos=12 lines=0 face=\n"
              "DEVICE 1 Till order=3,0,0,0,0,0\n"
              "RULE 1 3 A=10 B=00 VOID\n");
}

#include "FontColorDlg.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QSpinBox>

// Opens the font dialog with a given font, changes it through the controls and checks the LOGFONT
// that comes back.
TEST_F(SourcesTest, TheFontChooserGivesFaceHeightEffectsAndColour)
{
    win::LOGFONTA lf{};
    lf.lfHeight = -18;
    lf.lfWeight = 400;
    lf.lfCharSet = 0xA1;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    CFontColorDlg dialog(nullptr, lf, 0x00FF00);
    dialog.show();
    // The height is stored as a negative number and shown without its sign: -18 shows as 18, and
    // 30 goes back as -30.
    EXPECT_EQ(dialog.SizeBox()->value(), 18);
    dialog.SizeBox()->setValue(30);
    dialog.BoldBox()->setChecked(true);
    dialog.UnderlineBox()->setChecked(true);
    dialog.StrikeOutBox()->setChecked(true);
    dialog.SetColor(0x0000FF);
    Screenshot(dialog, "overlay-font");
    const win::LOGFONTA chosen = dialog.GetLogFont();
    EXPECT_EQ(chosen.lfHeight, -30);
    // Ticking bold turns the weight from 400 to 700.
    EXPECT_EQ(chosen.lfWeight, 700);
    EXPECT_EQ(chosen.lfUnderline, 1);
    EXPECT_EQ(chosen.lfStrikeOut, 1);
    // Left alone, so it has to stay off while the other effects are switched on.
    EXPECT_EQ(chosen.lfItalic, 0);
    EXPECT_EQ(chosen.lfCharSet, 0xA1);  // what the dialog does not show stays
    EXPECT_EQ(dialog.GetColor(), 0x0000FFu);
}

// The device kinds shipped beside the program switch the lists on: a device
// named as a kind takes its definition when the device list is saved (here,
// on leaving the devices section), and the section's lists follow it.
TEST_F(SourcesTest, ShippedDeviceKindsSwitchTheListsOn)
{
    // The list of kinds has to lie beside the program before the page opens and looks for it.
    std::filesystem::copy_file(OSTREL_BIN_DIR "/RovennaDevices.ini", Folder() + "/RovennaDevices.ini",
                               std::filesystem::copy_options::overwrite_existing);
    MapDevice(Folder(), 1, "Till");
    // Devices 2 and 3 are named after a kind, device 1 is not, so the effects can be compared on
    // one page.
    MapDevice(Folder(), 2, "Polling terminal east");
    MapDevice(Folder(), 3, "access reader 2");
    tagCAPTURELAN lan[16] = {};
    lan[0] = tagCAPTURELAN{1, 4001, 2, 1, 2, "10.0.0.9"};  // the polling terminal, IDs 1 to 2
    lan[1] = tagCAPTURELAN{0, 4002, 3, 1, 3, ""};          // the access reader, IDs 1 to 3
    lan[2] = tagCAPTURELAN{1, 4003, 1, 1, 2, "10.0.0.7"};  // the till
    CCaptureRegistry().WriteLan(16, lan);
    CRovennaExt r;
    // Set after MapDevice, which writes a count of 0 for the device.
    r.SetSubDeviceCount(3, 5);

    auto page = OpenPage();
    // Leaving the devices section saves its list, and this is the moment the definitions are
    // taken; the checks below therefore come after the click.
    Click(Control<QWidget>(*page, kSourcesRadio));
    EXPECT_EQ(r.GetEnablePolling(2), 1);
    EXPECT_EQ(r.GetEnableSubDevice(3), 1);
    // The till has no kind, so its lists stay switched off.
    EXPECT_EQ(r.GetEnableDeviceID(1), 0);

    // Network sources: the polling ID range and the peer's address of a
    // polled source are open for the polling terminal only.
    struct {
        int node;
        bool polling;
        bool address;
    } sources[] = {{0, true, true}, {2, false, false}};
    for (const auto& s : sources) {
        SelectNode(*page, 1, s.node);
        EXPECT_EQ(Control<QWidget>(*page, IDC_POLL_FIRST)->isEnabled(), s.polling) << s.node;
        // A polled source offers "Not Select" and the IDs 1 to 29, which makes 30 entries; the
        // other offers a single one.
        EXPECT_EQ(Control<CSkinCombo>(*page, IDC_POLL_FIRST)->GetCount(), s.polling ? 30 : 1) << s.node;
        EXPECT_EQ(Control<QWidget>(*page, 13216)->isEnabled(), s.address) << s.node;
    }

    // A camera on the access reader chooses its device ID and sub-device;
    // on the till it cannot.
    SelectNode(*page, 2, 0);
    CSkinCombo* connected = Control<CSkinCombo>(*page, IDC_CONNECTED);
    // The three sources with a device appear in order, so entry 2 is the access reader and entry 3
    // the till.
    ASSERT_EQ(Items(connected), (std::vector<std::string>{"Not Select", "Lan 1", "Lan 2", "Lan 3"}));
    struct {
        int item;
        bool lists;
        std::size_t subDevices;
    } cameras[] = {{2, true, 6}, {3, false, 1}};
    for (const auto& c : cameras) {
        connected->SetCurSel(c.item);
        // The lists for the device ID and sub-device are built again on this notification, which
        // SetCurSel does not send.
        page->OnCommand(IDC_CONNECTED, CBN_SELCHANGE);
        EXPECT_EQ(Control<QWidget>(*page, IDC_DEVICE_ID)->isEnabled(), c.lists) << c.item;
        EXPECT_EQ(Control<QWidget>(*page, IDC_SUBDEVICE)->isEnabled(), c.lists) << c.item;
        // The access reader's five sub-devices and "Not Select" make six entries, against a single
        // entry for the till.
        EXPECT_EQ(Items(Control<CSkinCombo>(*page, IDC_SUBDEVICE)).size(), c.subDevices) << c.item;
    }
    Screenshot(*page, "section5-kinds");
}

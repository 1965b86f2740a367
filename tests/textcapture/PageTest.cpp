/*
 * Drives the text-capture page through its device lists, its options dialog and its parsing
 * section, and checks the results both on screen and in the device library. Most tests seed
 * devices first, open the page, click its controls and then read back through a separate
 * CRovennaExt. The order matters: the page shows what was stored before it opened, and its edits
 * reach the library on a save or when a section is left. Where a click opens a dialog or a message
 * box, a CModalDriver is set up first and the click is queued, so that the test can go on to wait
 * while the driver answers.
 */
#include "TextCaptureTestSupport.h"

#include "TempRoot.h"

#include "ParseOptionsDlg.h"
#include "ParseRuleListDlg.h"
#include "Registry.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "SkinPanel.h"
#include "Windows.h"

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

enum {
    IDC_DEVICES = 13008,
    IDC_MAPPED = 13009,
    IDC_NEW = 13011,
    IDC_DELETE = 13012,
    IDC_MAP = 13013,
    IDC_UNMAP = 13014,
    IDC_OPTIONS = 13259,
    IDC_PARSE_DEVICE = 13030,
};
// The index is the section number, counted from 1, with entry 0 unused. Section 6 has an id
// outside the run of the others, so the table cannot be replaced by arithmetic.
constexpr int kRadios[7] = {0, 13001, 13002, 13003, 13004, 13005, 13219};

// Joins each row's text and its device number, so one comparison covers both: device 3 named "C"
// gives "C#3". A null list gives no rows, so the comparison fails instead of the test crashing.
std::vector<std::string> Rows(CSkinListCtrl* list)
{
    std::vector<std::string> rows;
    for (int i = 0; list && i < list->GetItemCount(); ++i)
        rows.push_back(list->GetItemText(i, 0) + "#" + std::to_string(list->GetItemData(i)));
    return rows;
}

void Select(CSkinListCtrl* list, int row)
{
    // Index -1 addresses all rows, so the old selection is cleared before the new one is set. A
    // negative row therefore leaves nothing selected.
    list->SetItemState(-1, 0, LVIS_SELECTED);
    if (row >= 0)
        list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// Devices 1 "A" and 3 "C" (2 was deleted), both mapped to the program folder.
void SeedDevices(const std::string& folder, bool external3 = false)
{
    // The gap at 2 keeps positions and numbers apart: map position 2 holds device 3, the map
    // length is 2 and the highest number is 3. Code that mixed up these values would pass with
    // devices 1 and 2 but not here.
    CRovennaExt r;
    r.SetDeviceName(1, "A");
    r.CheckFileExist(1, 1);
    r.SetDeviceName(3, "C");
    r.CheckFileExist(3, 1);
    r.SetMaxDeviceIndex(3);
    r.SetMapDeviceIndex(folder.c_str(), 1, 1);
    r.SetMapDeviceIndex(folder.c_str(), 2, 3);
    r.SetMapDeviceLength(folder.c_str(), 2);
    // A definition whose first field is 1 makes device 3 an external one, which the parsing
    // section leaves out.
    if (external3)
        r.ImportDefinition(3, tagROVENNADEFINITION{1, 0, 0, 0, 0});
}

// Looks only for the key's existence, not its contents; the test of the OK button uses it before
// and after the click. The handle is closed as soon as the key has been found.
bool TableWritten()
{
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\CAM", 0, win::KEY_READ, &key) != 0)
        return false;
    win::RegCloseKey(key);
    return true;
}

} // namespace

using TextCapturePageTest = CPageTest;

TEST_F(TextCapturePageTest, OpensWithItsSectionsAndTheDeviceLists)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    for (int section = 1; section <= 6; ++section)
        EXPECT_TRUE(Control<QWidget>(*page, kRadios[section])->isVisible()) << section;
    EXPECT_TRUE(Control<QWidget>(*page, 1202)->isVisible());
    EXPECT_TRUE(Control<QWidget>(*page, 1204)->isVisible());
    EXPECT_TRUE(Control<QWidget>(*page, IDC_DEVICES)->isVisible());
    // The parsing section's device box already exists but must be hidden, since the page opens on
    // section 1.
    EXPECT_FALSE(Control<QWidget>(*page, IDC_PARSE_DEVICE)->isVisible());
    EXPECT_EQ(Rows(Control<CSkinListCtrl>(*page, IDC_DEVICES)), (std::vector<std::string>{"A#1", "C#3"}));
    EXPECT_EQ(Rows(Control<CSkinListCtrl>(*page, IDC_MAPPED)), (std::vector<std::string>{"A#1", "C#3"}));
    Screenshot(*page, "section1");
}

// The lists' headings and the rule rows' captions name what they stand over
// (texts shared with other pages once showed a camera message here).
TEST_F(TextCapturePageTest, HeadingsAndRuleCaptionsNameWhatTheyStandOver)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    EXPECT_EQ(Control<CSkinListCtrl>(*page, IDC_DEVICES)->headerItem()->text(0).toStdString(), "Devices");
    EXPECT_EQ(Control<CSkinListCtrl>(*page, IDC_MAPPED)->headerItem()->text(0).toStdString(), "Mapped devices");
    const std::pair<int, const char*> captions[] = {
        {13018, "Line break"}, {13019, "Transaction break"}, {13020, "Include"}, {13021, "Exclude"},
        {13022, "Invalid"},    {13023, "Replace"},           {13182, "Event"},   {13183, "Additional"}};
    // The id is added to the failure text, as the loop would otherwise not show which caption was
    // wrong.
    for (const auto& [id, text] : captions)
        EXPECT_EQ(Control<CSkinPanel>(*page, id)->GetCaption(), text) << id;
}

TEST_F(TextCapturePageTest, SaveWritesTheGapsLengthAndMaximum)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    page->SaveDevices();
    CRovennaExt r;
    char name[64];
    EXPECT_TRUE(r.GetDeviceName(1, name, sizeof(name)));
    EXPECT_STREQ(name, "A");
    EXPECT_FALSE(r.GetDeviceName(2, name, sizeof(name)));
    EXPECT_TRUE(r.GetDeviceName(3, name, sizeof(name)));
    // Length and maximum differ on purpose: two devices are in the list, but the highest number is
    // 3, and number 2 must not come to life through the save.
    EXPECT_EQ(r.GetDeviceLength(), 2);
    EXPECT_EQ(r.GetMaxDeviceIndex(), 3);
    EXPECT_EQ(r.GetMapDeviceLength(Folder().c_str()), 2);

    // An empty list saves 0 and 0 (the library keeps its highest number).
    CSkinListCtrl* devices = Control<CSkinListCtrl>(*page, IDC_DEVICES);
    // Both lists are emptied through their controls, not through Delete, because the button
    // refuses row 0.
    CSkinListCtrl* mapped = Control<CSkinListCtrl>(*page, IDC_MAPPED);
    devices->DeleteAllItems();
    mapped->DeleteAllItems();
    page->SaveDevices();
    EXPECT_EQ(r.GetDeviceLength(), 0);
    EXPECT_EQ(r.GetMapDeviceLength(Folder().c_str()), 0);
    EXPECT_FALSE(r.GetDeviceName(1, name, sizeof(name)));
}

TEST_F(TextCapturePageTest, NewDeleteMapAndUnmapByClicks)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    CSkinListCtrl* devices = Control<CSkinListCtrl>(*page, IDC_DEVICES);
    CSkinListCtrl* mapped = Control<CSkinListCtrl>(*page, IDC_MAPPED);

    // Row 0 is never deleted.
    Select(devices, 0);
    Click(Control<QWidget>(*page, IDC_DELETE));
    EXPECT_EQ(devices->GetItemCount(), 2);
    // The second row goes with its mapped row.
    Select(devices, 1);
    Click(Control<QWidget>(*page, IDC_DELETE));
    EXPECT_EQ(Rows(devices), std::vector<std::string>{"A#1"});
    EXPECT_EQ(Rows(mapped), std::vector<std::string>{"A#1"});

    // A new device takes the number above the highest ever given.
    Click(Control<QWidget>(*page, IDC_NEW));
    // Number 2 is free, and 3 has just been deleted, yet the new device gets 3 + 1 = 4. Numbers
    // are not reused, so nothing kept under an old number passes to a new device.
    EXPECT_EQ(Rows(devices), (std::vector<std::string>{"A#1", "New Device#4"}));

    // Mapping it, then mapping it again shows 769 and changes nothing.
    Select(devices, 1);
    Click(Control<QWidget>(*page, IDC_MAP));
    EXPECT_EQ(Rows(mapped), (std::vector<std::string>{"A#1", "New Device#4"}));
    CModalDriver driver;
    // The second mapping shows a message box, so this click is queued and answered by the driver,
    // while the first one could be made directly.
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_MAP));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1; }));
    EXPECT_EQ(driver.MessageTexts()[0], Vinchar_GetText(769, VINCHAR_SET_MAIN));
    EXPECT_EQ(mapped->GetItemCount(), 2);

    Select(mapped, 0);
    Click(Control<QWidget>(*page, IDC_UNMAP));
    EXPECT_EQ(Rows(mapped), std::vector<std::string>{"New Device#4"});

    // Leaving section 1 stores the lists; Cancel later keeps them.
    Click(Control<QWidget>(*page, kRadios[3]));
    page->OnCancel();
    CRovennaExt r;
    char name[64];
    // Device 3 was deleted, so its name must be gone from the library as well, not just from the
    // list.
    EXPECT_FALSE(r.GetDeviceName(3, name, sizeof(name)));
    EXPECT_TRUE(r.GetDeviceName(4, name, sizeof(name)));
    EXPECT_STREQ(name, "New Device");
    EXPECT_EQ(r.GetMaxDeviceIndex(), 4);
    EXPECT_EQ(r.GetMapDeviceLength(Folder().c_str()), 1);
    // With A unmapped, the new device moves up to map position 1: the position is 1 and the device
    // number stored there is 4.
    EXPECT_EQ(r.GetMapDeviceIndex(Folder().c_str(), 1), 4);
}

TEST_F(TextCapturePageTest, OptionsWithoutASelectionShow756AndADoubleClickNothing)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    CModalDriver driver;
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_OPTIONS));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1; }));
    EXPECT_EQ(driver.MessageTexts()[0], Vinchar_GetText(756, VINCHAR_SET_MAIN));
    // The argument false stands for the double click, which stays silent without a selection. The
    // message count must remain at the one from the button.
    page->OnDeviceOptions(false);  // the double click on nothing
    EXPECT_EQ(driver.Messages().size(), 1u);
}

TEST_F(TextCapturePageTest, OptionsRenameTheDeviceInBothLists)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    CSkinListCtrl* devices = Control<CSkinListCtrl>(*page, IDC_DEVICES);
    // The percent signs would be altered if the name were used as a format string, and the length
    // goes past what the dialog shows: its first 49 bytes.
    devices->SetItemText(1, 0, "100% %s of a long name that runs past forty-nine bytes");
    Select(devices, 1);
    CModalDriver driver;
    std::string shown;
    driver.Then<CParseOptionsDlg>([&](QWidget* w) {
        auto* dlg = static_cast<CParseOptionsDlg*>(w);
        shown = dlg->Controls().Get<CSkinEdit>(13205)->GetWindowText();
        Screenshot(*dlg, "options");
        dlg->Controls().Get<CSkinEdit>(13205)->SetWindowText("Till %d");
        Click(dlg->Controls().Get<QWidget>(13201));
    });
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_OPTIONS));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(shown, std::string("100% %s of a long name that runs past forty-nine bytes").substr(0, 49));
    EXPECT_EQ(Rows(devices)[1], "Till %d#3");
    // The mapped row still read "C" when the options opened, so it cannot have been matched by
    // text; both rows carry number 3.
    EXPECT_EQ(Rows(Control<CSkinListCtrl>(*page, IDC_MAPPED))[1], "Till %d#3");
}

// New device, options with "Ignore repeated text" ticked, then the parsing
// section and back: the tick is still there, as on a saved device. Options
// set on a new device whose page was closed unsaved are not handed to the
// next new device of that number.
TEST_F(TextCapturePageTest, ANewDevicesOptionsAreKept)
{
    SeedDevices(Folder());
    // Opens the options of the list's last row; `tick` ticks the repeat
    // option before OK. Gives whether it showed ticked.
    auto options = [](CTextCapturePage& page, bool tick) {
        CSkinListCtrl* devices = Control<CSkinListCtrl>(page, IDC_DEVICES);
        Select(devices, devices->GetItemCount() - 1);
        CModalDriver driver;
        bool shown = false;
        driver.Then<CParseOptionsDlg>([&](QWidget* w) {
            auto* dlg = static_cast<CParseOptionsDlg*>(w);
            auto* repeat = dlg->Controls().Get<CSkinButton>(13207);
            shown = repeat->GetCheck() == BST_CHECKED;
            // A click toggles the box, so it is made only when the tick is absent; otherwise
            // asking for a tick would remove it.
            if (tick && !shown)
                Click(repeat);
            Click(dlg->Controls().Get<QWidget>(13201));
        });
        harnixtest::QueueClick(Control<QWidget>(page, IDC_OPTIONS));
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        // Gives the state found on opening, not the one left behind, so a second call shows what
        // the first one stored.
        return shown;
    };
    {
        auto page = OpenPage();
        Click(Control<QWidget>(*page, IDC_NEW));
        EXPECT_FALSE(options(*page, true));
        // Leaving section 1 saves the devices, which gives number 4 a stored device; coming back
        // then shows whether its tick lasted.
        Click(Control<QWidget>(*page, kRadios[2]));
        Click(Control<QWidget>(*page, kRadios[1]));
        EXPECT_TRUE(options(*page, false)) << "the option set on the new device is kept";
        CRovennaExt r;
        EXPECT_EQ(r.GetIgnoreRepeat(4), 1);
        page->OnCancel();
    }
    {
        // Options on a new device, then the page closed without a save.
        auto page = OpenPage();
        Click(Control<QWidget>(*page, IDC_NEW));
        EXPECT_FALSE(options(*page, true));
        page->OnCancel();
    }
    auto page = OpenPage();
    Click(Control<QWidget>(*page, IDC_NEW));
    // Number 4 was saved by the first page, so the second page's new device was 5. That page
    // closed unsaved, so 5 is given out again here, and the options set on the abandoned device
    // must not come with it.
    EXPECT_EQ(Rows(Control<CSkinListCtrl>(*page, IDC_DEVICES)).back(), "New Device#5");
    EXPECT_FALSE(options(*page, false)) << "a new device starts with no options";
}

// A device renamed after a shipped kind gets its definition with the next
// save: its options then offer the sub-device count and show its parse type,
// and an outside-parsed kind leaves the parsing section.
TEST_F(TextCapturePageTest, ShippedKindsOpenTheOptionsCountAndTheParseType)
{
    // The definitions have to be in the folder before the devices are saved, as the save looks up
    // the kinds by name. Overwriting keeps a copy left by an earlier run from making copy_file
    // throw.
    std::filesystem::copy_file(OSTREL_BIN_DIR "/RovennaDevices.ini", Folder() + "/RovennaDevices.ini",
                               std::filesystem::copy_options::overwrite_existing);
    SeedDevices(Folder());
    auto page = OpenPage();
    CSkinListCtrl* devices = Control<CSkinListCtrl>(*page, IDC_DEVICES);
    devices->SetItemText(0, 0, "Access reader hall");
    devices->SetItemText(1, 0, "External parser 2");
    Click(Control<QWidget>(*page, kRadios[2]));  // the devices are saved
    // Two devices are mapped but one is offered: "External parser 2" has become external through
    // its new name alone.
    EXPECT_EQ(Control<CSkinCombo>(*page, IDC_PARSE_DEVICE)->GetCount(), 1) << "the external kind is not parsed here";
    Click(Control<QWidget>(*page, kRadios[1]));
    Select(devices, 0);
    CModalDriver driver;
    bool countEnabled = false, parseType = false;
    driver.Then<CParseOptionsDlg>([&](QWidget* w) {
        auto* dlg = static_cast<CParseOptionsDlg*>(w);
        countEnabled = dlg->Controls().Get<QWidget>(13212)->isEnabled();
        parseType = dlg->Controls().Get<CSkinButton>(13206)->GetCheck() == BST_CHECKED;
        Click(dlg->Controls().Get<QWidget>(13202));
    });
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_OPTIONS));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(countEnabled);
    EXPECT_TRUE(parseType);
}

TEST_F(TextCapturePageTest, ParsingSectionOffersInternalDevicesAndKeepsTypedOrders)
{
    SeedDevices(Folder(), /*external3=*/true);
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kRadios[2]));
    CSkinCombo* devices = Control<CSkinCombo>(*page, IDC_PARSE_DEVICE);
    ASSERT_EQ(devices->GetCount(), 1);  // the external device is not offered
    EXPECT_EQ(devices->GetLBText(0), "A");
    EXPECT_EQ(page->Controller().GetCurrentDevice(), 1);
    // The first and last fields are fixed at 1 and 8 and disabled; the six between them, 13194 to
    // 13199, are what the user can order.
    EXPECT_EQ(Control<CSkinEdit>(*page, 13193)->GetWindowText(), "1");
    EXPECT_EQ(Control<CSkinEdit>(*page, 13200)->GetWindowText(), "8");
    EXPECT_FALSE(Control<QWidget>(*page, 13193)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(*page, 13200)->isEnabled());
    Screenshot(*page, "section2");

    // The last value carries a stray letter to show that the leading digits count: "7x" is stored
    // as 7.
    const char* typed[6] = {"3", "2", "4", "5", "6", "7x"};
    for (int i = 0; i < 6; ++i)
        Control<CSkinEdit>(*page, 13194 + i)->SetWindowText(typed[i]);
    // 2 -> 6 -> 3: the order survives section 6.
    Click(Control<QWidget>(*page, kRadios[6]));
    Click(Control<QWidget>(*page, kRadios[3]));
    CRovennaExt r;
    int order[10];
    // The size is given in bytes: 40 for ten ints of 4 bytes. Six typed values fill the front and
    // the other four places read 0.
    r.GetParsingOrder(1, order, 40);
    EXPECT_EQ(std::vector<int>(order, order + 10), (std::vector<int>{3, 2, 4, 5, 6, 7, 0, 0, 0, 0}));

    // A cleared field stores 0.
    Click(Control<QWidget>(*page, kRadios[2]));
    // Field 13195 is the second editable one, 13194 + 1, so its value lands in order[1].
    Control<CSkinEdit>(*page, 13195)->SetWindowText("");
    Click(Control<QWidget>(*page, kRadios[1]));
    r.GetParsingOrder(1, order, 40);
    EXPECT_EQ(order[1], 0);
}

TEST_F(TextCapturePageTest, NoDeviceStoresNoOrder)
{
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kRadios[2]));
    EXPECT_EQ(page->Controller().GetCurrentDevice(), -1);
    EXPECT_EQ(Control<CSkinEdit>(*page, 13194)->GetWindowText(), "");
    Click(Control<QWidget>(*page, kRadios[3]));
    // With no device the current number is -1, and leaving the section must not create a file for
    // a device that does not exist.
    EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/rovenna/device1.ini"));
}

TEST_F(TextCapturePageTest, RuleButtonsOpenTheRuleListOfTheirType)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    Click(Control<QWidget>(*page, kRadios[2]));
    CModalDriver driver;
    std::string title;
    driver.Then<CParseRuleListDlg>([&](QWidget* w) {
        auto* dlg = static_cast<CParseRuleListDlg*>(w);
        Screenshot(*dlg, "rulelist");
        Click(dlg->Controls().Get<QWidget>(13033));
    });
    // The wait is the real check: it succeeds only once the rule list's step has run and its
    // dialog has closed again.
    harnixtest::QueueClick(Control<QWidget>(*page, 13184));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
}

TEST_F(TextCapturePageTest, OkWithoutSourcesWritesTheTablesAndClosesThePage)
{
    SeedDevices(Folder());
    auto page = OpenPage();
    // Checked before the click too, so that a key left over from elsewhere cannot make the later
    // check pass.
    EXPECT_FALSE(TableWritten());
    Click(Control<QWidget>(*page, 1202));
    EXPECT_TRUE(TableWritten());
    EXPECT_FALSE(page->isVisible());
    // OK hides the page but does not destroy it; the test still owns it, so its controller can be
    // asked afterwards.
    EXPECT_FALSE(page->Controller().GetSourcesVisited());
}

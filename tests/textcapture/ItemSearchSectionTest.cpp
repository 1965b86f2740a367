// The text-capture page's item-search section and its mapping dialog, driven
// by clicks: entries added through the dialog reach the database library when
// the section is left, the dialog's OK refuses incomplete entries, and rows
// keep the numbers they were added under.

#include "TextCaptureTestSupport.h"

#include "ItemSearchMapDlg.h"
#include "PradonExt.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "Vinchar.h"

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

enum {
    IDC_IS_LIST = 13042,
    IDC_IS_NEW = 13043,
    IDC_IS_EDIT = 13044,
    IDC_IS_DELETE = 13045,
    IDC_IS_DEVICE = 13059,
    IDC_NAME = 13125,
    IDC_OK = 13227,
};
// Indexed by section number, so kRadios[4] is the button that opens section 4; entry 0 only fills
// the slot, because sections count from 1. The ids are not an unbroken run (section 6 has 13219),
// so a base id plus an offset would not do.
constexpr int kRadios[7] = {0, 13001, 13002, 13003, 13004, 13005, 13219};

// One mapped device: 1 "Till", parsing XML or plain text.
void MapDevice(const std::string& folder, bool xml)
{
    // The last two calls fill the folder's map: position 1 holds device number 1, and the length
    // says that one position counts. The tests call this before the page opens, so that the
    // section has a device to offer.
    CRovennaExt r;
    r.SetDeviceName(1, "Till");
    r.CheckFileExist(1, 1);
    r.SetUseXML(1, xml ? 1 : 0);
    r.SetMaxDeviceIndex(1);
    r.SetMapDeviceIndex(folder.c_str(), 1, 1);
    r.SetMapDeviceLength(folder.c_str(), 1);
}

// Builds an entry for seeding the library directly, without the dialog. Source kind 2 is what the
// dialog gives for a plain-text device, so it fits the devices made with xml false.
_tagITEMSEARCHINFO Entry(const char* name)
{
    _tagITEMSEARCHINFO e;
    e.strItemName = name;
    e.nSourceKind = 2;
    e.nChoice = 0;
    e.nSecond = 0;
    e.nLink = 0;
    return e;
}

class ItemSearchSectionTest : public CPageTest {
protected:
    // Devices and stored entries must be in the libraries before this call. The caller owns the
    // page and has to keep it alive for as long as it uses control pointers taken from it.
    std::unique_ptr<CTextCapturePage> OpenSection()
    {
        auto page = OpenPage();
        Click(Control<QWidget>(*page, kRadios[4]));
        return page;
    }
    // Clicks a page button; each name is typed into the dialog in turn and
    // OK clicked (an empty name first shows the refusal).
    static std::vector<std::string> AddThroughDialog(CTextCapturePage& page, std::vector<std::string> names,
                                                     CItemSearchMapDlg** shot = nullptr)
    {
        // The driver has to exist before New is clicked, since its steps are what answers the
        // modal dialog that the click opens.
        CModalDriver driver;
        for (const std::string& name : names) {
            // The step runs later, during WaitUntil, when the loop variable is gone, so name and
            // shot are captured by value.
            driver.Then<CItemSearchMapDlg>([name, shot](QWidget* w) {
                auto* dlg = static_cast<CItemSearchMapDlg*>(w);
                dlg->Controls().Get<CSkinEdit>(IDC_NAME)->SetWindowText(name.c_str());
                if (shot && !name.empty())
                    Screenshot(*dlg, "itemsearch_dialog");
                // Queued, so that this step returns before OK is handled. A refusal opens a
                // message box, and a direct click would hold the step inside it.
                QMetaObject::invokeMethod(dlg->Controls().Find(IDC_OK), "click", Qt::QueuedConnection);
            });
        }
        harnixtest::QueueClick(Control<QWidget>(page, IDC_IS_NEW));
        // Both conditions count: the last step only queues its OK click, so the dialog can still
        // be open when the steps are through. EXPECT is used because ASSERT needs a function that
        // returns void.
        EXPECT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        return driver.MessageTexts();
    }
    static void SelectRow(CTextCapturePage& page, int row)
    {
        Control<CSkinListCtrl>(page, IDC_IS_LIST)->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
};

} // namespace

TEST_F(ItemSearchSectionTest, NewEntryIsListedAndStoredWhenTheSectionIsLeft)
{
    MapDevice(Folder(), false);
    auto page = OpenSection();
    ASSERT_EQ(Control<CSkinCombo>(*page, IDC_IS_DEVICE)->GetCount(), 1);
    CItemSearchMapDlg* shot = nullptr;
    // Two names but one dialog: OK on the empty name is refused, so the second step finds the same
    // dialog still open and completes it with "Amount".
    const auto messages = AddThroughDialog(*page, {"", "Amount"}, &shot);
    // The empty name is refused with its message; the dialog stays open.
    EXPECT_EQ(messages, (std::vector<std::string>{Vinchar_GetText(755, VINCHAR_SET_MAIN)}));
    CSkinListCtrl* list = Control<CSkinListCtrl>(*page, IDC_IS_LIST);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "Amount");
    EXPECT_EQ(list->GetItemData(0), 1u);
    Screenshot(*page, "section4");

    // Going to section 1 is what stores the entries. They are then read back through a separate
    // CPradonExt under device number 1, not from the page's own list.
    Click(Control<QWidget>(*page, kRadios[1]));
    CPradonExt p;
    const auto stored = p.ItemSearch(1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].strItemName, "Amount");
    EXPECT_EQ(stored[0].nSourceKind, 2);  // a plain-text device offers text pairs only
}

TEST_F(ItemSearchSectionTest, TableFieldEntryNeedsATableAndAField)
{
    // With an XML device, a name alone is not enough: the name passes, but no table or field is
    // chosen, so OK answers with text 779 instead of the missing-name text 755.
    MapDevice(Folder(), true);
    auto page = OpenSection();
    CModalDriver driver;
    driver.Then<CItemSearchMapDlg>([](QWidget* w) {
        auto* dlg = static_cast<CItemSearchMapDlg*>(w);
        dlg->Controls().Get<CSkinEdit>(IDC_NAME)->SetWindowText("Total");
        QMetaObject::invokeMethod(dlg->Controls().Find(IDC_OK), "click", Qt::QueuedConnection);
    });
    // The refused dialog is still open, so a second step has to cancel it; otherwise a modal
    // widget would remain and the wait below would fail.
    driver.Then<CItemSearchMapDlg>([](QWidget* w) { static_cast<CItemSearchMapDlg*>(w)->OnCancel(); });
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_IS_NEW));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{Vinchar_GetText(779, VINCHAR_SET_MAIN)}));
    EXPECT_EQ(Control<CSkinListCtrl>(*page, IDC_IS_LIST)->GetItemCount(), 0);
}

TEST_F(ItemSearchSectionTest, DeleteKeepsRowNumbersAndAnEmptyListClearsTheDevice)
{
    // Traced: A, B, C carry 1, 2, 3. Deleting A leaves B with 2 and C with 3. D is then added at
    // position 2 and gets 2 + 1 = 3, the same number as C. So an item's number is not a unique
    // key, nor is it its current position.
    MapDevice(Folder(), false);
    {
        CPradonExt p;
        const _tagITEMSEARCHINFO entries[] = {Entry("A"), Entry("B"), Entry("C")};
        // The entries are stored before the page opens, because the section fills its list from
        // the library.
        p.SetItemSearchElement(1, entries, 3);
    }
    auto page = OpenSection();
    CSkinListCtrl* list = Control<CSkinListCtrl>(*page, IDC_IS_LIST);
    ASSERT_EQ(list->GetItemCount(), 3);
    SelectRow(*page, 0);
    Click(Control<QWidget>(*page, IDC_IS_DELETE));
    ASSERT_EQ(list->GetItemCount(), 2);
    AddThroughDialog(*page, {"D"});
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(2, 0), "D");
    EXPECT_EQ(list->GetItemData(1), 3u);  // "C" keeps its number
    EXPECT_EQ(list->GetItemData(2), 3u);  // the new row: position + 1 when added

    // The counter only repeats the step three times. Row 0 is the target each time because the
    // remaining rows move up after a deletion, and it must be selected again before each click.
    for (int i = 0; i < 3; ++i) {
        SelectRow(*page, 0);
        Click(Control<QWidget>(*page, IDC_IS_DELETE));
    }
    EXPECT_EQ(list->GetItemCount(), 0);
    // Leaving the section with an empty list must still write: A, B and C were stored for device 1
    // at the start and have to be gone afterwards.
    Click(Control<QWidget>(*page, kRadios[1]));
    CPradonExt p;
    EXPECT_TRUE(p.ItemSearch(1).empty());
}

TEST_F(ItemSearchSectionTest, ModifyNeedsARowAndCancelKeepsTheEntry)
{
    MapDevice(Folder(), false);
    {
        CPradonExt p;
        const _tagITEMSEARCHINFO entries[] = {Entry("A"), Entry("B")};
        p.SetItemSearchElement(1, entries, 2);
    }
    auto page = OpenSection();
    CSkinListCtrl* list = Control<CSkinListCtrl>(*page, IDC_IS_LIST);
    ASSERT_EQ(list->GetItemCount(), 2);
    {
        // Modify without a selected row names the missing choice.
        CModalDriver driver;
        harnixtest::QueueClick(Control<QWidget>(*page, IDC_IS_EDIT));
        // No dialog step is registered here, so the wait counts messages instead of steps, and
        // then makes sure the message box has closed.
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1 && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{"Please select an entry first."}));
    }
    SelectRow(*page, 1);
    {
        // Cancel leaves the row and its entry; the entry never links to itself.
        CModalDriver driver;
        // Starts at -1, a count no combo box gives, so the check below fails if the dialog step
        // did not run.
        int linkChoices = -1;
        driver.Then<CItemSearchMapDlg>([&](QWidget* w) {
            auto* dlg = static_cast<CItemSearchMapDlg*>(w);
            linkChoices = dlg->Controls().Get<CSkinCombo>(13253)->GetCount();
            // The name is changed before the cancel, so that an edit leaking into the row or the
            // entry would show up below.
            dlg->Controls().Get<CSkinEdit>(IDC_NAME)->SetWindowText("Changed");
            dlg->OnCancel();
        });
        harnixtest::QueueClick(Control<QWidget>(*page, IDC_IS_EDIT));
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(linkChoices, 2);  // "<Not Select Data>" and "A"
    }
    EXPECT_EQ(list->GetItemText(1, 0), "B");
    // The row's text and the page's entry list are checked separately, since a change could reach
    // one and miss the other.
    EXPECT_EQ(page->ItemSearchList().Entry(1).strItemName, "B");
    {
        // Row 1 is still selected from before. The dialog must start from "B" again, not from the
        // cancelled "Changed", and this time OK carries the new name into both row and entry.
        CModalDriver driver;
        driver.Then<CItemSearchMapDlg>([](QWidget* w) {
            auto* dlg = static_cast<CItemSearchMapDlg*>(w);
            EXPECT_EQ(dlg->Controls().Get<CSkinEdit>(IDC_NAME)->GetWindowText(), "B");
            dlg->Controls().Get<CSkinEdit>(IDC_NAME)->SetWindowText("Renamed");
            QMetaObject::invokeMethod(dlg->Controls().Find(IDC_OK), "click", Qt::QueuedConnection);
        });
        harnixtest::QueueClick(Control<QWidget>(*page, IDC_IS_EDIT));
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    }
    EXPECT_EQ(list->GetItemText(1, 0), "Renamed");
    EXPECT_EQ(page->ItemSearchList().Entry(1).strItemName, "Renamed");
}

TEST_F(ItemSearchSectionTest, SwitchingDevicesStoresTheFormerDevicesEntries)
{
    MapDevice(Folder(), false);
    {
        // Adds device 2 beside the one from MapDevice: map position 2 holds device 2, and the map
        // length and the highest number both rise to 2.
        CRovennaExt r;
        r.SetDeviceName(2, "Kiosk");
        r.CheckFileExist(2, 1);
        r.SetMaxDeviceIndex(2);
        r.SetMapDeviceIndex(Folder().c_str(), 2, 2);
        r.SetMapDeviceLength(Folder().c_str(), 2);
        CPradonExt p;
        const _tagITEMSEARCHINFO one[] = {Entry("A"), Entry("B")};
        p.SetItemSearchElement(1, one, 2);
        const _tagITEMSEARCHINFO two[] = {Entry("K")};
        p.SetItemSearchElement(2, two, 1);
    }
    auto page = OpenSection();
    CSkinCombo* devices = Control<CSkinCombo>(*page, IDC_IS_DEVICE);
    ASSERT_EQ(devices->GetCount(), 2);
    CSkinListCtrl* list = Control<CSkinListCtrl>(*page, IDC_IS_LIST);
    ASSERT_EQ(list->GetItemCount(), 2);
    // A double click without a selected row opens nothing and says nothing.
    {
        CModalDriver driver;
        // Called directly rather than queued, because nothing modal is expected to open.
        page->OnNotify(IDC_IS_LIST, NM_DBLCLK, nullptr);
        EXPECT_TRUE(driver.Messages().empty());
    }
    SelectRow(*page, 0);
    Click(Control<QWidget>(*page, IDC_IS_DELETE));
    // Setting the selection from code does not by itself announce a change, as with a plain Win32
    // combo box, so the notification is sent by hand.
    devices->SetCurSel(1);
    page->OnCommand(IDC_IS_DEVICE, CBN_SELCHANGE);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "K");
    CPradonExt p;
    // Device 1 had A and B; deleting A and switching must store B alone under 1. Device 2 must
    // keep its one entry, which shows that the old list was not written under the new device.
    const auto stored = p.ItemSearch(1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].strItemName, "B");
    EXPECT_EQ(p.ItemSearch(2).size(), 1u);
}

TEST_F(ItemSearchSectionTest, NamePairStartsTickedOnKindThreeAndNeedsAName)
{
    MapDevice(Folder(), true);
    {
        CPradonExt p;
        p.SetUseDatabase(1, 1, 3, "server", "texts", "user", "secret");
    }
    auto page = OpenSection();
    CModalDriver driver;
    // Both flags start at the opposite of the expected result, so a dialog step that never ran
    // cannot pass.
    bool namePairTicked = false, textPairEnabled = true;
    driver.Then<CItemSearchMapDlg>([&](QWidget* w) {
        auto* dlg = static_cast<CItemSearchMapDlg*>(w);
        namePairTicked = dlg->Controls().Get<CSkinButton>(13127)->GetCheck() == BST_CHECKED;
        textPairEnabled = dlg->Controls().Find(13256)->isEnabled();
        dlg->Controls().Get<CSkinEdit>(IDC_NAME)->SetWindowText("Clerk");
        QMetaObject::invokeMethod(dlg->Controls().Find(IDC_OK), "click", Qt::QueuedConnection);
    });
    // The first OK had a name but nothing in field 13223 and was refused with text 780. This step
    // fills that field in the same dialog and confirms again.
    driver.Then<CItemSearchMapDlg>([](QWidget* w) {
        auto* dlg = static_cast<CItemSearchMapDlg*>(w);
        dlg->Controls().Get<CSkinEdit>(13223)->SetWindowText("CLERK");
        QMetaObject::invokeMethod(dlg->Controls().Find(IDC_OK), "click", Qt::QueuedConnection);
    });
    harnixtest::QueueClick(Control<QWidget>(*page, IDC_IS_NEW));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(namePairTicked);
    EXPECT_FALSE(textPairEnabled);
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{Vinchar_GetText(780, VINCHAR_SET_MAIN)}));
    ASSERT_EQ(page->ItemSearchList().Count(), 1);
    // The ticked name pair is stored as source kind 0, and the text of field 13223 ends up in
    // strName1.
    EXPECT_EQ(page->ItemSearchList().Entry(0).nSourceKind, 0);
    EXPECT_EQ(page->ItemSearchList().Entry(0).strName1, "CLERK");
}

/*
 * Drives the options, rule list and rule edit dialogs as a user would and checks what they hand
 * back to CRovennaExt or to the caller's rule. The dialogs mostly run modally, so a test first
 * queues its steps on a CModalDriver and then starts the dialog from the event loop; a step runs
 * when the window it waits for is in front. Results are checked once the modal loop has ended.
 * Steps capture the test's locals by reference, so the dialog, the driver and the data they touch
 * must live until the run is over.
 */
#include "TextCaptureTestSupport.h"

#include "ParseOptionsDlg.h"
#include "ParseRuleEditDlg.h"
#include "ParseRuleListDlg.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QToolTip>

#include <cstring>
#include <string>
#include <vector>

using namespace textcapturetest;
using harnixtest::CModalDriver;

namespace {

// Gives the tests a device 1 named "Till" in the store, since the dialogs here are opened for that
// device.
class RuleDialogTest : public CPageTest {
protected:
    void SetUp() override
    {
        CPageTest::SetUp();
        m_rovenna.SetDeviceName(1, "Till");
        m_rovenna.CheckFileExist(1, 1);
    }
    void TearDown() override
    {
        // The event editor is static and may be a lambda holding references to a test's locals, so
        // it is emptied before the next test can call it. With an empty editor the event button
        // opens the real CEventActionDlg.
        CParseRuleEditDlg::SetEventEditor({});
        CPageTest::TearDown();
    }
    CRovennaExt m_rovenna;
};

template <class T>
T* Get(CTextPopup* dlg, int id)
{
    // A missing control is reported with its id but the pointer is still returned, as EXPECT does
    // not end the test.
    T* control = dlg->Controls().Get<T>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Runs `dialog` modally while `steps` drive it.
void RunModal(CSkinWindow& dialog, CModalDriver& driver)
{
    // DoModal blocks in its own event loop, so it is started from a timer; the wait below turns
    // the loop that fires it.
    QTimer::singleShot(0, [&] { dialog.DoModal(); });
    // Both conditions are needed: the last step may be done while the dialog is still closing, and
    // the callers read stored data right after this. A failed ASSERT leaves this helper alone, not
    // the test that called it.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
}


} // namespace

// Follows the options dialog from the stored values, through two texts that are too long, to OK,
// and checks that the shortened texts are the ones stored.
TEST_F(RuleDialogTest, OptionsOkStoresInOrderAndCutsTheCount)
{
    m_rovenna.ImportDefinition(1, tagROVENNADEFINITION{0, 0, 0, 1, 1});
    m_rovenna.SetSubDeviceCount(1, 2);
    char name[CParseOptionsDlg::kNameBufferSize] = "Till";
    CParseOptionsDlg dlg;
    dlg.SetNameBuffer(name);
    dlg.SetRovennaExt(&m_rovenna);
    dlg.SetDeviceIndex(1);
    CModalDriver driver;
    driver.Then<CParseOptionsDlg>([&](QWidget*) {
        EXPECT_EQ(Get<CSkinButton>(&dlg, 13206)->GetCheck(), BST_CHECKED);
        // The box is ticked from the start but locked, so the user can see the setting and not
        // change it.
        EXPECT_FALSE(Get<QWidget>(&dlg, 13206)->isEnabled());
        EXPECT_EQ(Get<CSkinEdit>(&dlg, 13212)->GetWindowText(), "2");
        Click(Get<QWidget>(&dlg, 13207));
        Click(Get<QWidget>(&dlg, 13210));
        // The message box it raises is answered from the driver's next turn.
        QTimer::singleShot(0, [&] { Get<CSkinEdit>(&dlg, 13212)->SetWindowText("12345678"); });
    });
    // One recorded message and the dialog in front again mean that the box has been answered and
    // the field has been corrected. Eight digits were set, seven stay.
    driver.Then([&](QWidget* w) { return w == &dlg && driver.Messages().size() == 1; }, [&](QWidget*) {
        EXPECT_EQ(Get<CSkinEdit>(&dlg, 13212)->GetWindowText(), "1234567") << "the field shows what is stored";
        // The name is cut in its field too, and says so.
        QTimer::singleShot(0, [&] { Get<CSkinEdit>(&dlg, 13205)->SetWindowText(std::string(60, 'n').c_str()); });
    });
    driver.Then([&](QWidget* w) { return w == &dlg && driver.Messages().size() == 2; }, [&](QWidget*) {
        EXPECT_EQ(Get<CSkinEdit>(&dlg, 13205)->GetWindowText(), std::string(49, 'n'));
        Click(Get<QWidget>(&dlg, 13201));
    });
    RunModal(dlg, driver);
    // Stops the test here if a box is missing, as the next lines index both messages.
    ASSERT_EQ(driver.Messages().size(), 2u);
    EXPECT_EQ(driver.Messages()[0].text, "The text may hold at most 7 bytes (a digit or plain letter takes one byte, "
                                         "other letters two or three); it has been shortened.");
    EXPECT_NE(driver.Messages()[1].text.find("49"), std::string::npos) << driver.Messages()[1].text;
    EXPECT_EQ(std::string(name), std::string(49, 'n'));
    EXPECT_EQ(m_rovenna.GetIgnoreRepeat(1), 1);
    EXPECT_EQ(m_rovenna.GetUseXML(1), 1);
    EXPECT_EQ(m_rovenna.GetUseRtrim(1), 0);
    // The number comes from the shortened field text, not from the eight digits first entered.
    EXPECT_EQ(m_rovenna.GetSubDeviceCount(1), 1234567u);
}

TEST_F(RuleDialogTest, OptionsWithoutSubDevicesStoreZeroAndCancelWritesNothing)
{
    // A count of 5 tells the two outcomes apart: Cancel has to leave it, OK has to replace it with
    // 0.
    m_rovenna.SetSubDeviceCount(1, 5);
    char name[CParseOptionsDlg::kNameBufferSize] = "Till";
    {
        // The first dialog has its own block, so it is gone before a second one is opened on the
        // same device and name buffer.
        CParseOptionsDlg dlg;
        dlg.SetNameBuffer(name);
        dlg.SetRovennaExt(&m_rovenna);
        dlg.SetDeviceIndex(1);
        CModalDriver driver;
        driver.Then<CParseOptionsDlg>([&](QWidget*) {
            EXPECT_FALSE(Get<QWidget>(&dlg, 13212)->isEnabled());
            // Changes a setting before Cancel; without a change the checks below would pass even
            // if Cancel stored the fields.
            Click(Get<QWidget>(&dlg, 13208));
            Click(Get<QWidget>(&dlg, 13202));
        });
        RunModal(dlg, driver);
    }
    EXPECT_EQ(m_rovenna.GetUseRtrim(1), 0);
    EXPECT_EQ(m_rovenna.GetSubDeviceCount(1), 5u);
    CParseOptionsDlg dlg;
    dlg.SetNameBuffer(name);
    dlg.SetRovennaExt(&m_rovenna);
    dlg.SetDeviceIndex(1);
    CModalDriver driver;
    driver.Then<CParseOptionsDlg>([&](QWidget*) { Click(Get<QWidget>(&dlg, 13201)); });
    RunModal(dlg, driver);
    // The count field is locked for this device, and OK then stores 0 instead of keeping the old
    // 5.
    EXPECT_EQ(m_rovenna.GetSubDeviceCount(1), 0u);
}

// Deletes the one stored rule and confirms, which has to bring the section's count down to 0.
TEST_F(RuleDialogTest, OkOnAnEmptyListOnlySetsTheLength)
{
    // The section gets its length first, then the entry at index 0 is filled.
    m_rovenna.SetSectionLength(1, 3, 1);
    m_rovenna.SetSectionData(1, 3, 0, 0x10, 0, "OLD", 0, 0, nullptr);
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 3, "Include");
    CModalDriver driver;
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        CSkinListCtrl* list = Get<CSkinListCtrl>(&dlg, 13039);
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0, 5), "OLD");
        // The delete button works on the selected row, so the row has to be selected before the
        // click.
        list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Click(Get<QWidget>(&dlg, 13038));
        EXPECT_EQ(list->GetItemCount(), 0);
        Click(Get<QWidget>(&dlg, 13034));
    });
    RunModal(dlg, driver);
    EXPECT_EQ(m_rovenna.GetSectionData(1, 3)->nCount, 0);
}

// A section of type 1 takes a single rule, so the add button is closed while a row exists and
// opens again when the row is deleted.
TEST_F(RuleDialogTest, ALineBreakHoldsOneRule)
{
    m_rovenna.SetSectionLength(1, 1, 1);
    // Byte A 0x00 means hex form, so this text is two bytes, 0x0D and 0x0A, and the list shows it
    // as pairs again.
    m_rovenna.SetSectionData(1, 1, 0, 0x00, 0x00, "0D 0A", 0, 0, nullptr);
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 1, "Line break");
    CModalDriver driver;
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        EXPECT_FALSE(Get<QWidget>(&dlg, 13036)->isEnabled());
        EXPECT_EQ(Get<CSkinListCtrl>(&dlg, 13039)->GetItemText(0, 5), "0D 0A");
        Get<CSkinListCtrl>(&dlg, 13039)->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Click(Get<QWidget>(&dlg, 13038));
        EXPECT_TRUE(Get<QWidget>(&dlg, 13036)->isEnabled());
        // The list is empty in the dialog at this point, while the store still has its rule;
        // Cancel drops the difference.
        Click(Get<QWidget>(&dlg, 13033));
    });
    RunModal(dlg, driver);
    EXPECT_EQ(m_rovenna.GetSectionData(1, 1)->nCount, 1);  // Cancel wrote nothing
}

// Adds a rule from an empty list: the list dialog opens the edit dialog, takes over its rule on OK
// and writes the section on its own OK.
TEST_F(RuleDialogTest, AddingATypeOneRuleThroughTheEditDialog)
{
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 1, "Line break");
    CModalDriver driver;
    // The click opens another modal dialog and would not return until that one closes. Queued, it
    // lets this step end so that the next step can drive the edit dialog.
    driver.Then<CParseRuleListDlg>([&](QWidget*) { harnixtest::QueueClick(Get<QWidget>(&dlg, 13036)); });
    driver.Then<CParseRuleEditDlg>([&](QWidget* w) {
        auto* edit = static_cast<CParseRuleEditDlg*>(w);
        Screenshot(*edit, "ruleedit");
        EXPECT_FALSE(Get<QWidget>(edit, 13191)->isEnabled());
        // Type 1 offers the six-entry comparison list.
        EXPECT_EQ(Get<CSkinCombo>(edit, 13161)->GetCount(), 6);
        Get<CSkinEdit>(edit, 13166)->SetWindowText("0D 0A");
        Click(Get<QWidget>(edit, 13156));
    });
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        EXPECT_EQ(Get<CSkinListCtrl>(&dlg, 13039)->GetItemCount(), 1);
        // The rule just added is the one this type may hold, so adding is closed again.
        EXPECT_FALSE(Get<QWidget>(&dlg, 13036)->isEnabled());
        Click(Get<QWidget>(&dlg, 13034));
    });
    RunModal(dlg, driver);
    const tagROVENNASECTION* s = m_rovenna.GetSectionData(1, 1);
    ASSERT_EQ(s->nCount, 1);
    // The typed text is stored as the bytes it names, not as its five characters.
    EXPECT_EQ(s->entries[0].keyword, (std::vector<win::BYTE>{0x0D, 0x0A}));
    EXPECT_EQ(s->entries[0].byB, RULE_KIND_OFFSET);  // kind 8 with an offset field
}

// Once filled, the rule list selects whole rows, underlines the row under
// the mouse, shows a cut text whole as a tip, has flat bars and black text.
TEST_F(RuleDialogTest, TheFilledRuleListHasItsStyles)
{
    m_rovenna.SetSectionLength(1, 6, 2);
    m_rovenna.SetReplaceData(1, 6, 0, 0x10, "A keyword far too long for its column to show it whole", 0x10, "B");
    m_rovenna.SetReplaceData(1, 6, 1, 0x10, "C", 0x10, "D");
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 6, "Replace");
    // The dialog is set up and shown without a modal loop, so the test can send events itself; for
    // the same reason it has to destroy the window at the end.
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CSkinListCtrl* list = Get<CSkinListCtrl>(&dlg, 13039);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetExtendedStyle(),
              LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINEHOT | LVS_EX_INFOTIP | LVS_EX_FLATSB);
    EXPECT_EQ(list->GetTextColor(), 0x00000000u);
    // The colour is also checked in the palette, since that is what Qt paints with, beside the
    // value the list reports.
    EXPECT_EQ(list->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));

    // The row under the mouse is the hot one, drawn underlined.
    const QPoint over = list->visualItemRect(list->topLevelItem(1)).center();
    const QImage before = list->viewport()->grab().toImage();
    // The move is sent straight to the viewport, so the place of the real mouse pointer plays no
    // part.
    QMouseEvent move(QEvent::MouseMove, over, list->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_EQ(list->GetHotItem(), 1);
    // Gives the list a turn of the event loop for its repaint before the second picture is taken.
    QCoreApplication::processEvents();
    EXPECT_NE(list->viewport()->grab().toImage(), before) << "the hot row is drawn otherwise";
    harnixtest::SaveScreenshot(dlg, "popup-parse-rules.png");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    // No row is hot once the pointer has left, and -1 says so.
    EXPECT_EQ(list->GetHotItem(), -1);

    // A tip over the cut first keyword shows it whole.
    const QString keyword = QStringLiteral("A keyword far too long for its column to show it whole");
    QTreeWidgetItem* first = list->topLevelItem(0);
    int column = 0;
    // Looks for the column by its text, so the test does not depend on the column order. If no
    // column matches, the loop ends at columnCount() and the assertion below stops the test.
    while (column < list->columnCount() && first->text(column) != keyword)
        ++column;
    ASSERT_LT(column, list->columnCount()) << "the keyword is listed";
    const QRect cell = list->visualRect(list->model()->index(0, column));
    const QPoint at(cell.left() + 8, cell.center().y());
    QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &tip);
    // The tip may come up later than the event that asks for it, so its visibility is waited for.
    EXPECT_TRUE(harnixtest::WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text().toStdString(), "A keyword far too long for its column to show it whole");
    // The tip belongs to the whole application and would otherwise still be there for a later
    // test.
    QToolTip::hideText();
    dlg.DestroyWindow();
}

TEST_F(RuleDialogTest, ReplaceRowsThatCannotBeStoredAreSkipped)
{
    m_rovenna.SetSectionLength(1, 6, 2);
    // Two complete pairs, A to B and C to D. The first is made incomplete in the dialog, so the
    // second has to move up to index 0 when the list is stored.
    m_rovenna.SetReplaceData(1, 6, 0, 0x10, "A", 0x10, "B");
    m_rovenna.SetReplaceData(1, 6, 1, 0x10, "C", 0x10, "D");
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 6, "Replace");
    CModalDriver driver;
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        Get<CSkinListCtrl>(&dlg, 13039)->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        harnixtest::QueueClick(Get<QWidget>(&dlg, 13037));
    });
    driver.Then<CParseRuleEditDlg>([&](QWidget* w) {
        auto* edit = static_cast<CParseRuleEditDlg*>(w);
        // For type 6 the keyword is in field 13167 and the replacement in 13166; for types without
        // a replacement, such as 1, field 13166 holds the keyword.
        EXPECT_EQ(Get<CSkinEdit>(edit, 13167)->GetWindowText(), "A");
        // The edit dialog lets the incomplete pair through. It is dropped later, when the list
        // dialog stores its rows, because type 6 needs both texts (see IsStorableRule).
        Get<CSkinEdit>(edit, 13166)->SetWindowText("");  // no replacement
        Click(Get<QWidget>(edit, 13156));
    });
    driver.Then<CParseRuleListDlg>([&](QWidget*) { Click(Get<QWidget>(&dlg, 13034)); });
    RunModal(dlg, driver);
    const tagROVENNASECTION* s = m_rovenna.GetSectionData(1, 6);
    ASSERT_EQ(s->nCount, 1);
    // Keyword and replacement are checked together, as skipping a row in one array but not in the
    // other would pair C with B.
    EXPECT_EQ(std::string(s->entries[0].keyword.begin(), s->entries[0].keyword.end()), "C");
    EXPECT_EQ(std::string(s->replacements[0].keyword.begin(), s->replacements[0].keyword.end()), "D");
}

// Walks through the type 5 rules from RuleFields in the dialog: the position decides how many
// comparisons are offered, the comparison decides whether the keyword or the length is open.
TEST_F(RuleDialogTest, TypeFivePositionAndComparisonRules)
{
    CParseRuleEditDlg edit;
    tagPARSERULE rule;
    rule.nComparison = 0;
    edit.SetRule(5, rule);
    CModalDriver driver;
    driver.Then<CParseRuleEditDlg>([&](QWidget*) {
        CSkinCombo* position = Get<CSkinCombo>(&edit, 13159);
        CSkinCombo* compare = Get<CSkinCombo>(&edit, 13161);
        EXPECT_EQ(compare->GetCount(), 6);
        position->SetCurSel(1);
        // Choosing an entry from code sends no notification, so the test passes the change on
        // itself; without it the dependent fields would stay as they were.
        edit.OnCommand(13159, CBN_SELCHANGE);
        EXPECT_EQ(compare->GetCount(), 9);
        EXPECT_EQ(compare->GetCurSel(), 0);
        EXPECT_TRUE(Get<QWidget>(&edit, 13191)->isEnabled());
        Get<CSkinEdit>(&edit, 13166)->SetWindowText("KEY");
        // Entry 8 of the nine-entry list is comparison 9, RULE_COMPARE_NONE.
        compare->SetCurSel(8);
        edit.OnCommand(13161, CBN_SELCHANGE);
        // A field that closes also loses its content: the keyword here, and the length further
        // down, where 6 becomes 0.
        EXPECT_EQ(Get<CSkinEdit>(&edit, 13166)->GetWindowText(), "");
        EXPECT_FALSE(Get<QWidget>(&edit, 13166)->isEnabled());
        EXPECT_TRUE(Get<QWidget>(&edit, 13192)->isEnabled());
        Get<CSkinEdit>(&edit, 13192)->SetWindowText("6");
        compare->SetCurSel(2);
        edit.OnCommand(13161, CBN_SELCHANGE);
        EXPECT_EQ(Get<CSkinEdit>(&edit, 13192)->GetWindowText(), "0");
        EXPECT_FALSE(Get<QWidget>(&edit, 13192)->isEnabled());
        compare->SetCurSel(8);
        edit.OnCommand(13161, CBN_SELCHANGE);
        // The length has to be entered again, since the visit to entry 2 has reset it.
        Get<CSkinEdit>(&edit, 13192)->SetWindowText("6");
        Click(Get<QWidget>(&edit, 13156));
    });
    RunModal(edit, driver);
    const tagPARSERULE out = edit.GetRule();
    EXPECT_EQ(out.nPosition, 1);
    EXPECT_EQ(out.nComparison, RULE_COMPARE_NONE);
    EXPECT_EQ(out.nLength, 6);
    EXPECT_EQ(out.nKind, RULE_KIND_OFFSET);
}

TEST_F(RuleDialogTest, TypeEightLengthIsTheKeywordSize)
{
    // Pairs of keyword form and text: two hex pairs make 2 bytes, three characters make 3.
    const std::pair<int, const char*> cases[] = {{0, "0D 0A"}, {1, "abc"}};
    const int expected[] = {2, 3};
    for (int i = 0; i < 2; ++i) {
        CParseRuleEditDlg edit;
        tagPARSERULE rule;
        rule.nMode = cases[i].first;
        edit.SetRule(8, rule);
        CModalDriver driver;
        driver.Then<CParseRuleEditDlg>([&](QWidget*) {
            Get<CSkinEdit>(&edit, 13166)->SetWindowText(cases[i].second);
            // The 99 must have no effect, as type 8 takes its length from the keyword on OK.
            Get<CSkinEdit>(&edit, 13192)->SetWindowText("99");
            Click(Get<QWidget>(&edit, 13156));
        });
        RunModal(edit, driver);
        EXPECT_EQ(edit.GetRule().nLength, expected[i]) << i;
    }
}

TEST_F(RuleDialogTest, AHexaKeywordThatIsNotHexIsRefusedAtTheField)
{
    struct Row {
        int type;
        int field;     // the edit that holds the text in Hexa form
        int mode;      // the rule's keyword form
        int position;  // type 6: the replacement's form
        bool refused;
    };
    const Row rows[] = {
        {1, 13166, 0, 0, true},  {7, 13167, 0, 0, true},  {6, 13167, 0, 1, true},
        {6, 13166, 1, 0, true},  // the replacement in Hexa form
        {1, 13166, 1, 0, false}, // Ascii takes any characters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << ", field " << r.field);
        CParseRuleEditDlg edit;
        tagPARSERULE rule;
        rule.nMode = r.mode;
        rule.nPosition = r.position;
        // Both texts are valid hex, so a refusal can come from no other field than the one the row
        // changes.
        rule.strKeyword = "41";
        rule.strReplacement = "42";
        edit.SetRule(r.type, rule);
        CModalDriver driver;
        CModalDriver boxes;  // answers the message while the step's click waits on it
        bool stayed = false;
        std::vector<std::string> messages;
        driver.Then<CParseRuleEditDlg>([&](QWidget*) {
            Get<CSkinEdit>(&edit, r.field)->SetWindowText("ZZ 0G");
            Click(Get<QWidget>(&edit, 13156));
            // A click on OK that is refused leaves the dialog open; an accepted one has hidden it
            // by the time the click returns.
            stayed = edit.isVisible();
            messages = boxes.MessageTexts();
            if (stayed) {
                // Valid text lets the second OK close the dialog; without it the modal run would
                // not end.
                Get<CSkinEdit>(&edit, r.field)->SetWindowText("0D 0A");
                Click(Get<QWidget>(&edit, 13156));
            }
        });
        RunModal(edit, driver);
        EXPECT_EQ(stayed, r.refused);
        EXPECT_EQ(messages, r.refused ? std::vector<std::string>{CParseRuleEditDlg::kMsgNotHex}
                                      : std::vector<std::string>{});
        const tagPARSERULE stored = edit.GetRule();
        // Maps the field to the member it feeds: 13167 is the keyword, and 13166 is the keyword
        // too except for type 6, where it is the replacement.
        const std::string& text = r.field == 13167 || r.type != 6 ? stored.strKeyword : stored.strReplacement;
        EXPECT_EQ(text, r.refused ? "0D 0A" : "ZZ 0G");
    }
}

TEST_F(RuleDialogTest, AStoredComparisonTheListLacksIsKept)
{
    CParseRuleEditDlg edit;
    tagPARSERULE rule;
    rule.nComparison = RULE_COMPARE_NONE;  // 9 with a six-entry list
    edit.SetRule(3, rule);
    CModalDriver driver;
    driver.Then<CParseRuleEditDlg>([&](QWidget*) {
        // The list has no entry for 9, so nothing is selected. OK then has to leave the rule's
        // value alone instead of storing -1 or the first entry.
        EXPECT_EQ(Get<CSkinCombo>(&edit, 13161)->GetCurSel(), -1);
        Click(Get<QWidget>(&edit, 13156));
    });
    RunModal(edit, driver);
    EXPECT_EQ(edit.GetRule().nComparison, RULE_COMPARE_NONE);
    EXPECT_EQ(RuleByteA(3, edit.GetRule()) & 15, 9);
}

TEST_F(RuleDialogTest, EnterAndEscapeCloseWithoutTheOkStep)
{
    // Both keys end the dialog, and Return even gives IDOK, but the fields are read by the OK
    // button's step alone, so the typed text is dropped in both cases.
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, win::IDOK}, std::pair{Qt::Key_Escape, win::IDCANCEL}}) {
        CParseRuleEditDlg edit;
        tagPARSERULE rule;
        rule.strKeyword = "GIVEN";
        edit.SetRule(2, rule);
        // 0 marks a dialog that has not returned yet; IDOK and IDCANCEL are both different from 0.
        int got = 0;
        CModalDriver driver;
        driver.Then<CParseRuleEditDlg>([&](QWidget*) {
            Get<CSkinEdit>(&edit, 13166)->SetWindowText("TYPED");
            QTest::keyClick(Get<CSkinEdit>(&edit, 13166)->LineEdit(), static_cast<Qt::Key>(key));
        });
        // RunModal would discard the result of DoModal, so the dialog is started here directly.
        QTimer::singleShot(0, [&] { got = edit.DoModal(); });
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return got != 0; }));
        EXPECT_EQ(got, result);
        EXPECT_EQ(edit.GetRule().strKeyword, "GIVEN");  // the caller reads back what it gave
    }
}

TEST_F(RuleDialogTest, EventRulesKeepTheirRecordUnlessTheEditorConfirms)
{
    // The stored record differs from what the editor below writes, so the final check shows which
    // of the two was kept.
    POSEVENTINFO stored{};
    stored.pRelay = tagACTIONRELAY{3, 100};
    m_rovenna.SetSectionLength(1, 7, 1);
    m_rovenna.SetSectionData(1, 7, 0, 0x10, 0, "VOID", 0, 0, &stored);  // use flag 0
    int answer = win::IDCANCEL;
    // Writes the same change on both calls and answers with whatever the step has set last. The
    // record passed in is a working copy, so its changes count only after IDOK.
    CParseRuleEditDlg::SetEventEditor([&](QWidget*, POSEVENTINFO& working) {
        working.pRelay = tagACTIONRELAY{1, 1};
        working.pGeneral = tagACTIONGENERAL{1, 0, 0, 0, 0};
        return answer;
    });
    CParseRuleListDlg dlg;
    dlg.SetRuleSection(&m_rovenna, 1, 7, "Event");
    CModalDriver driver;
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        EXPECT_EQ(Get<CSkinListCtrl>(&dlg, 13039)->GetItemText(0, 2), "NOT USE");
        Get<CSkinListCtrl>(&dlg, 13039)->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        harnixtest::QueueClick(Get<QWidget>(&dlg, 13037));
    });
    driver.Then<CParseRuleEditDlg>([&](QWidget* w) {
        auto* edit = static_cast<CParseRuleEditDlg*>(w);
        // The event button follows the use flag: locked while the stored flag is 0, open once the
        // box is ticked.
        EXPECT_FALSE(Get<QWidget>(edit, 13187)->isEnabled());
        Click(Get<QWidget>(edit, 13186));
        EXPECT_TRUE(Get<QWidget>(edit, 13187)->isEnabled());
        Click(Get<QWidget>(edit, 13187));  // cancelled: nothing changes
        answer = win::IDOK;
        Click(Get<QWidget>(edit, 13187));  // confirmed
        Click(Get<QWidget>(edit, 13156));
    });
    driver.Then<CParseRuleListDlg>([&](QWidget*) {
        EXPECT_EQ(Get<CSkinListCtrl>(&dlg, 13039)->GetItemText(0, 2), "USE");
        Click(Get<QWidget>(&dlg, 13034));
    });
    RunModal(dlg, driver);
    const tagROVENNASECTION* s = m_rovenna.GetSectionData(1, 7);
    ASSERT_EQ(s->nCount, 1);
    // Form 1 in the high half and the use flag, now 1, in the low half give 0x11.
    EXPECT_EQ(s->entries[0].byA, 0x11);
    ASSERT_TRUE(s->entries[0].bHasEvent);
    EXPECT_EQ(s->entries[0].event.pRelay, (tagACTIONRELAY{1, 1}));
    EXPECT_TRUE(s->entries[0].event.pGeneral.has_value());
}

// The editor empties its copy and cancels, and the edit dialog is cancelled too; the caller's
// record has to come through both unchanged.
TEST_F(RuleDialogTest, CancellingTheEventEditorLeavesTheRecord)
{
    POSEVENTINFO record{};
    record.pRelay = tagACTIONRELAY{3, 100};
    CParseRuleEditDlg::SetEventEditor([](QWidget*, POSEVENTINFO& working) {
        working = POSEVENTINFO{};
        return win::IDCANCEL;
    });
    CParseRuleEditDlg edit;
    tagPARSERULE rule;
    // The use flag is set from the start, so the event button can be clicked at once.
    rule.nComparison = 1;
    rule.strKeyword = "K";
    // The rule only points to the record, which therefore has to live as long as the dialog uses
    // it.
    rule.pEvent = &record;
    edit.SetRule(7, rule);
    CModalDriver driver;
    driver.Then<CParseRuleEditDlg>([&](QWidget*) {
        Click(Get<QWidget>(&edit, 13187));
        Click(Get<QWidget>(&edit, 13157));
    });
    RunModal(edit, driver);
    EXPECT_EQ(record.pRelay, (tagACTIONRELAY{3, 100}));
}

#include "EventActionDlg.h"

// Sets no event editor, so the button opens the real CEventActionDlg. The test checks what that
// dialog is given and that cancelling it, followed by OK in the rule dialog, leaves the record as
// it was.
TEST_F(RuleDialogTest, TheEventButtonOpensTheEventActionEditorInTextRuleMode)
{
    // This count has to reach the editor, where it is read back below.
    theApp.m_nRelayCount = 4;
    POSEVENTINFO record{};
    record.pRelay = tagACTIONRELAY{2, 300};
    CParseRuleEditDlg edit;
    tagPARSERULE rule;
    rule.nComparison = 1;
    rule.nMode = 1;  // characters
    rule.strKeyword = "VOID";
    rule.pEvent = &record;
    edit.SetRule(7, rule);
    CModalDriver driver;
    int mode = 0, relays = 0;
    driver.Then<CParseRuleEditDlg>([&](QWidget*) { harnixtest::QueueClick(Get<QWidget>(&edit, 13187)); });
    driver.Then<CEventActionDlg>([&](QWidget* w) {
        auto* actions = static_cast<CEventActionDlg*>(w);
        // Copied out here, because the editor is closed by the time the values are checked.
        mode = actions->GetMode();
        relays = actions->GetRelayCount();
        EXPECT_EQ(actions->GetWorkingRecord().pRelay, record.pRelay);
        Screenshot(*actions, "rule-eventactions");
        actions->OnCancel();  // the rule's record stays as it was
    });
    driver.Then<CParseRuleEditDlg>([&](QWidget*) { Click(Get<QWidget>(&edit, 13156)); });
    RunModal(edit, driver);
    EXPECT_EQ(mode, 6);
    EXPECT_EQ(relays, 4);
    EXPECT_EQ(record.pRelay, (tagACTIONRELAY{2, 300}));
}

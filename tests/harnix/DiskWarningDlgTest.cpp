// The two disk-warning popups on a system record: what they show, what OK
// and Cancel leave in the record, and the term written as it is typed.

#include "DiskWarnActionDlg.h"
#include "DiskWarningDlg.h"
#include "EventActionDlg.h"
#include "HarnixTestSupport.h"
#include "MaskEdit.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "System.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

namespace {

class DiskWarning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // theApp outlives a test and one test here sets its relay count, so the reset is made
        // before and after each test.
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        // The common starting record. 88 is deliberately not in the percentage list, and nDateUse
        // and nDateEvent stay 0 from the member's initialiser. Tests change single fields from
        // here and recognise untouched ones by these values.
        m_record.nValue = 88;
        m_record.nOption = 1;
        m_record.nSave = 1;
        m_record.nDateStart[0] = 2023;
        m_record.nDateStart[1] = 11;
        m_record.nDateStart[2] = 5;
        m_record.nDateTime[0] = 7;
        m_record.nDateTime[1] = 30;
        m_record.nDateTerm = 12;
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // Runs the popup; `step` acts on it once it is open.
    template <class TDialog>
    static int Run(TDialog& dialog, std::function<void(TDialog&)> step)
    {
        // Callers name TDialog explicitly, since it cannot be deduced from a lambda passed as
        // std::function. The driver has to be set up before DoModal blocks.
        harnixtest::CModalDriver driver;
        driver.Then<TDialog>([&dialog, step](QWidget*) { step(dialog); });
        const int result = dialog.DoModal();
        // Fails the test if the popup ended without its step having run, in which case none of the
        // checks inside the step would have been made.
        EXPECT_TRUE(driver.AllStepsDone());
        return result;
    }
    // Takes a plain QWidget, so that it serves both popups and the event-action editor. A missing
    // control fails the test but does not stop the caller's step.
    static void Click(QWidget& dialog, int id)
    {
        QWidget* control = GetDlgItem(&dialog, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
    // The id must belong to an existing CSkinButton, because neither the lookup nor the cast is
    // checked.
    static bool Checked(QWidget& dialog, int id)
    {
        return static_cast<CSkinButton*>(GetDlgItem(&dialog, id))->GetCheck() == BST_CHECKED;
    }
    static bool Enabled(QWidget& dialog, int id) { return GetDlgItem(&dialog, id)->isEnabled(); }
    static CSkinCombo* Combo(QWidget& dialog, int id) { return static_cast<CSkinCombo*>(GetDlgItem(&dialog, id)); }

    tagDISKWARNSETUP m_record{};
    // Starts empty. The popups receive its address, and a record appears in it when the
    // event-action editor is opened.
    std::optional<tagEVENTACTION> m_action;
};

TEST_F(DiskWarning, AValueOutsideTheTableShowsNinetyNineAndOkStoresIt)
{
    // The record's 88 has no entry in the list, so the popup selects entry 0, which is 99. OK
    // stores what is shown, so 88 becomes 99 although the user never touched the list.
    CDiskWarningDlg dialog;
    dialog.SetRecord(&m_record, &m_action);
    const int result = Run<CDiskWarningDlg>(dialog, [](CDiskWarningDlg& d) {
        EXPECT_EQ(d.size(), QSize(406, 563));
        EXPECT_TRUE(Checked(d, CDiskWarningDlg::kPercent));
        EXPECT_FALSE(Checked(d, CDiskWarningDlg::kNoPercent));
        EXPECT_TRUE(Enabled(d, CDiskWarningDlg::kPercentList));
        EXPECT_EQ(Combo(d, CDiskWarningDlg::kPercentList)->GetCount(), 12);
        EXPECT_EQ(Combo(d, CDiskWarningDlg::kPercentList)->GetCurSel(), 0);
        EXPECT_EQ(Combo(d, CDiskWarningDlg::kPercentList)->GetLBText(0), "99");
        EXPECT_TRUE(Checked(d, CDiskWarningDlg::kOption1));
        EXPECT_FALSE(Checked(d, CDiskWarningDlg::kDateWarning));
        EXPECT_FALSE(Enabled(d, CDiskWarningDlg::kDate));
        // The stored date is shown even while the field is disabled.
        EXPECT_EQ(GetDlgItem(&d, CDiskWarningDlg::kDate)->findChild<QLineEdit*>()->text(), "2023-11-05");
        EXPECT_FALSE(Enabled(d, CDiskWarningDlg::kEventAction)) << "disabled until the event box is ticked";
        Click(d, CDiskWarningDlg::kEvent);
        EXPECT_TRUE(Enabled(d, CDiskWarningDlg::kEventAction));
        // The record starts with nSave 1, so this click gives OK a change to store.
        Click(d, CDiskWarningDlg::kSave0);
        harnixtest::SaveScreenshot(d, "popup-disk-warning.png");
        Click(d, CDiskWarningDlg::kOk);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(m_record.nValue, 99);
    EXPECT_EQ(m_record.nOption, 1);
    EXPECT_EQ(m_record.nSave, 0);
    // The event switch is stored even though the date warning itself is off.
    EXPECT_EQ(m_record.nDateEvent, 1);
    EXPECT_EQ(m_record.nDateUse, 0);
    EXPECT_EQ(m_record.nDateStart[0], 2023) << "the date warning is off: its date stays";
    EXPECT_EQ(m_record.nDateTime[1], 30);
}

TEST_F(DiskWarning, NoPercentageAndOnlyACalendarDayAsTheStartDate)
{
    // A value of 0 stands for no percentage: the popup opens with that choice ticked and the list
    // disabled, and OK writes 0 back.
    m_record.nValue = 0;
    m_record.nDateUse = 1;
    // Has no step of its own; the test reads its record of message boxes. It is separate from the
    // driver that Run creates for the popup.
    harnixtest::CModalDriver messages;
    CDiskWarningDlg dialog;
    dialog.SetRecord(&m_record, &m_action);
    std::vector<std::string> refused;
    Run<CDiskWarningDlg>(dialog, [&refused, &messages](CDiskWarningDlg& d) {
        EXPECT_TRUE(Checked(d, CDiskWarningDlg::kNoPercent));
        EXPECT_FALSE(Enabled(d, CDiskWarningDlg::kPercentList));
        EXPECT_TRUE(Enabled(d, CDiskWarningDlg::kDate));
        auto* date = static_cast<CMaskEdit*>(GetDlgItem(&d, CDiskWarningDlg::kDate));
        // Typed in part, a month and day past their ends, a 29 February of a
        // common year, a year 0: each is refused at the field.
        for (const char* typed : {"20240", "20271399", "20230229", "00000101", "20240431"}) {
            // The number of messages so far lets each round recognise its own box and not count an
            // earlier one.
            const std::size_t before = messages.Messages().size();
            date->SetText(typed);
            Click(d, CDiskWarningDlg::kOk);
            // The message box is answered from the event loop; a date taken
            // closes the dialog instead.
            harnixtest::WaitUntil([&] { return messages.Messages().size() > before || !d.isVisible(); }, 5000);
            // A date counts as refused only if the popup is still open, exactly one new message
            // came, and it is the bad-date text. Anything else leaves a gap in the list, which the
            // comparison after the popup reports.
            if (d.isVisible() && messages.Messages().size() == before + 1 &&
                messages.Messages().back().text == CDiskWarningDlg::kMsgBadDate)
                refused.push_back(typed);
        }
        // 2024 is a leap year, so the day refused for 2023 is taken here. The field adds the
        // hyphens to the eight digits.
        date->SetText("20240229");
        EXPECT_EQ(date->findChild<QLineEdit*>()->text(), "2024-02-29");
        // List positions equal the values stored: 23 and 59 are the last hour and minute, and the
        // record gets the same numbers.
        Combo(d, CDiskWarningDlg::kHour)->SetCurSel(23);
        Combo(d, CDiskWarningDlg::kMinute)->SetCurSel(59);
        Click(d, CDiskWarningDlg::kOk);
    });
    EXPECT_EQ(refused, (std::vector<std::string>{"20240", "20271399", "20230229", "00000101", "20240431"}));
    EXPECT_EQ(m_record.nValue, 0);
    EXPECT_EQ(m_record.nDateUse, 1);
    EXPECT_EQ(m_record.nDateStart[0], 2024);
    EXPECT_EQ(m_record.nDateStart[1], 2);
    EXPECT_EQ(m_record.nDateStart[2], 29);
    EXPECT_EQ(m_record.nDateTime[0], 23);
    EXPECT_EQ(m_record.nDateTime[1], 59);
    EXPECT_EQ(m_record.nSave, 1);
}

TEST_F(DiskWarning, AStartYearOfZeroShowsToday)
{
    // Only the year is cleared. Month 11 and day 5 stay in the record, so the test shows that the
    // year alone decides.
    m_record.nDateStart[0] = 0;
    win::SYSTEMTIME today{};
    win::GetLocalTime(&today);
    char expected[64];
    // Padded to the yyyy-mm-dd form that the field displays.
    std::snprintf(expected, sizeof(expected), "%04d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
    CDiskWarningDlg dialog;
    dialog.SetRecord(&m_record, &m_action);
    Run<CDiskWarningDlg>(dialog, [&expected](CDiskWarningDlg& d) {
        EXPECT_EQ(GetDlgItem(&d, CDiskWarningDlg::kDate)->findChild<QLineEdit*>()->text(), expected);
        Click(d, CDiskWarningDlg::kCancel);
    });
}

// The term holds seven digits: more are cut in the field itself, which then
// shows what is stored, and the user is told once. It is stored as typed,
// even when the popup is cancelled.
TEST_F(DiskWarning, TheTermShowsWhatIsKeptEvenAfterCancel)
{
    m_record.nDateUse = 1;
    // What is typed, what the field then shows, what the record holds, and whether the user gets
    // the message.
    struct Row {
        const char* typed;
        const char* shown;
        int stored;
        bool told;
    };
    // Eleven digits and eight are both cut to the first seven; exactly seven pass in silence. In
    // "-5x" the characters that are no digits are dropped, also without a message.
    const Row rows[] = {
        {"99999999999", "9999999", 9999999, true},
        {"12345678", "1234567", 1234567, true},
        {"1234567", "1234567", 1234567, false},
        {"-5x", "5", 5, false},
    };
    // The rows share m_record, so the term stored by one row is what the next row's popup opens
    // with.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // The messages go to a sink: they are raised while a step of the
        // popup's driver runs, where no box could be answered.
        std::vector<std::string> messages;
        // The sink refers to this round's vector, so it has to be removed before the round ends.
        SetMessageSinkForTesting([&messages](const std::string& text) { messages.push_back(text); });
        CDiskWarningDlg dialog;
        dialog.SetRecord(&m_record, &m_action);
        const int result = Run<CDiskWarningDlg>(dialog, [&r](CDiskWarningDlg& d) {
            QLineEdit* term = GetDlgItem(&d, CDiskWarningDlg::kTerm)->findChild<QLineEdit*>();
            // Selecting everything makes the first key replace the old term; otherwise the digits
            // would be added to it.
            term->selectAll();
            QTest::keyClicks(term, r.typed);
            EXPECT_EQ(term->text(), r.shown);
            if (r.told) {
                EXPECT_TRUE(harnixtest::SaveScreenshot(d, "popup-disk-warning-term-cut.png"));
            }
            // A second change before Cancel: nValue still being 88 afterwards shows that this one
            // is dropped while the term is kept.
            Click(d, CDiskWarningDlg::kNoPercent);
            Click(d, CDiskWarningDlg::kCancel);
        });
        SetMessageSinkForTesting(nullptr);
        EXPECT_EQ(result, win::IDCANCEL);
        EXPECT_EQ(m_record.nDateTerm, r.stored);
        EXPECT_EQ(m_record.nValue, 88) << "everything else waits for OK";
        // One message at most, with the limit 7 put into the skin's text. In the first row four
        // keys go past the limit, yet the user is told once.
        const std::vector<std::string> expected =
            r.told ? std::vector<std::string>{FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 7)}
                   : std::vector<std::string>{};
        EXPECT_EQ(messages, expected);
    }
}

TEST_F(DiskWarning, TheActionPopupWritesItsTwoSwitchesOnOkOnly)
{
    int popup = 1;
    int event = 0;
    {
        // Both switches are turned from their start of 1 and 0 before Cancel, so a popup that
        // wrote either of them directly would be caught.
        CDiskWarnActionDlg dialog;
        dialog.SetRecord(&popup, &event, &m_action);
        const int result = Run<CDiskWarnActionDlg>(dialog, [](CDiskWarnActionDlg& d) {
            EXPECT_EQ(d.size(), QSize(345, 159));
            EXPECT_TRUE(Checked(d, CDiskWarnActionDlg::kPopup));
            EXPECT_FALSE(Enabled(d, CDiskWarnActionDlg::kEventAction));
            Click(d, CDiskWarnActionDlg::kEvent);
            EXPECT_TRUE(Enabled(d, CDiskWarnActionDlg::kEventAction)) << "at once";
            Click(d, CDiskWarnActionDlg::kPopup);
            Click(d, CDiskWarnActionDlg::kCancel);
        });
        EXPECT_EQ(result, win::IDCANCEL);
        EXPECT_EQ(popup, 1);
        EXPECT_EQ(event, 0);
    }
    {
        // The same two clicks, now ended with OK: the switches swap to 0 and 1.
        CDiskWarnActionDlg dialog;
        dialog.SetRecord(&popup, &event, &m_action);
        Run<CDiskWarnActionDlg>(dialog, [](CDiskWarnActionDlg& d) {
            Click(d, CDiskWarnActionDlg::kEvent);
            Click(d, CDiskWarnActionDlg::kPopup);
            harnixtest::SaveScreenshot(d, "popup-disk-warning-action.png");
            Click(d, CDiskWarnActionDlg::kOk);
        });
        EXPECT_EQ(popup, 0);
        EXPECT_EQ(event, 1);
    }
    {
        CDiskWarnActionDlg dialog;
        // One null pointer makes the popup ignore the whole call, including the valid event
        // pointer. That is why the event box opens unticked although event is 1 by now, and OK has
        // nowhere to write.
        dialog.SetRecord(nullptr, &event, &m_action);  // ignored
        Run<CDiskWarnActionDlg>(dialog, [](CDiskWarnActionDlg& d) {
            EXPECT_FALSE(Checked(d, CDiskWarnActionDlg::kEvent));
            Click(d, CDiskWarnActionDlg::kEvent);
            Click(d, CDiskWarnActionDlg::kOk);
        });
        EXPECT_EQ(event, 1);
    }
}

// The event buttons open the real event-action editor, for disk events, with
// the program's relays and the mail flag only when it is 0 or 1; what the
// editor stores stays whatever the popup ends with.
TEST_F(DiskWarning, TheEventButtonsOpenTheEditorOnTheRecord)
{
    // Set on the global application object, from where the count has to reach the editor.
    theApp.m_nRelayCount = 6;
    // With 0 the mail box is disabled and with 1 it is enabled. If the setter is not called, or is
    // given 2, this popup offers mail. The -1 is never passed on; it only labels a failure.
    const struct {
        int mailFlag;
        bool setFlag;
        bool mailOffered;
    } cases[] = {{0, true, false}, {1, true, true}, {-1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        // The event-action button is enabled only with the event switch on, so the record starts
        // with it.
        m_record.nDateEvent = 1;
        // Each round starts without an action record, to show that opening the editor creates one.
        m_action.reset();
        harnixtest::CModalDriver driver;
        // The editor opens on top of the popup and has to be answered first, so its step comes
        // before the one that cancels the popup.
        driver.Then<CEventActionDlg>([&c](QWidget* w) {
            auto* editor = static_cast<CEventActionDlg*>(w);
            EXPECT_EQ(editor->GetMode(), 1);
            EXPECT_EQ(editor->GetRelayCount(), 6);
            EXPECT_EQ(GetDlgItem(editor, CEventActionDlg::kUseMail)->isEnabled(), c.mailOffered) << c.mailFlag;
            Click(*editor, CEventActionDlg::kSpeakerAction);
            Click(*editor, CEventActionDlg::kOk);
        });
        driver.Then<CDiskWarningDlg>([](QWidget* w) { Click(*w, CDiskWarningDlg::kCancel); });
        CDiskWarningDlg dialog;
        dialog.SetRecord(&m_record, &m_action);
        if (c.setFlag)
            dialog.SetMailEnabled(c.mailFlag);
        // The timer fires once DoModal runs its event loop, when the popup is open. The click is
        // queued because it leads into the editor's own modal loop, which the driver has to
        // answer.
        QTimer::singleShot(0, &dialog, [&dialog] { harnixtest::QueueClick(GetDlgItem(&dialog, CDiskWarningDlg::kEventAction)); });
        EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
        EXPECT_TRUE(driver.AllStepsDone()) << c.mailFlag;
        // Fatal checks, since the lines after them dereference both optionals.
        ASSERT_TRUE(m_action.has_value()) << "an absent record is made for the editor";
        ASSERT_TRUE(m_action->pGeneral.has_value()) << "the editor's OK stays after the popup's Cancel";
        // Masked to the speaker bit, so other actions in the record do not matter.
        EXPECT_EQ(m_action->pGeneral->nAction & EVENT_ACTION_SPEAKER, EVENT_ACTION_SPEAKER);
    }

    // The action popup: its own default mail flag is 0, and the editor's
    // changes outlive a Cancel as well.
    for (bool setFlag : {false, true}) {
        int popup = 0;
        // The button that opens the editor is disabled while this is 0.
        int event = 1;
        std::optional<tagEVENTACTION> action;
        harnixtest::CModalDriver driver;
        driver.Then<CEventActionDlg>([setFlag](QWidget* w) {
            auto* editor = static_cast<CEventActionDlg*>(w);
            EXPECT_EQ(editor->GetMode(), 1);
            // Without a call to SetMailEnabled this popup keeps mail off, whereas the disk-warning
            // popup offers it by default.
            EXPECT_EQ(GetDlgItem(editor, CEventActionDlg::kUseMail)->isEnabled(), setFlag);
            Click(*editor, CEventActionDlg::kSpeakerAction);
            Click(*editor, CEventActionDlg::kOk);
        });
        driver.Then<CDiskWarnActionDlg>([](QWidget* w) { Click(*w, CDiskWarnActionDlg::kCancel); });
        CDiskWarnActionDlg dialog;
        dialog.SetRecord(&popup, &event, &action);
        if (setFlag)
            dialog.SetMailEnabled(1);
        QTimer::singleShot(0, &dialog, [&dialog] { harnixtest::QueueClick(GetDlgItem(&dialog, CDiskWarnActionDlg::kEventAction)); });
        EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
        EXPECT_TRUE(driver.AllStepsDone());
        ASSERT_TRUE(action.has_value());
        ASSERT_TRUE(action->pGeneral.has_value());
        // The Cancel still holds for the popup's own two switches; only the editor's result is
        // kept.
        EXPECT_EQ(popup, 0);
        EXPECT_EQ(event, 1);
    }
}

TEST_F(DiskWarning, EnterAndEscapeAreSwallowed)
{
    int popup = 0;
    int event = 0;
    CDiskWarnActionDlg action;
    action.SetRecord(&popup, &event, &m_action);
    Run<CDiskWarnActionDlg>(action, [](CDiskWarnActionDlg& d) {
        // Ticked before the keys are sent. An Escape that cancelled would leave popup at 0, and a
        // Return that pressed the box would untick it again; the final 1 rules out both.
        Click(d, CDiskWarnActionDlg::kPopup);
        QTest::keyClick(GetDlgItem(&d, CDiskWarnActionDlg::kPopup), Qt::Key_Escape);
        QTest::keyClick(GetDlgItem(&d, CDiskWarnActionDlg::kPopup), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        Click(d, CDiskWarnActionDlg::kOk);
    });
    EXPECT_EQ(popup, 1);
    CDiskWarningDlg warning;
    warning.SetRecord(&m_record, &m_action);
    Run<CDiskWarningDlg>(warning, [](CDiskWarningDlg& d) {
        // Sent to the OK button itself, to show that the key is swallowed when a control receives
        // it and not only at the dialog.
        QTest::keyClick(GetDlgItem(&d, CDiskWarningDlg::kOk), Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        Click(d, CDiskWarningDlg::kCancel);
    });
}

} // namespace

// The weekly shutdown popup with real clicks, and the record's text form.

#include "ShutdownScheduleDlg.h"

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinCombo.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Drives the popup through its controls and then reads the fixture's own slot array, which the
// dialog writes to when OK is clicked. A slot holds day, hour and minute; the day is 1 to 7 when
// the shutdown is on and 0 when it is off. Open passes the slots in before the controls are
// initialised, Click and Choose act as the user, and kOk or kCancel ends the dialog. The skin has
// to be loaded before any dialog opens.
class ShutdownScheduleDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    }
    void TearDown() override { harnixtest::ResetApp(); }
    void Open(CShutdownScheduleDlg& dlg)
    {
        // The slots must be set before OnInitDialog, which shows them in the check boxes and
        // combos.
        dlg.SetShutdownTimes(m_slots);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static void Click(CShutdownScheduleDlg& dlg, int id)
    {
        // A failed assertion here leaves only this helper, not the calling test.
        QWidget* w = dlg.Control(id);
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }
    static void Choose(CShutdownScheduleDlg& dlg, int id, int index)
    {
        auto* combo = qobject_cast<CSkinCombo*>(dlg.Control(id));
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, so setting the index alone would
        // not tell the dialog.
        emit combo->activated(index);
    }

    tagSHUTDOWNTIME m_slots[7] = {};
};

TEST_F(ShutdownScheduleDlgTest, CheckedDaysStoreTheirTimeAndClearedDaysZero)
{
    m_slots[3] = {4, 12, 15};  // day 4 on: unchecking it zeroes the whole slot
    CShutdownScheduleDlg dlg;
    Open(dlg);
    EXPECT_EQ(qobject_cast<CSkinButton*>(dlg.Control(CShutdownScheduleDlg::kFirstDay + 3))->GetCheck(), BST_CHECKED);
    EXPECT_EQ(qobject_cast<CSkinCombo*>(dlg.Control(CShutdownScheduleDlg::HourCombo(4)))->GetCurSel(), 12);
    // Day buttons count from 0 but combos from 1: kFirstDay + 1 and HourCombo(2) both belong to
    // day 2, stored in m_slots[1]. A combo's index is the stored value, so 23 and 30 become {2,
    // 23, 30}.
    Click(dlg, CShutdownScheduleDlg::kFirstDay + 1);
    Choose(dlg, CShutdownScheduleDlg::HourCombo(2), 23);
    Choose(dlg, CShutdownScheduleDlg::MinuteCombo(2), 30);
    Click(dlg, CShutdownScheduleDlg::kFirstDay + 5);
    Choose(dlg, CShutdownScheduleDlg::HourCombo(6), 0);
    Choose(dlg, CShutdownScheduleDlg::MinuteCombo(6), 5);
    Click(dlg, CShutdownScheduleDlg::kFirstDay + 3);
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-shutdown.png"));
    Click(dlg, CShutdownScheduleDlg::kOk);
    EXPECT_EQ(dlg.result(), win::IDOK);
    const int expected[7][3] = {{0, 0, 0}, {2, 23, 30}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {6, 0, 5}, {0, 0, 0}};
    for (int d = 0; d < 7; ++d) {
        SCOPED_TRACE(d + 1);
        EXPECT_EQ(m_slots[d].nDay, expected[d][0]);
        EXPECT_EQ(m_slots[d].nHour, expected[d][1]);
        EXPECT_EQ(m_slots[d].nMinute, expected[d][2]);
    }
}

TEST_F(ShutdownScheduleDlgTest, AnHourOutOfRangeNeverBecomesMinusOne)
{
    // Hour 24 is outside 0 to 23, so its combo has no selection and reports -1. Saving must turn
    // that into 0, as it does for minute 75, while the valid minute 10 and hour 7 beside them are
    // kept.
    m_slots[0] = {1, 24, 10};
    m_slots[1] = {2, 7, 75};
    CShutdownScheduleDlg dlg;
    Open(dlg);
    EXPECT_EQ(qobject_cast<CSkinCombo*>(dlg.Control(CShutdownScheduleDlg::HourCombo(1)))->GetCurSel(), -1);
    Click(dlg, CShutdownScheduleDlg::kOk);
    EXPECT_EQ(m_slots[0].nHour, 0);
    EXPECT_EQ(m_slots[0].nMinute, 10);
    EXPECT_EQ(m_slots[1].nHour, 7);
    EXPECT_EQ(m_slots[1].nMinute, 0);
}

TEST_F(ShutdownScheduleDlgTest, CancelAndTheSwallowedKeysLeaveEverySlot)
{
    m_slots[2] = {3, 22, 45};
    CShutdownScheduleDlg dlg;
    Open(dlg);
    // Turns day 3 off and day 1 on, so there are changes in both directions that Cancel must
    // discard.
    Click(dlg, CShutdownScheduleDlg::kFirstDay + 2);
    Click(dlg, CShutdownScheduleDlg::kFirstDay);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "Enter and Escape are swallowed";
    Click(dlg, CShutdownScheduleDlg::kCancel);
    EXPECT_EQ(dlg.result(), win::IDCANCEL);
    EXPECT_EQ(m_slots[2].nDay, 3);
    EXPECT_EQ(m_slots[2].nHour, 22);
    EXPECT_EQ(m_slots[0].nDay, 0);
}

} // namespace

// The relay hour table: its size by relay total, cells painted off with a
// real mouse drag, and what OK, Enter and Escape do with the rows.

#include "RelayScheduleDlg.h"

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "TimeTableCtrl.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Drives the relay hour table the way a user does and checks what ends up in the setup record.
// Each test starts with eight relays switched on for all 24 hours. Open hands the record to the
// dialog before it initialises, Click picks the paint mode or closes the dialog, and Drag paints a
// run of hours. The record belongs to the fixture and outlives the dialog, so it can be read after
// closing.
class RelayScheduleDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nRelayCount = 8;
        // Starting with every hour at 1 makes an hour painted off stand out as 0. Eight rows match
        // the relay count set above.
        std::array<int, 24> on;
        on.fill(1);
        m_record.relayHours.assign(8, on);
    }
    void TearDown() override { harnixtest::ResetApp(); }
    void Open(CRelayScheduleDlg& dlg)
    {
        dlg.SetSystemRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static void Click(CRelayScheduleDlg& dlg, int id)
    {
        QWidget* w = dlg.Control(id);
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }
    // Drags across hours first..last of one relay row (rows and hours from 0).
    static void Drag(CRelayScheduleDlg& dlg, int row, int first, int last)
    {
        // Press, one move and release, with no stops in between. The pointer jumps from the first
        // cell to the last, so the table itself has to fill in the hours between them.
        CTimeTableCtrl* table = dlg.GetTable();
        ASSERT_NE(table, nullptr);
        const QRect from = CellRect(*table, row, first), to = CellRect(*table, row, last);
        QTest::mousePress(table, Qt::LeftButton, {}, from.center());
        // Built by hand so that it says the left button is held during the move, which is what
        // makes it a drag. It is sent directly and has been handled before the release follows.
        QMouseEvent move(QEvent::MouseMove, QPointF(to.center()), table->mapToGlobal(QPointF(to.center())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &move);
        QTest::mouseRelease(table, Qt::LeftButton, {}, to.center());
    }
    // Works out where a cell lies from the table's size: 24 columns right of the header, 8 rows
    // below it. In a table 524 wide a column is (524 - 44) / 24 = 20, so hour 8 begins at 44 + 160
    // + 1 = 205. The cell is made one pixel smaller on each side to stay off the grid lines. It
    // holds for eight rows only.
    static QRect CellRect(const CTimeTableCtrl& table, int row, int hour)
    {
        const int headerWidth = 44, headerHeight = 24;  // the skin item's two values
        const double w = double(table.width() - headerWidth) / 24, h = double(table.height() - headerHeight) / 8;
        return QRect(int(headerWidth + hour * w + 1), int(headerHeight + row * h + 1), int(w - 2), int(h - 2));
    }

    tagSYSTEMSETUP m_record{};
};

TEST_F(RelayScheduleDlgTest, LayoutFollowsTheRelayTotal)
{
    struct Row {
        int total, height;
    };
    // Totals between the four sizes take the next larger one: 1 is laid out like 4, 6 like 8 and
    // 13 like 16.
    for (const Row r : {Row{4, 258}, Row{8, 370}, Row{12, 450}, Row{16, 538}, Row{6, 370}, Row{1, 258}, Row{13, 538}})
        EXPECT_EQ(CRelayScheduleDlg::LayoutFor(r.total).height, r.height) << r.total;
    CRelayScheduleDlg dlg;
    Open(dlg);
    EXPECT_EQ(dlg.size(), QSize(600, 370));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge below
    // it.
    EXPECT_EQ(dlg.GetTable()->geometry().bottom() + 1, 280);
    EXPECT_EQ(dlg.Control(CRelayScheduleDlg::kOk)->geometry().top(), 335);
    dlg.DestroyWindow();
}

TEST_F(RelayScheduleDlgTest, PaintingHoursOffOfRelayThreeAndOk)
{
    m_record.relayHours[5][2] = 7;  // neither on nor off: shown on, kept unless painted
    CRelayScheduleDlg dlg;
    Open(dlg);
    EXPECT_TRUE(dlg.IsPaintingOn());
    Click(dlg, CRelayScheduleDlg::kPaintOff);
    EXPECT_FALSE(dlg.IsPaintingOn());
    // Relay three is row 2. Both ends are painted as well, so hours 8 to 17 are ten cells.
    Drag(dlg, 2, 8, 17);
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-relay-schedule.png"));
    Click(dlg, CRelayScheduleDlg::kOk);
    EXPECT_EQ(dlg.result(), win::IDOK);
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(m_record.relayHours[2][static_cast<size_t>(h)], h >= 8 && h <= 17 ? 0 : 1) << h;
    // The neighbouring relay at an hour inside the painted range must still be on.
    EXPECT_EQ(m_record.relayHours[1][8], 1);
    EXPECT_EQ(m_record.relayHours[5][2], 7);
}

TEST_F(RelayScheduleDlgTest, ThePaintButtonsActAsOneChoice)
{
    CRelayScheduleDlg dlg;
    Open(dlg);
    struct Step {
        int click;
        bool on;
    };
    // Painting starts switched on. A click on the button already chosen moves the choice to the
    // other one, so On gives off and a second On gives on again; exactly one of the two is in
    // force after each click.
    for (const Step s : {Step{CRelayScheduleDlg::kPaintOn, false}, Step{CRelayScheduleDlg::kPaintOn, true},
                         Step{CRelayScheduleDlg::kPaintOff, false}, Step{CRelayScheduleDlg::kPaintOff, true},
                         Step{CRelayScheduleDlg::kPaintOn, false}}) {
        Click(dlg, s.click);
        EXPECT_EQ(dlg.IsPaintingOn(), s.on) << s.click;
    }
    dlg.DestroyWindow();
}

TEST_F(RelayScheduleDlgTest, EnterAndEscapeLeaveTheRows)
{
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        CRelayScheduleDlg dlg;
        Open(dlg);
        Click(dlg, CRelayScheduleDlg::kPaintOff);
        Drag(dlg, 0, 0, 5);
        QTest::keyClick(&dlg, key);
        // Enter closes with the OK result, yet the painted hours are not stored; that is left to
        // the OK button. Because the record stays as it was, the second key can start from the
        // same rows.
        EXPECT_EQ(dlg.result(), key == Qt::Key_Return ? win::IDOK : win::IDCANCEL);
        EXPECT_EQ(m_record.relayHours[0][0], 1);
    }
}

} // namespace

// The holiday popup with a fixed "today": date texts, what it opens on, the
// painted hours and the rows they give, duplicates, deleting the last row,
// a stored year the lists do not offer, the bound of the store, and Enter.

#include "DevicesTestSupport.h"
#include "FakeClock.h"
#include "HolidayDlg.h"
#include "SkinButton.h"
#include "SkinListCtrl.h"
#include "TimeTableCtrl.h"

#include <QKeyEvent>

using namespace devicestest;
using namespace holiday;

namespace {

// Gives all hours the same value, so a test can change a single hour and see it stand out. The
// date must fit szDate with its terminator, since strcpy checks no length.
tagHOLIDAY Day(const char* date, int value)
{
    tagHOLIDAY h{};
    std::strcpy(h.szDate, date);
    for (int& v : h.nHours)
        v = value;
    return h;
}

class Holiday : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        // Today is 7 March 2024, at noon.
        m_pOldClock = win::SetClockForTesting(&m_clock);
        // 1709812800 seconds are 19789.5 days after the start of 1970, which is noon in UTC; the
        // TZ variable set by m_tz keeps the local date the same.
        m_clock.Advance(std::chrono::seconds(1709812800));
    }
    void TearDown() override
    {
        // The clock is a member of this fixture, so the old one has to be back in place before the
        // fixture is destroyed.
        win::SetClockForTesting(m_pOldClock);
        PopupTest::TearDown();
    }
    // The camera record is handed over by address, so a test reads what was stored from its own
    // variable after this returns. The result is the dialog's end code.
    int RunHoliday(tagCAMERASETUP& camera, std::function<void(CHolidayDlg&)> step)
    {
        CHolidayDlg dialog;
        dialog.SetCameraRecord(&camera);
        return Run<CHolidayDlg>(dialog, std::move(step));
    }
    // What the time table does when the user paints columns first..last.
    static void Paint(CHolidayDlg& d, int kindButton, int first, int last)
    {
        Click(&d, kindButton);
        // The kind's value is the button's distance from the first kind button plus one: with 5158
        // as the first, button 5159 gives 2, the letter S.
        const win::COLORREF colour = static_cast<win::COLORREF>(ColourOf(kindButton - CHolidayDlg::kFirstKind + 1));
        for (int h = first; h <= last; ++h)
            d.GetTable()->SetCellColor(0, h, colour);
        // The rectangle holds cell numbers, not pixels: left and right are the first and last
        // hour, both included, and row 0 is the table's one row used here.
        win::RECT cells{first, 0, last, 0};
        d.OnNotify(CHolidayDlg::kTable, NM_SKINACTION, &cells);
    }
    // A click on a list row, as the user gives it.
    static void ClickRow(CHolidayDlg& d, int row)
    {
        CSkinListCtrl* list = d.GetList();
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the list itself.
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 20, r.center().y()));
    }
    // Joins a row's 25 columns with bars. Column 0 is the date and hour h stands in column h + 1,
    // so hour 8 is read from column 9.
    static std::string Row(CHolidayDlg& d, int row)
    {
        std::string text = d.GetList()->GetItemText(row, 0);
        for (int h = 1; h <= 24; ++h)
            text += "|" + d.GetList()->GetItemText(row, h);
        return text;
    }
    testsupport::CFakeClock m_clock;
    win::CClock* m_pOldClock = nullptr;
    // Set while the fixture is constructed, so the zone is already UTC when SetUp moves the clock
    // and a dialog asks for today.
    testsupport::ScopedEnv m_tz{"TZ", "UTC"};
};

} // namespace

TEST(HolidayModel, DateTextsLettersAndColours)
{
    EXPECT_EQ(DateText(0, 12, 25), "0000-12-25");
    EXPECT_EQ(DateText(2024, 3, 7), "2024-03-07");
    EXPECT_EQ(DateText(2024, 2, 31), "2024-02-31") << "not checked against the month";
    // Year 0 is a real value, the one for every year, and must not be mistaken for a failed parse
    // that returns the fallback.
    const tagDATE d = ParseDate("0000-01-01", {9, 9, 9});
    EXPECT_EQ(d.nYear, 0);
    EXPECT_EQ(d.nMonth, 1);
    EXPECT_EQ(ParseDate("junk", {9, 8, 7}).nDay, 7);
    const struct {
        const char* text;
        // The second field is what an empty text is worth: the caller chooses 0 or 1. Other texts
        // must match exactly, so a trailing blank or a small letter gives 0.
        int empty, value;
    } letters[] = {{"N", 0, 1}, {"S", 0, 2}, {"M", 0, 3}, {"D", 0, 4}, {"SM", 0, 5}, {"NE", 0, 6},
                   {"", 0, 0},  {"", 1, 1},  {"S ", 0, 0}, {"N E", 0, 0}, {"n", 0, 0}};
    for (const auto& l : letters)
        EXPECT_EQ(ValueOfLetter(l.text, l.empty), l.value) << "'" << l.text << "'";
    for (int v = 0; v <= 6; ++v)
        EXPECT_EQ(ValueOfColour(static_cast<win::COLORREF>(ColourOf(v))), v);
    EXPECT_EQ(ValueOfColour(0x123456), -1);
    EXPECT_STREQ(LetterOf(7), "");
}

TEST_F(Holiday, OpensOnTodayOrTheFirstHoliday)
{
    tagCAMERASETUP camera{};
    RunHoliday(camera, [](CHolidayDlg& d) {
        // Index 0 is the entry for every year and the years follow from 2019, so 2024 is found at
        // index 6.
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kYear)->GetCount(), 11);
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kYear)->GetLBText(1), "2019");
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kYear)->GetWindowText(), "2024");
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kMonth)->GetWindowText(), "3");
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kDay)->GetWindowText(), "7");
        EXPECT_EQ(d.ListDateText(), "2024-03-07");
        EXPECT_EQ(d.GetList()->GetItemCount(), 0);
        Click(&d, CHolidayDlg::kClose);
    });
    camera.holidays = {Day("0000-01-01", 3), Day("2024-12-25", 2)};
    camera.nHolidayCount = 2;
    RunHoliday(camera, [](CHolidayDlg& d) {
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kYear)->GetCurSel(), 0) << "every year";
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kMonth)->GetWindowText(), "1");
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kDay)->GetWindowText(), "1");
        EXPECT_EQ(d.ListDateText(), "0000-01-01");
        ASSERT_EQ(d.GetList()->GetItemCount(), 2);
        EXPECT_EQ(d.GetList()->GetItemText(1, 0), "2024-12-25");
        // Column 5 is hour 4, whose value 3 is shown as M.
        EXPECT_EQ(d.GetList()->GetItemText(0, 5), "M");
        EXPECT_EQ(d.GetTable()->GetCellColor(0, 0), static_cast<int>(ColourOf(3)));
        Click(&d, CHolidayDlg::kClose);
    });
}

TEST_F(Holiday, PaintedHoursMakeTheRowAndADuplicateIsRefused)
{
    tagCAMERASETUP camera{};
    RunHoliday(camera, [this](CHolidayDlg& d) {
        Paint(d, 5159, 8, 17);
        Click(&d, CHolidayDlg::kAdd);
        ASSERT_EQ(d.GetList()->GetItemCount(), 1);
        std::string want = "2024-03-07";
        // Hours nobody painted come out as N, because a dialog without holidays starts with the
        // value 1 in its hours.
        for (int h = 0; h < 24; ++h)
            want += h >= 8 && h <= 17 ? "|S" : "|N";
        EXPECT_EQ(Row(d, 0), want);
        // Date and hours are unchanged since the first Add, so the same date is offered again: one
        // message and no second row.
        Click(&d, CHolidayDlg::kAdd);
        EXPECT_EQ(d.GetList()->GetItemCount(), 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{Vinchar_GetText(827, 1)});
        // Every year, 25 December.
        Pick(d, CHolidayDlg::kYear, 0);
        // Month and day lists start at 1, so index 11 is December and index 24 below is the 25th.
        Pick(d, CHolidayDlg::kMonth, 11);
        Pick(d, CHolidayDlg::kDay, 24);
        Click(&d, CHolidayDlg::kAdd);
        Click(&d, CHolidayDlg::kStore);
    });
    ASSERT_EQ(camera.nHolidayCount, 2);
    EXPECT_STREQ(camera.holidays[1].szDate, "0000-12-25");
    EXPECT_EQ(camera.holidays[0].nHours[8], 2);
    // Hour 7 lies just before the painted range 8 to 17 and must keep its 1.
    EXPECT_EQ(camera.holidays[0].nHours[7], 1);
}

TEST_F(Holiday, DeletingTheOnlyRowThenStoringLeavesNoHoliday)
{
    tagCAMERASETUP camera{};
    camera.holidays = {Day("2023-05-01", 6)};
    camera.nHolidayCount = 1;
    RunHoliday(camera, [](CHolidayDlg& d) {
        // No row is clicked first: the dialog opens with the first holiday chosen, so Delete
        // already has a row to work on.
        Click(&d, CHolidayDlg::kDelete);
        EXPECT_EQ(d.GetList()->GetItemCount(), 0);
        EXPECT_EQ(d.ListDateText(), "2024-03-07") << "today again";
        for (int v : d.GetHours())
            EXPECT_EQ(v, 1);
        Click(&d, CHolidayDlg::kDelete);  // nothing chosen now
        Click(&d, CHolidayDlg::kStore);
    });
    EXPECT_EQ(camera.nHolidayCount, 0);
    EXPECT_TRUE(camera.holidays.empty());
    // The working delete, the delete with nothing chosen and the store together give exactly one
    // message.
    EXPECT_EQ(Messages(), std::vector<std::string>{Vinchar_GetText(854, 1)});
}

TEST_F(Holiday, EnterEndsWithoutStoring)
{
    tagCAMERASETUP camera{};
    camera.holidays = {Day("2023-05-01", 1)};
    camera.nHolidayCount = 1;
    const int result = RunHoliday(camera, [](CHolidayDlg& d) {
        Pick(d, CHolidayDlg::kDay, 1);  // 2 May, beside the stored 1 May
        Click(&d, CHolidayDlg::kAdd);
        EXPECT_EQ(d.GetList()->GetItemCount(), 2);
        // Return ends the dialog with IDOK although nothing was stored, so a caller cannot take
        // IDOK as a sign that the record changed.
        QTest::keyClick(d.GetList(), Qt::Key_Return);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(camera.nHolidayCount, 1);
    const int escaped = RunHoliday(camera, [](CHolidayDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(escaped, win::IDCANCEL);
    EXPECT_EQ(camera.nHolidayCount, 1);
}

TEST_F(Holiday, AStoredYearTheListsDoNotOfferIsKeptThroughUpdate)
{
    tagCAMERASETUP camera{};
    camera.holidays = {Day("1999-05-01", 1)};
    camera.nHolidayCount = 1;
    RunHoliday(camera, [this](CHolidayDlg& d) {
        // No list entry matches 1999, so the selection is -1. Update must still write the stored
        // year, not one taken from an empty selection.
        EXPECT_EQ(d.GetCombo(CHolidayDlg::kYear)->GetCurSel(), -1);
        Paint(d, 5160, 2, 3);
        Click(&d, CHolidayDlg::kUpdate);
        EXPECT_EQ(d.GetList()->GetItemText(0, 0), "1999-05-01");
        EXPECT_EQ(d.GetList()->GetItemText(0, 3), "M");
        Click(&d, CHolidayDlg::kStore);
    });
    EXPECT_STREQ(camera.holidays[0].szDate, "1999-05-01");
    EXPECT_EQ(camera.holidays[0].nHours[2], 3);
}

TEST_F(Holiday, TheThousandAndFirstHolidayIsRefused)
{
    tagCAMERASETUP camera{};
    for (int i = 0; i < MAX_HOLIDAY; ++i)
        camera.holidays.push_back(Day(DateText(1900 + i / 372, i % 372 / 31 + 1, i % 31 + 1).c_str(), 1));
    camera.nHolidayCount = MAX_HOLIDAY;
    RunHoliday(camera, [](CHolidayDlg& d) {
        ASSERT_EQ(d.GetList()->GetItemCount(), MAX_HOLIDAY);
        // A new date makes sure that the bound refuses the Add and not the check for duplicates.
        Pick(d, CHolidayDlg::kYear, 5);  // 2023, not among the stored years
        Click(&d, CHolidayDlg::kAdd);
        EXPECT_EQ(d.GetList()->GetItemCount(), MAX_HOLIDAY);
        Click(&d, CHolidayDlg::kClose);
    });
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("1000"), std::string::npos);
}

TEST_F(Holiday, UpdateWritesOnlyLetteredHoursAndTheThirtyFirstOfFebruaryIsTaken)
{
    tagCAMERASETUP camera{};
    tagHOLIDAY day = Day("2024-01-02", 3);
    day.nHours[5] = 0;  // an hour without a letter
    camera.holidays = {day};
    camera.nHolidayCount = 1;
    RunHoliday(camera, [this](CHolidayDlg& d) {
        // Loading the row by a click gives hour 5 the value 0; Update then
        // leaves its cell as it is, and every lettered hour gets its letter.
        ClickRow(d, 0);
        EXPECT_EQ(d.GetHours()[5], 0);
        Paint(d, 5158, 0, 1);
        Click(&d, CHolidayDlg::kUpdate);
        EXPECT_EQ(d.GetList()->GetItemText(0, 1), "N");
        // Column 6 is hour 5, the one without a letter; its neighbour in column 7 keeps the M it
        // was loaded with.
        EXPECT_EQ(d.GetList()->GetItemText(0, 6), "");
        EXPECT_EQ(d.GetList()->GetItemText(0, 7), "M");
        Pick(d, CHolidayDlg::kMonth, 1);
        Pick(d, CHolidayDlg::kDay, 30);
        Click(&d, CHolidayDlg::kAdd);
        EXPECT_EQ(d.GetList()->GetItemText(1, 0), "2024-02-31");
        Click(&d, CHolidayDlg::kStore);
    });
    ASSERT_EQ(camera.nHolidayCount, 2);
    EXPECT_EQ(camera.holidays[0].nHours[0], 1);
    // The empty cell must be read back as 0 on storing, not as the value 1 that a fresh dialog
    // gives its hours.
    EXPECT_EQ(camera.holidays[0].nHours[5], 0);
    EXPECT_STREQ(camera.holidays[1].szDate, "2024-02-31");
}

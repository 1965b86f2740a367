/*
 * Checks three Qt controls: a row of time cells, a month calendar and a screen of video tiles.
 * Their static geometry and colour functions are tested with plain numbers. The widgets themselves
 * are driven by simulated mouse events, and what they report is collected through a callback or an
 * owner object. Drawing is judged by reading pixels back from the control's surface, its back
 * buffer or a grab, after pending events have been handled where a paint is needed.
 */
#include "SearchCalendar.h"
#include "TimeTableRow.h"
#include "VideoScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

TEST(TimeTableRow, KindColours)
{
    // A COLORREF holds blue, green, red from the high byte down, so 0x00FFFF is yellow and
    // 0x0080FF orange. Kind 99 stands for a value the row doesn't know; it gets the same green as
    // 1 and 24.
    struct Case {
        int kind;
        win::COLORREF colour;
    } cases[] = {{16, 0x80FF80}, {0, 0x80FF80}, {18, 0x00FFFF}, {2, 0x00FFFF}, {3, 0x808000}, {4, 0x808080},
                 {5, 0xFF00FF}, {6, 0x8080FF}, {23, 0x0080FF}, {24, 0x00FF00}, {1, 0x00FF00}, {99, 0x00FF00}};
    for (const Case& c : cases)
        EXPECT_EQ(CTimeTableRow::KindColour(c.kind), c.colour) << c.kind;
}

TEST(TimeTableRow, GeometryStaysInside)
{
    // Most of these widths don't divide evenly by 24 or 60, so rounding makes the cells uneven.
    // The bounds and the click lookup must still agree for each cell.
    for (int width : {240, 650, 671, 719}) {
        for (int cells : {24, 60}) {
            for (int i = 0; i < cells; ++i) {
                win::RECT r = CTimeTableRow::CellRect(width, 24, cells, i);
                EXPECT_GE(r.left, 1);
                EXPECT_LE(r.right, width);
                EXPECT_EQ(r.top, 1);
                EXPECT_EQ(r.bottom, 23);
                const int x = CTimeTableRow::GridX(width, cells, i);
                EXPECT_GE(x, 0);
                EXPECT_LT(x, width);
                // A click in the middle of a cell hits that cell.
                if (r.right > r.left) {
                    // Drawing and hit testing round separately, so the middle of a drawn cell is
                    // checked to lead back to its index. A cell with no width has no middle and is
                    // passed over.
                    EXPECT_EQ(CTimeTableRow::CellAt(width, cells, (r.left + r.right) / 2), i);
                }
            }
            // The last pixel column must not round up to a cell past the end, which would index
            // outside the row.
            EXPECT_LT(CTimeTableRow::CellAt(width, cells, width - 1), cells);
        }
    }
    win::RECT r = CTimeTableRow::CellRect(240, 20, 24, 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 9); // d = 241/24 = 10.04: trunc(10.04) - 1
}

TEST(TimeTableRow, ClicksOnlyOnMarkedCells)
{
    CTimeTableRow row;
    row.resize(240, 20);
    // The selection colour 0x0000FF is red as a COLORREF, which is why the surface is compared
    // with QColor(255, 0, 0) further down.
    row.Setup(CTimeTableRow::KIND_HOUR, 2, 24, 0x9B9B9B, 0x0000FF, 0);
    std::vector<std::tuple<win::UINT, int, int>> clicks;
    row.SetNotify([&](win::UINT m, int r, int c) { clicks.emplace_back(m, r, c); });
    row.show();
    // A cell is about 241 / 24 = 10.04 pixels wide, so x = 55 falls in cell 5 and x = 75 in cell
    // 7.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(55, 10)); // cell 5, no data
    EXPECT_TRUE(clicks.empty());
    row.SetCellKind(5, 18);
    row.SetCellKind(-1, 1);  // outside: ignored
    row.SetCellKind(24, 1);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(75, 10)); // cell 7, unmarked
    EXPECT_TRUE(clicks.empty());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(55, 10));
    ASSERT_EQ(clicks.size(), 1u);
    // The message carries the row number given to Setup and the cell, so one handler can serve
    // several rows.
    EXPECT_EQ(clicks[0], std::make_tuple(WM_TIMEROW_HOURCLICK, 2, 5));
    EXPECT_EQ(row.Selection(), 5);
    // The selected cell shows the selection colour on the surface.
    QApplication::processEvents();
    // The paint asked for by the click has to be handled first, or the surface would still show
    // the cell unselected.
    QImage surface = row.Surface();
    ASSERT_FALSE(surface.isNull());
    EXPECT_EQ(surface.pixelColor(55, 10), QColor(255, 0, 0));
    // Selection changes the drawing and not the cell: its colour is still that of kind 18.
    EXPECT_EQ(row.CellColour(5), 0x00FFFFu);
    // The grid line of cell 5 and an empty cell in the back colour.
    EXPECT_EQ(surface.pixelColor(CTimeTableRow::GridX(240, 24, 5), 10), QColor(0, 0, 0));
    EXPECT_EQ(surface.pixelColor(85, 10), QColor(0x9B, 0x9B, 0x9B));
}

TEST(SearchCalendar, Days)
{
    // 2000 is a leap year as it divides by 400; 1900 divides by 100 but not by 400, so it isn't.
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(CSearchCalendar::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(CSearchCalendar::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(CSearchCalendar::DaysInMonth(2004, 2), 29);
    EXPECT_EQ(CSearchCalendar::DaysInMonth(2007, 4), 30);
    EXPECT_EQ(CSearchCalendar::Weekday(2007, 10, 1), 1); // Monday
    EXPECT_EQ(CSearchCalendar::Weekday(2006, 1, 1), 0);  // Sunday
    EXPECT_EQ(CSearchCalendar::Weekday(2024, 2, 29), 4); // Thursday
    EXPECT_EQ(CSearchCalendar::Weekday(1582, 10, 15), 5); // the first Gregorian day, a Friday
}

TEST(SearchCalendar, PagingAndPicking)
{
    CSearchCalendar calendar;
    calendar.resize(280, 230);
    std::vector<std::tuple<win::UINT, int, int>> sent;
    calendar.SetNotify([&](win::UINT m, int w, int l) { sent.emplace_back(m, w, l); });
    calendar.SetMonth(2007, 1);
    calendar.show();
    QApplication::processEvents();
    calendar.repaint();
    // Pick 31 January, then page on: February has no 31st, so day 1.
    win::RECT d31 = calendar.DayRect(30);
    // Days are indexed from 0, so index 30 is the 31st. An empty rectangle would send the click to
    // a meaningless point, so the test stops here instead.
    ASSERT_GT(d31.right, d31.left);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, QPoint((d31.left + d31.right) / 2, (d31.top + d31.bottom) / 2));
    EXPECT_EQ(calendar.SelectedDay(), 30);
    // A count of 1 also shows that SetMonth sent no message, though the callback was already set.
    ASSERT_EQ(sent.size(), 1u);
    // The day message carries no day; the receiver has to ask SelectedDay, which is an index and
    // not a date.
    EXPECT_EQ(sent.back(), std::make_tuple(WM_CALENDAR_DAYCLICK, 0, 0));
    calendar.PageForward();
    EXPECT_EQ(calendar.SelectedDay(), 0);
    EXPECT_EQ(sent.back(), std::make_tuple(WM_CALENDAR_MONTHCHANGE, 2007, 2));
    calendar.PageBack();
    // The second step back goes from January 2007 over the year's end to December 2006.
    calendar.PageBack();
    EXPECT_EQ(calendar.Title(), QStringLiteral("2006. 12"));
    EXPECT_EQ(sent.back(), std::make_tuple(WM_CALENDAR_MONTHCHANGE, 2006, 12));
    // "<<" by a click too.
    win::RECT back = calendar.BackRect();
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, QPoint((back.left + back.right) / 2, (back.top + back.bottom) / 2));
    EXPECT_EQ(calendar.Title(), QStringLiteral("2006. 11"));
}

TEST(SearchCalendar, FlagsShowInRedOnlyForDaysOfTheMonth)
{
    CSearchCalendar calendar;
    calendar.resize(280, 230);
    calendar.SetMonth(2007, 4); // 30 days
    // One entry per day, indexed by day - 1. April ends at index 29, so the flag at 30 must be
    // ignored.
    int flags[32] = {};
    flags[1] = 1;  // day 2
    flags[30] = 1; // day 31: not in April
    calendar.SetDayFlags(flags);
    // grab renders the widget without it being shown, so no window is needed here.
    QImage shot = calendar.grab().toImage();
    auto redIn = [&](win::RECT r) {
        int red = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                QColor c = shot.pixelColor(x, y);
                // The limits are loose so that smoothed edges of a red digit still count, while
                // greys and white fail on green and blue.
                red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    };
    EXPECT_GT(redIn(calendar.DayRect(1)), 0);
    EXPECT_EQ(redIn(calendar.DayRect(2)), 0);
    // A day the month doesn't have gets an empty rectangle, so it can't be clicked either.
    EXPECT_EQ(calendar.DayRect(30).right, 0); // no 31st
}

TEST(VideoScreen, LayoutGeometry)
{
    // With several tiles the 50 has no effect: they share the full area, 402 / 2 = 201 by 352 / 2
    // = 176. Entries past the tile count stay zero.
    auto four = CVideoScreen::LayoutRects(402, 352, 4, 50);
    EXPECT_EQ(four[0].right - four[0].left, 201);
    EXPECT_EQ(four[0].bottom - four[0].top, 176);
    EXPECT_EQ(four[3].right, 402);
    EXPECT_EQ(four[4].right, 0);
    // The last column and row take what the division leaves over, so no strip stays uncovered: 400
    // - 2 * 133 = 134 and 350 - 2 * 116 = 118.
    auto nine = CVideoScreen::LayoutRects(400, 350, 9, 50);
    EXPECT_EQ(nine[0].right - nine[0].left, 133);
    EXPECT_EQ(nine[1].right - nine[1].left, 133);
    EXPECT_EQ(nine[2].right - nine[2].left, 134);
    EXPECT_EQ(nine[0].bottom - nine[0].top, 116);
    EXPECT_EQ(nine[6].bottom - nine[6].top, 118);
    // A single tile is scaled by the percentage and centred: half of 400 x 300 is 200 x 150, which
    // leaves 100 at each side and 75 above and below.
    auto zoom = CVideoScreen::LayoutRects(400, 300, 1, 50);
    EXPECT_EQ(zoom[0].left, 100);
    EXPECT_EQ(zoom[0].top, 75);
    EXPECT_EQ(zoom[0].right, 300);
    EXPECT_EQ(zoom[0].bottom, 225);
}

namespace {

// Records what the screen asks of its owner. A test sets bZoom to switch the meaning of a drag,
// then reads the rectangle, redraw count and messages.
class CScreenOwner : public IScreenOwner {
public:
    bool IsZoomMode() const override { return bZoom; }
    void SetZoomRect(const win::RECT& r) override { zoom = r; }
    win::RECT ZoomRect() const override { return zoom; }
    void DrawShownCameras() override { ++redraws; }
    void OnScreenMessage(win::UINT m, int w, int l) override { messages.emplace_back(m, w, l); }
    bool bZoom = false;
    win::RECT zoom{};
    int redraws = 0;
    std::vector<std::tuple<win::UINT, int, int>> messages;
};

} // namespace

TEST(VideoScreen, DrawTileIsNearestNeighbourAndUpright)
{
    CVideoScreen screen;
    screen.resize(41, 41);
    screen.SetLayout(1, 100);
    // 2 x 2 bottom-up: the first row in memory is the bottom (blue, green).
    const win::BYTE picture[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Pixels are stored blue, green, red, so 255, 0, 0 is blue. Each source pixel covers 20 x 20
    // of the tile, and the sample points keep well clear of the borders between them.
    screen.DrawTile(0, 0, "", 2, 2, picture, 0, "");
    QImage back = screen.BackBuffer();
    // The tile's inside runs from (1,1), 40 x 40.
    EXPECT_EQ(back.pixelColor(5, 5), QColor(255, 0, 0));     // top left: red
    EXPECT_EQ(back.pixelColor(35, 5), QColor(255, 255, 255)); // top right: white
    EXPECT_EQ(back.pixelColor(5, 35), QColor(0, 0, 255));     // bottom left: blue
    EXPECT_EQ(back.pixelColor(35, 35), QColor(0, 255, 0));    // bottom right: green
    EXPECT_EQ(back.pixelColor(0, 0), QColor(0, 0, 0));        // outside the inside
    // Top-down (negative height): the same picture turned over.
    screen.DrawTile(0, 0, "", 2, -2, picture, 0, "");
    back = screen.BackBuffer();
    EXPECT_EQ(back.pixelColor(5, 5), QColor(0, 0, 255));
}

// Pictures may arrive far faster than they can be shown. The control has to merge them into a
// limited number of paints without losing the last one, and DrawTile has to work from a thread
// other than the one that paints.
TEST(VideoScreen, PicturesFasterThanTheScreenRefreshesArePaintedAtItsPaceAndTheLastIsShown)
{
    CVideoScreen screen;
    screen.resize(720, 580);
    screen.SetLayout(1, 100);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    // Each paint notes how many pictures the back buffer held by then.
    struct CPaints : QObject {
        CVideoScreen* pScreen = nullptr;
        std::vector<int> drawnAtPaint;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The filter sees the event before the widget does, so the count is of pictures drawn
            // before this paint began. A count of 400 therefore means the paint includes the last
            // picture.
            if (e->type() == QEvent::Paint)
                drawnAtPaint.push_back(pScreen->DrawCount(0));
            // Returning false lets the event through; true would swallow it and the widget would
            // not be painted.
            return false;
        }
    } paints;
    paints.pScreen = &screen;
    screen.installEventFilter(&paints);

    // A reading thread hands over D1 pictures back to back, far quicker
    // than any screen refreshes.
    constexpr int kPictures = 400;
    std::vector<win::BYTE> picture(704 * 576 * 3);
    // Set by the reading thread and polled by the thread that paints, hence atomic.
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    std::thread reader([&] {
        for (int i = 0; i < kPictures; ++i) {
            // Each picture is one flat grey equal to its number modulo 256, so a pixel tells which
            // picture is in the buffer.
            std::fill(picture.begin(), picture.end(), static_cast<win::BYTE>(i));
            screen.DrawTile(0, 0, "01:2024-05-17 10:20:00:000 704x576", 704, 576, picture.data(), 1, "");
        }
        done = true;
    });
    // The macro keeps running the event loop while it waits. Without that no paint would be
    // delivered and the count could not reach 400.
    QTRY_VERIFY_WITH_TIMEOUT(done && !paints.drawnAtPaint.empty() && paints.drawnAtPaint.back() == kPictures,
                             30000);
    // The thread uses the picture and the screen, so it must end before they go out of scope.
    reader.join();
    const qint64 elapsed = clock.elapsed();

    // The last picture reached the screen, and no more than two paints were
    // made for each refresh of the screen meanwhile (and two for the last).
    const double hertz = screen.screen() && screen.screen()->refreshRate() >= 1 ? screen.screen()->refreshRate() : 60;
    // Whole milliseconds, so 60 Hz gives 16. A run of 1600 ms would then allow 2 * 100 + 3 = 203
    // paints for the 400 pictures.
    const auto interval = static_cast<qint64>(1000 / hertz);
    EXPECT_LE(static_cast<qint64>(paints.drawnAtPaint.size()), 2 * (elapsed / interval) + 3)
        << paints.drawnAtPaint.size() << " paints in " << elapsed << " ms";
    EXPECT_EQ(screen.DrawCount(0), kPictures);
    // The last picture is number 399, and 399 & 255 = 143, so a grey of 143 is expected.
    EXPECT_EQ(screen.BackBuffer().pixelColor(300, 300), QColor((kPictures - 1) & 255, (kPictures - 1) & 255, (kPictures - 1) & 255));
}

TEST(VideoScreen, APictureRepaintsItsTileAndTheScreenShowsIt)
{
    CVideoScreen screen;
    struct CPaints : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } paints;
    screen.installEventFilter(&paints);
    screen.resize(400, 300);
    screen.SetLayout(4, 100);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QTRY_VERIFY(!paints.rects.empty()); // the shown window's first paint
    // The first paint covers the whole window and says nothing about a single tile, so it is
    // forgotten.
    paints.rects.clear();

    int x, y, w, h;
    ASSERT_TRUE(screen.GetTileRect(3, x, y, w, h));
    const QRect tile(x, y, w, h);
    std::vector<win::BYTE> picture(16 * 16 * 3, 200);
    screen.DrawTile(3, 3, "", 16, 16, picture.data(), 0, "");
    // The window may be painted for other reasons as well, so the smallest rectangle that holds
    // the whole tile is taken. Zero means there has been none yet.
    const auto smallestHoldingTheTile = [&] {
        int area = 0;
        for (const QRect& r : paints.rects)
            if (r.contains(tile) && (area == 0 || r.width() * r.height() < area))
                area = r.width() * r.height();
        return area;
    };
    QTRY_VERIFY(smallestHoldingTheTile() > 0);
    // The fourth tile and its frame are painted again, not the whole screen.
    EXPECT_LT(smallestHoldingTheTile(), screen.width() * screen.height() / 2);
    // grab paints the widget itself, which the filter would record too, so it comes after the
    // rectangles have been judged.
    const QImage seen = screen.grab().toImage();
    EXPECT_EQ(seen.pixelColor(x + w / 2, y + h / 2), QColor(200, 200, 200));
    // Half a tile up and left of tile 3's corner is about the middle of tile 0, which has no
    // picture and must still be black.
    EXPECT_EQ(seen.pixelColor(x - w / 2, y - h / 2), QColor(0, 0, 0));
}

TEST(VideoScreen, TilePicksAndDrags)
{
    CVideoScreen screen;
    CScreenOwner owner;
    screen.SetOwner(&owner);
    screen.resize(400, 300);
    screen.SetLayout(4, 50);
    screen.show();
    // On the line between tiles 0 and 1 (x = 200): no tile.
    QTest::mouseClick(&screen, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_EQ(screen.SelectedTile(), -1);
    QTest::mouseClick(&screen, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_EQ(screen.SelectedTile(), 1);
    // The count covers both clicks: the one on the line asks for no redraw, the one on tile 1 asks
    // for one.
    EXPECT_EQ(owner.redraws, 1);
    // Drawing the picked tile reports its camera once.
    const win::BYTE px[3] = {0, 0, 0};
    screen.DrawTile(1, 6, "cap", 1, 1, px, 1, "");
    screen.DrawTile(1, 6, "cap", 1, 1, px, 1, "");
    // The click alone doesn't know the camera. The message waits until the tile is next drawn with
    // its camera number, 6, and the second drawing must not repeat it.
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0], std::make_tuple(WM_SCREEN_TILESELECTED, 1, 6));
    // The right button.
    QTest::mouseClick(&screen, Qt::RightButton, {}, QPoint(12, 34));
    EXPECT_EQ(owner.messages.back(), std::make_tuple(WM_SCREEN_RBUTTONUP, 12, 34));
    // A zoom drag shorter than 20 pixels sends nothing.
    owner.bZoom = true;
    owner.messages.clear();
    screen.SetLayout(1, 100);
    QTest::mousePress(&screen, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&screen, QPoint(65, 90));
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, QPoint(65, 90));
    // This drag is 15 pixels wide and 40 high, so one short side is enough to drop it.
    EXPECT_TRUE(owner.messages.empty());
    QTest::mousePress(&screen, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&screen, QPoint(90, 90));
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, QPoint(90, 90));
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(std::get<0>(owner.messages[0]), WM_SCREEN_ZOOMRECT);
    // The message only announces the zoom. The rectangle itself goes to the owner through
    // SetZoomRect.
    EXPECT_EQ(owner.zoom.left, 50);
    EXPECT_EQ(owner.zoom.right, 90);
}

TEST(VideoScreen, StretchStaysInsideItsImage)
{
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    const win::BYTE white[3] = {255, 255, 255};
    // An area reaching past every edge: only the image's own pixels change.
    CVideoScreen::StretchPicture(target, QRect(-5, -5, 30, 30), white, 1, 1);
    // The area spans -5 to 24 both ways, so the two corners of the 10 x 10 image lie inside it and
    // must be filled.
    EXPECT_EQ(target.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(target.pixelColor(9, 9), QColor(255, 255, 255));
    // A 3 x 1 picture into 6 pixels: each source pixel twice.
    const win::BYTE row[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    CVideoScreen::StretchPicture(target, QRect(0, 0, 6, 1), row, 3, 1);
    // Target pixel x takes source pixel x * 3 / 6 in whole numbers: 1 gives 0, 2 gives 1 and 5
    // gives 2. The bytes are blue, green, red, so the first pixel is red.
    EXPECT_EQ(target.pixelColor(1, 0), QColor(255, 0, 0));
    EXPECT_EQ(target.pixelColor(2, 0), QColor(0, 255, 0));
    EXPECT_EQ(target.pixelColor(5, 0), QColor(0, 0, 255));
    CVideoScreen::StretchPicture(target, QRect(0, 0, 6, 1), nullptr, 3, 1); // nothing
}

TEST(VideoScreen, StretchMatchesTheNearestPixelFormula)
{
    // Pictures of exactly their size (an over-read past the last pixel shows
    // under the sanitizers), bottom-up and top-down, shrunk, grown, one to
    // one, and clipped by the image.
    struct tagCASE {
        int width, height;
        QRect area;
    };
    const tagCASE cases[] = {
        {704, 576, QRect(1, 1, 703, 575)}, {704, -576, QRect(1, 1, 703, 575)}, {352, 288, QRect(1, 1, 352, 288)},
        {352, -288, QRect(3, 2, 200, 150)}, {7, 5, QRect(0, 0, 64, 48)},     {7, -5, QRect(-9, -4, 80, 70)},
        {1, 1, QRect(0, 0, 5, 5)},         {3, 2, QRect(10, 10, 100, 100)}, {720, 576, QRect(0, 0, 720, 576)},
    };
    // A fixed seed gives the same pictures on each run. The unsigned product wraps by definition,
    // and the top byte is used because the low bits of such a generator repeat quickly.
    std::uint32_t seed = 12345;
    for (const tagCASE& c : cases) {
        const int rows = c.height < 0 ? -c.height : c.height;
        std::vector<win::BYTE> picture(static_cast<std::size_t>(c.width) * rows * 3);
        for (auto& b : picture) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<win::BYTE>(seed >> 24);
        }
        QImage target(720, 580, QImage::Format_RGB32);
        // An unusual colour marks the pixels that the stretch must leave alone.
        target.fill(QColor(1, 2, 3));
        CVideoScreen::StretchPicture(target, c.area, picture.data(), c.width, c.height);
        const QRect clipped = c.area.intersected(target.rect());
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                QRgb expected = qRgb(1, 2, 3);
                if (clipped.contains(x, y)) {
                    // Scaling uses the full area, not the clipped one, so clipping doesn't shift
                    // the picture. With 7 columns over 80 pixels from -9, x = 0 is 9 pixels in and
                    // takes column 9 * 7 / 80 = 0.
                    const int column = static_cast<int>(static_cast<long long>(x - c.area.left()) * c.width / c.area.width());
                    const int seen = static_cast<int>(static_cast<long long>(y - c.area.top()) * rows / c.area.height());
                    const int line = c.height > 0 ? rows - 1 - seen : seen;
                    const win::BYTE* px = picture.data() + (static_cast<std::size_t>(line) * c.width + column) * 3;
                    expected = qRgb(px[2], px[1], px[0]);
                }
                // ASSERT stops at the first wrong pixel; otherwise one fault could print up to
                // 417600 messages for a case.
                ASSERT_EQ(target.pixel(x, y), expected)
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
    }
}

// The gradient progress bar: its fill list, text, snake and range rules, and
// what it shows.

#include "ControlTestSupport.h"
#include "GradientModel.h"
#include "GradientProgress.h"
#include "MemoryDC.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace gradient;

namespace {

// A COLORREF keeps red in its lowest byte, so kRed is 0x0000FF as a number, while a QImage pixel
// has red on top. Comparisons with pixels therefore go through Rgb.
const win::COLORREF kBlue = win::RGB(0, 0, 255);
const win::COLORREF kRed = win::RGB(255, 0, 0);

// Describes a bar without a device to draw on: the model functions tested here work out
// rectangles, colours and text from these numbers alone. The defaults are a horizontal bar with
// range 0 to 100, so on a 100 pixel bar a position equals a pixel.
tagGRADIENTDRAW Bar(int w, int h, int pos, int lower = 0, int upper = 100, win::DWORD style = 0)
{
    return tagGRADIENTDRAW{nullptr, style, win::RECT{0, 0, w, h}, pos, lower, upper};
}

} // namespace

TEST(GradientModel, BlueToRedOverAHundredPixelsAtFortyPercentIsFortyOnePixelParts)
{
    const tagGRADIENTDRAW info = Bar(100, 20, 40);
    // The last argument is the colour depth in bits. Blue to red changes a channel by 255, more
    // than the 100 pixels available, so the steps are limited to one pixel and the first 40 of
    // them are filled.
    const std::vector<tagFILL> fills = PaintFills(info, {kBlue, kRed}, 0, 32);
    ASSERT_EQ(fills.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        const tagFILL& f = fills[static_cast<std::size_t>(k)];
        EXPECT_EQ(f.rc.left, k);
        EXPECT_EQ(f.rc.right, k + 1);
        EXPECT_EQ(f.rc.top, 0);
        EXPECT_EQ(f.rc.bottom, 20);
        // Integer division rounds down at every step. The last part, k = 39, has red 39 * 255 /
        // 100 = 99 and blue 255 - 99 = 156.
        EXPECT_EQ(f.cr, win::RGB(static_cast<win::BYTE>(k * 255 / 100), 0, static_cast<win::BYTE>(255 - k * 255 / 100)))
            << k;
    }
}

TEST(GradientModel, FillListsForColourCountsStretchAndDepth)
{
    // One colour: nothing but background and text.
    EXPECT_TRUE(PaintFills(Bar(100, 20, 50), {kBlue}, 0, 32).empty());
    // PBM_SETBARCOLOR(0, c) gives two equal colours: one part over the filled range.
    auto same = PaintFills(Bar(100, 20, 50), {kRed, kRed}, 0, 32);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].rc.right, 50);
    EXPECT_EQ(same[0].cr, kRed);
    // Below 8 bits a pixel a segment is one colour.
    auto flat = PaintFills(Bar(100, 20, 100), {kBlue, kRed}, 0, 4);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].cr, kBlue);
    // Three colours over 100 px: segments [0,50) and [50,100); at 75 % the
    // second is cut at 75.
    auto three = PaintFills(Bar(100, 10, 75), {win::RGB(0, 0, 0), win::RGB(10, 0, 0), win::RGB(10, 20, 0)}, 0, 32);
    ASSERT_EQ(three.size(), 10u + 10u);  // 10 steps of 5 px, then 20 steps of 2.5 px cut at 75
    EXPECT_EQ(three[9].rc.right, 50);
    EXPECT_EQ(three.back().rc.right, 75);
    // GPS_STRETCH spreads the whole gradient over the filled part.
    auto stretched = PaintFills(Bar(100, 10, 40, 0, 100, GPS_STRETCH), {win::RGB(0, 0, 0), win::RGB(4, 0, 0)}, 0, 32);
    ASSERT_EQ(stretched.size(), 4u);
    EXPECT_EQ(stretched[1].rc.left, 10);
    EXPECT_EQ(stretched[3].cr, win::RGB(3, 0, 0));
}

TEST(GradientModel, MapRangeByDirection)
{
    // A range uses left and right as distances along the bar, whatever its direction; its top and
    // bottom stay 0. MapRange supplies the full extent across the bar.
    const win::RECT range{10, 0, 30, 0};
    const struct {
        win::DWORD style;
        win::RECT expected;
    } cases[] = {
        {0, {10, 0, 30, 20}},
        {GPS_REVERSE, {70, 0, 90, 20}},
        {PBS_VERTICAL, {0, 70, 100, 90}},
        {PBS_VERTICAL | GPS_REVERSE, {0, 10, 100, 30}},
    };
    for (const auto& c : cases) {
        tagGRADIENTDRAW info{nullptr, c.style, win::RECT{0, 0, 100, 20}, 0, 0, 100};
        // Vertical cases get a height of 100, so that the length along the bar is the same as in
        // the horizontal ones.
        if (c.style & PBS_VERTICAL)
            info.rcBar = win::RECT{0, 0, 100, 100};
        const win::RECT r = MapRange(info, range);
        EXPECT_EQ(r.left, c.expected.left) << c.style;
        EXPECT_EQ(r.top, c.expected.top) << c.style;
        EXPECT_EQ(r.right, c.expected.right) << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.style;
    }
}

TEST(GradientModel, TextByStyleAndRange)
{
    EXPECT_EQ(BarText(GPS_PERCENT, "%d%%", 33, 0, 100), "33%");
    // An empty format falls back to the number with a percent sign, or to the bare number for
    // GPS_POSITION. Percentages are cut, not rounded: 2 of 3 gives 66.
    EXPECT_EQ(BarText(GPS_PERCENT, "", 1, 0, 3), "33%");
    EXPECT_EQ(BarText(GPS_PERCENT, "Used %d%%", 2, 0, 3), "Used 66%");
    EXPECT_EQ(BarText(GPS_POSITION, "", 42, 0, 100), "42");
    EXPECT_EQ(BarText(GPS_POSITION, "%04d blocks", 42, 0, 100), "0042 blocks");
    // With both text bits set the text is returned as it stands, and with none set there is no
    // text.
    EXPECT_EQ(BarText(GPS_TEXTMASK, "Scanning %d", 42, 0, 100), "Scanning %d");
    EXPECT_EQ(BarText(0, "%d%%", 42, 0, 100), "");
    EXPECT_EQ(Percent(5, 5, 5), 0);  // an empty range divides nothing
    // A format from elsewhere never reads a second argument.
    EXPECT_EQ(FormatInt("%s %d %d %n%%", 7), "%s 7 %d %n%");
    EXPECT_EQ(FormatInt("%", 7), "%");
}

TEST(GradientModel, EscapementTable)
{
    const win::SIZE text{40, 12};
    const struct {
        int escapement;
        win::SIZE extent;
        win::POINT offset;
    } cases[] = {{0, {40, 12}, {0, 12}},     {900, {12, 40}, {12, 0}}, {1800, {40, 12}, {0, -12}},
                 {2700, {12, 40}, {-12, 0}}, {450, {0, 0}, {0, 0}},    {905, {12, 40}, {12, 0}}};
    for (const auto& c : cases) {
        const tagESCAPEMENT e = Escapement(c.escapement, text);
        EXPECT_EQ(e.extent.cx, c.extent.cx) << c.escapement;
        EXPECT_EQ(e.extent.cy, c.extent.cy) << c.escapement;
        EXPECT_EQ(e.offset.x, c.offset.x) << c.escapement;
        EXPECT_EQ(e.offset.y, c.offset.y) << c.escapement;
    }
}

TEST(GradientModel, TextIsClippedToEachPartInItsColour)
{
    const tagGRADIENTDRAW info = Bar(100, 20, 40);
    const tagESCAPEMENT e = Escapement(0, win::SIZE{30, 12});
    const win::RECT full{0, 0, 100, 0}, filled{0, 0, 40, 0};
    tagTEXTPLAN plan = TextPlan(info, full, filled, e, 0xFFFFFF, 0x000000);
    EXPECT_EQ(plan.ptOrigin.x, 50);
    // The origin is the bar's centre plus half the escapement's offset: 50 + 0 / 2 across and 10 +
    // 12 / 2 = 16 down.
    EXPECT_EQ(plan.ptOrigin.y, 10 + 6);
    // The text is planned twice at the same origin, clipped at pixel 40, so a letter crossing the
    // edge changes colour inside its shape.
    ASSERT_EQ(plan.parts.size(), 2u);
    EXPECT_EQ(plan.parts[0].rcRange.right, 40);
    EXPECT_EQ(plan.parts[0].cr, 0xFFFFFFu);
    EXPECT_EQ(plan.parts[1].rcRange.left, 40);
    EXPECT_EQ(plan.parts[1].rcRange.right, 100);
    EXPECT_EQ(plan.parts[1].cr, 0u);
    // One colour: one drawing over the whole bar.
    plan = TextPlan(info, full, filled, e, 0x123456, 0x123456);
    ASSERT_EQ(plan.parts.size(), 1u);
    EXPECT_EQ(plan.parts[0].rcRange.right, 100);
    // On the bar: only when the text fits the filled part, centred on it.
    const tagGRADIENTDRAW onBar = Bar(100, 20, 40, 0, 100, GPS_TEXTONBAR);
    // The text is 30 wide: it fits the 40 filled pixels and is centred at 20. With 20 filled
    // pixels it does not fit, and nothing is drawn.
    plan = TextPlan(onBar, full, filled, e, 0xFFFFFF, 0);
    ASSERT_EQ(plan.parts.size(), 1u);
    EXPECT_EQ(plan.ptOrigin.x, 20);
    plan = TextPlan(onBar, full, win::RECT{0, 0, 20, 0}, e, 0xFFFFFF, 0);
    EXPECT_TRUE(plan.parts.empty());
}

TEST(GradientModel, SnakeStepsAndWraps)
{
    // Range 0..100, length 40, step 10 through PBM_STEPIT (relative).
    int pos = 0, tail = 0;
    bool reverse = false;
    struct {
        int head, tail, pos;
        bool reverse;
    } expected[] = {{10, 0, 10, false},    {20, 0, 20, false},   {30, 0, 30, false},    {40, 0, 40, false},
                    {50, 10, 50, false},   {60, 20, 60, false},  {70, 30, 70, false},   {80, 40, 80, false},
                    {90, 50, 90, false},   {100, 60, 100, false}, {110, 70, 100, false}, {120, 80, 100, false},
                    {130, 90, 100, false}, {140, 100, 100, false}, {10, 0, 10, true},    {20, 0, 20, true}};
    for (const auto& e : expected) {
        // Once the position is held at 100, the tail alone tells how far the head has gone: tail
        // 60 plus length 40 plus step 10 gives 110. After head 140 the next step makes 150, which
        // is 10 past upper plus length, so the snake starts again with head 10 and tail 0.
        const tagSNAKESTEP s = MoveSnake(pos, tail, 40, 0, 100, 10, true);
        EXPECT_EQ(s.nHead, e.head);
        EXPECT_EQ(s.nTail, e.tail);
        // The result asks for a change of direction and does not state one, so it is toggled in.
        // The second step after the wrap asks for no change and stays reversed.
        reverse ^= s.bToggleReverse;
        EXPECT_EQ(reverse, e.reverse) << e.head;
        tail = s.nTail;
        // The head may run past the range but the stored position may not. Clamped position and
        // tail are both fed into the next step, as the control keeps them.
        pos = std::clamp(s.nHead, 0, 100);
        EXPECT_EQ(pos, e.pos);
    }
    // Absolute positions are the head itself; past upper + length they wrap.
    EXPECT_EQ(MoveSnake(0, 0, 40, 0, 100, 70, false).nTail, 30);
    const tagSNAKESTEP wrap = MoveSnake(0, 0, 40, 0, 100, 300, false);
    EXPECT_TRUE(wrap.bToggleReverse);
    EXPECT_EQ(wrap.nHead, 140);  // 300 - 140 = 160, at most 140
}

TEST(GradientProgress, MessagesKeepTheProgressBarsRules)
{
    CControlWindow window;
    CGradientProgress bar;
    const win::RECT r{10, 10, 110, 30};
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, &r, &window, 3027));
    EXPECT_EQ(bar.BarColors().size(), 2u);
    EXPECT_EQ(bar.BarColors()[0], gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION));
    EXPECT_EQ(bar.GetBackgroundColor(), gdi::GetSysColor(gdi::COLOR_BTNFACE));
    EXPECT_EQ(bar.GetSnakeLength(), 40);
    EXPECT_EQ(bar.GetStep(), 10);
    // Setting a position returns the previous one, so 130 returns 30 and the clamped 100 shows up
    // in the next read. OffsetPos follows the same rule.
    EXPECT_EQ(bar.SetPos(30), 0);
    EXPECT_EQ(bar.SetPos(130), 30);
    EXPECT_EQ(bar.GetPos(), 100);  // kept inside the range
    EXPECT_EQ(bar.OffsetPos(-150), 100);
    EXPECT_EQ(bar.GetPos(), 0);
    // The first argument is the end colour and the second the start. A zero end colour means the
    // same as the start, which gives two equal entries. The later call with kBlue and kRed is
    // therefore stored as red, then blue.
    EXPECT_EQ(bar.SetBarColor(0, kRed), CLR_DEFAULT);
    EXPECT_EQ(bar.BarColors(), (std::vector<win::COLORREF>{kRed, kRed}));
    bar.SetBarColor(kBlue, kRed);
    EXPECT_EQ(bar.BarColors(), (std::vector<win::COLORREF>{kRed, kBlue}));
    EXPECT_EQ(bar.SetBkColor(0x00FF00), CLR_DEFAULT);

    bar.SetText("%d%%", GPS_PERCENT);
    EXPECT_EQ(bar.GetStyle() & GPS_TEXTMASK, GPS_PERCENT);
    // Empty text clears the text style bits even though GPS_PERCENT is passed with it.
    bar.SetText("", GPS_PERCENT);
    EXPECT_EQ(bar.GetStyle() & GPS_TEXTMASK, 0u);
    EXPECT_EQ(bar.GetWindowText(), "");

    // Snake mode moves through PBM_STEPIT and turns at the end.
    bar.ModifyStyle(0, GPS_SNAKE);
    // The position is 0 here after the OffsetPos above. Fourteen steps of 10 bring the head to
    // 140: the position stops at 100 and the tail, 40 behind, has just reached 100. The fifteenth
    // step wraps and turns the direction.
    for (int i = 0; i < 14; ++i)
        bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.GetSnakeTail(), 100);
    EXPECT_EQ(bar.GetStyle() & GPS_REVERSE, 0u);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 10);
    EXPECT_EQ(bar.GetStyle() & GPS_REVERSE, GPS_REVERSE);
}

TEST(GradientProgress, DrawsTheGradientAndTheTextInTwoColours)
{
    CControlWindow window;
    window.resize(140, 60);
    CGradientProgress bar;
    const win::RECT r{20, 20, 120, 40};
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, &r, &window, 3027));
    // The end colour comes first, so the bar runs from blue at the left to red.
    bar.SetBarColor(kRed, kBlue);
    const win::LOGFONTA lf = gdi::MakeLogFont("Liberation Sans", 16, win::FW_BOLD);
    bar.SetLogFont(&lf, win::TRUE);
    bar.SetText("%d%%", GPS_PERCENT);
    bar.SetPos(40);
    ShowAndWait(window);
    const QImage shot = bar.grab().toImage();
    // Gradient pixels above the text line, background after 40 px.
    EXPECT_EQ(PixelAt(shot, 0, 1), Rgb(kBlue));
    // Column 39 is the last filled one, with red 99 and blue 156; column 40 is already background.
    EXPECT_EQ(PixelAt(shot, 39, 1), Rgb(win::RGB(39 * 255 / 100, 0, 255 - 39 * 255 / 100)));
    EXPECT_EQ(PixelAt(shot, 40, 1), Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    EXPECT_EQ(PixelAt(shot, 99, 19), Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    // "40%" crosses the edge: white (caption text) left of it, black right of it.
    int whiteLeft = 0, blackRight = 0, whiteRight = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb c = PixelAt(shot, x, y);
            // Exact white and black are counted, so smoothed letter edges with mixed colours are
            // left out. The limits of 5 below need just a few solid pixels, while one white pixel
            // right of the edge would show that the clipping failed.
            if (c == 0xFFFFFF)
                (x < 40 ? whiteLeft : whiteRight)++;
            if (c == 0x000000 && x >= 40)
                ++blackRight;
        }
    EXPECT_GT(whiteLeft, 5);
    EXPECT_GT(blackRight, 5);
    EXPECT_EQ(whiteRight, 0);
    Shoot(bar, QStringLiteral("control-gradient-40.png"));

    // No text after SetText(""); an empty range shows the background only.
    bar.SetText("", GPS_PERCENT);
    QImage plain = bar.grab().toImage();
    // The position is still 40, so the row is read from the end of the fill onwards. Row 10 is the
    // middle of the bar, where letters would be.
    for (int x = 40; x < 100; ++x)
        ASSERT_EQ(PixelAt(plain, x, 10), Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE))) << x;
    bar.SetRange(5, 5);
    // Percent text is switched on again, so the next check covers text as well as fill.
    bar.SetText("%d%%", GPS_PERCENT);
    plain = bar.grab().toImage();
    for (int x = 0; x < 100; x += 7)
        ASSERT_EQ(PixelAt(plain, x, 10), Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE))) << x;
}

TEST(MemoryDC, CopiesToItsTargetOnceWhenDestroyed)
{
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        CDC dc(&painter);
        {
            // The inner block ends the memory device while its target and the painter still exist,
            // because the copy is made in its destructor. The outer block then ends the painter
            // before the image is read for the result.
            CMemoryDC memory(&dc, win::RECT{0, 0, 20, 10});
            memory.FillSolidRect(win::RECT{0, 0, 10, 10}, win::RGB(255, 0, 0));
            // Right and bottom are excluded, so the two halves meet at column 10 without gap or
            // overlap.
            memory.FillSolidRect(win::RECT{10, 0, 20, 10}, win::RGB(0, 0, 255));
            EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // nothing shows before the copy
        }
    }
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.pixel(19, 9) & 0xFFFFFF, 0x0000FFu);
}

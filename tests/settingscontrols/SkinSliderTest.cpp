// The skinned slider: the position/thumb mapping, the arrow repeat with fake
// timers, drags, track clicks and the edge cases of its size and span.

#include "ControlTestSupport.h"
#include "FakeWindowTimers.h"
#include "SkinScrollBar.h"
#include "SkinSlider.h"
#include "SkinSliderModel.h"
#include "TrackModel.h"

#include <gtest/gtest.h>

using namespace skinslider;

namespace {

// First arrow red, second green, thumb blue, track grey.
QImage SliderPicture()
{
    // Four squares of 25 x 25 side by side, one plain colour for each part, so that a single pixel
    // of a grabbed slider tells which part was drawn there.
    QImage image(100, 25, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 25, 25, Qt::red);
    p.fillRect(25, 0, 25, 25, Qt::green);
    p.fillRect(50, 0, 25, 25, Qt::blue);
    p.fillRect(75, 0, 25, 25, QColor(128, 128, 128));
    return image;
}
// The right edges are exclusive, so neighbouring rectangles share a number without sharing a pixel
// column.
const win::RECT kFirst{0, 0, 25, 25}, kSecond{25, 0, 50, 25}, kThumb{50, 0, 75, 25}, kTrack{75, 0, 100, 25};

struct CSliderFixture : ::testing::Test {
    CFakeTimerHub timers;
    CControlWindow window;
    QImage picture = SliderPicture();
    CSkinSlider* slider = nullptr;
    // A horizontal slider at (10, 10), 275 x 25: S = 200.
    void SetUp() override
    {
        window.resize(480, 120);
        // The length 275 less two arrows and the thumb, 75 in all, leaves 200 pixels. With the
        // span of 100 set below, one position is 2 pixels, which the expected thumb offsets in the
        // tests build on.
        slider = Make(win::RECT{10, 10, 285, 35}, 3010, 0);
        ASSERT_NE(slider, nullptr);
        slider->SetRange(0, 100, win::TRUE);
        ShowAndWait(window);
    }
    CSkinSlider* Make(win::RECT r, int id, win::DWORD extra)
    {
        // A failed Create can leave the slider attached to the window, so it is deleted here and
        // the caller gets null. An extra style of 1 makes the slider vertical.
        auto* s = new CSkinSlider;
        if (!s->Create(WS_CHILD | WS_VISIBLE | SS_NOTIFY | extra, &r, &window, static_cast<win::UINT>(id), &picture,
                       &kFirst, &kSecond, &kThumb, &kTrack)) {
            delete s;
            return nullptr;
        }
        return s;
    }
    // Turns a point in the slider into one in the window, where the mouse events are sent. The
    // default y of 12 is the middle of its 25 pixels.
    static QPoint At(int x, int y = 12) { return QPoint(10 + x, 10 + y); }
    // Keeps the order of sending and takes only the horizontal reports; those of a vertical slider
    // are kept under 'V'.
    std::vector<std::pair<int, int>> Scrolls() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : window.Of('H'))
            out.emplace_back(r.nCode, r.nPos);
        return out;
    }
};

} // namespace

TEST(SkinSliderModel, PositionAndThumbMapping)
{
    // The thumb is at 25 + pos * S / span, plus .5 and then cut. For 128 of 255 in 300 pixels, S =
    // 225: 25 + 112.94 + .5 = 138.44, so 138.
    const struct {
        int pos, span, length, thumb;
    } toThumb[] = {
        {0, 100, 275, 25},    {50, 100, 275, 125},  {100, 100, 275, 225}, {1, 3, 275, 92},  // 25 + 66.67 + .5
        {128, 255, 300, 138}, {255, 255, 300, 250}, {300, 255, 300, 250},  // SetPos beyond the span: the end
        {-5, 100, 275, 25},   {40, 0, 275, 25},     // span 0: at the start
        {50, 100, 75, 25},    // no track span
    };
    for (const auto& c : toThumb)
        EXPECT_EQ(ThumbFromPos(c.pos, c.span, c.length), c.thumb) << c.pos << "/" << c.span << " in " << c.length;

    // The way back rounds alike: 126 gives 101 * 100 / 200 + .5 = 51, and 127 gives 51.5, cut to
    // 51. Two thumb places can thus mean one position.
    const struct {
        int thumb, span, length, pos;
    } toPos[] = {
        {25, 100, 275, 0},   {125, 100, 275, 50},  {126, 100, 275, 51},  {127, 100, 275, 51}, {225, 100, 275, 100},
        {0, 100, 275, 0},    {400, 100, 275, 100},  // limited to the track first
        {92, 3, 275, 1},     {250, 255, 300, 255}, {26, 255, 300, 1},    {30, 0, 275, 0},
    };
    for (const auto& c : toPos)
        EXPECT_EQ(PosFromThumb(c.thumb, c.span, c.length), c.pos) << c.thumb << " in " << c.length;
    // Exactly 75 pixels: S = 0, nothing to divide by.
    EXPECT_FALSE(PosFromThumb(30, 100, 75).has_value());
    // Where the track has a pixel for every value, every position comes back.
    for (int pos = 0; pos <= 100; ++pos)
        EXPECT_EQ(PosFromThumb(ThumbFromPos(pos, 100, 275), 100, 275), pos);
}

TEST(SkinSliderModel, HitOrder)
{
    using namespace skintrack;
    // Thumb first, even where it covers an arrow's place.
    EXPECT_EQ(HitTest(30, 5, 25, 275, 25), EHit::Thumb);
    // The second arrow takes the last 25 pixels, 250 to 274. The limits are half-open in both
    // directions: 274 and 24 still hit, while 275 along or 25 across is outside.
    EXPECT_EQ(HitTest(260, 5, 25, 275, 25), EHit::SecondArrow);
    EXPECT_EQ(HitTest(10, 5, 25, 275, 25), EHit::FirstArrow);
    EXPECT_EQ(HitTest(100, 5, 25, 275, 25), EHit::Track);
    EXPECT_EQ(HitTest(10, 5, 0, 275, 25), EHit::Thumb);
    EXPECT_FALSE(OnFirstArrow(10, 25, 25));
    EXPECT_TRUE(OnSecondArrow(274, 24, 275, 25));
    EXPECT_FALSE(OnSecondArrow(275, 10, 275, 25));
}

TEST_F(CSliderFixture, CreationNeedsSeventyFivePixelsAndEveryPart)
{
    // Counted before the attempts, so that a failed creation which left its slider behind in the
    // window would show.
    const int before = static_cast<int>(window.findChildren<CSkinSlider*>().size());
    EXPECT_EQ(Make(win::RECT{10, 50, 84, 75}, 3011, 0), nullptr);  // 74 wide
    EXPECT_EQ(static_cast<int>(window.findChildren<CSkinSlider*>().size()), before);
    EXPECT_EQ(Make(win::RECT{10, 50, 300, 124}, 3012, 1), nullptr);  // vertical, 74 high
    auto* exact = Make(win::RECT{10, 50, 85, 75}, 3013, 0);
    ASSERT_NE(exact, nullptr);
    delete exact;

    // This one stands on the stack although it gets a parent. It is destroyed when the test body
    // ends, which takes it out of the window's children before the window would delete them.
    CSkinSlider partial;
    const win::RECT r{10, 50, 200, 75};
    EXPECT_FALSE(partial.Create(WS_CHILD | WS_VISIBLE, &r, &window, 3014, &picture, &kFirst, &kSecond, nullptr,
                                &kTrack));
    EXPECT_EQ(partial.parentWidget(), &window);  // the window exists
}

TEST_F(CSliderFixture, AClickOnAnArrowStepsOnceOnRelease)
{
    slider->SetPos(50);
    EXPECT_TRUE(window.reports.empty());  // a program's SetPos sends nothing
    // 262 is in the second arrow, 250 to 274. Nothing may be sent until the button is released
    // over it.
    Press(window, At(262));
    EXPECT_TRUE(Scrolls().empty());
    Release(window, At(262));
    EXPECT_EQ(slider->GetPos(), 51);
    // The line codes carry 0 as their position, so a receiver has to ask the slider for the new
    // value.
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{SB_LINERIGHT, 0}}));
    EXPECT_EQ(slider->GetThumbOffset(), ThumbFromPos(51, 100, 275));
    timers.Advance(1000);
    EXPECT_EQ(Scrolls().size(), 1u);

    window.reports.clear();
    slider->SetPos(0);
    Click(window, At(5));
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{SB_LINELEFT, 0}}));  // sent although nothing moved
}

TEST_F(CSliderFixture, HoldingAnArrowRepeatsAfterTheDelay)
{
    slider->SetPos(10);
    Press(window, At(5));
    timers.Advance(149);
    EXPECT_TRUE(Scrolls().empty());
    timers.Advance(1);  // timer 2 fires once and starts the repeat
    EXPECT_FALSE(timers.IsSet(CSkinSlider::TIMER_DELAY));
    EXPECT_TRUE(timers.IsSet(CSkinSlider::TIMER_REPEAT));
    EXPECT_TRUE(Scrolls().empty());
    timers.Advance(300);  // 250, 350, 450
    EXPECT_EQ(Scrolls().size(), 3u);
    // The three repeats take 10 down to 7, and the release takes it to 6.
    EXPECT_EQ(slider->GetPos(), 7);
    Release(window, At(5));  // one more on release
    EXPECT_EQ(slider->GetPos(), 6);
    EXPECT_EQ(Scrolls().size(), 4u);
    EXPECT_FALSE(timers.IsSet(CSkinSlider::TIMER_REPEAT));
    timers.Advance(1000);
    EXPECT_EQ(Scrolls().size(), 4u);

    // Pressed on an arrow and released on the track: no extra step.
    window.reports.clear();
    Press(window, At(262));
    // 150 for the delay and 100 for the first repeat make exactly one step, 6 to 7. The release
    // over the track then has to add nothing.
    timers.Advance(250);
    Release(window, At(150));
    EXPECT_EQ(Scrolls().size(), 1u);
    EXPECT_EQ(slider->GetPos(), 7);
}

TEST_F(CSliderFixture, ATrackClickJumpsThereOnce)
{
    slider->SetPos(0);
    // The thumb is centred under the pointer, hence the 12 taken off, and 69.5 is cut to 69.
    Press(window, At(175));  // thumb 175 - 12 = 163: (163 - 25) * 100 / 200 + .5 = 69
    EXPECT_EQ(slider->GetPos(), 69);
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 69}}));
    // Holding the button on the slider's track does not repeat, unlike on the list's scroll bar.
    timers.Advance(1000);
    Release(window, At(175));
    EXPECT_EQ(Scrolls().size(), 1u);
    EXPECT_EQ(slider->GetThumbOffset(), ThumbFromPos(69, 100, 275));
}

TEST_F(CSliderFixture, DraggingPastBothEndsReportsZeroAndTheSpan)
{
    slider->SetRange(0, 255, win::TRUE);
    slider->SetPos(128);
    const int thumb = slider->GetThumbOffset();
    // Taking hold of the thumb in its middle changes nothing yet, so no report may come before the
    // first move.
    Press(window, At(thumb + 12));
    EXPECT_TRUE(Scrolls().empty());
    Move(window, At(thumb + 40));
    ASSERT_EQ(Scrolls().size(), 1u);
    EXPECT_EQ(Scrolls()[0].first, SB_THUMBTRACK);
    EXPECT_TRUE(slider->IsDragging());
    // 400 and -8 lie outside the slider. The thumb is limited to 25..225, which gives exactly the
    // span and exactly 0.
    Move(window, At(400));
    Move(window, At(-8));
    Release(window, At(-8));
    const auto scrolls = Scrolls();
    // The release is at the point of the last move and adds no fourth report.
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[1], std::make_pair(SB_THUMBTRACK, 255));
    EXPECT_EQ(scrolls[2], std::make_pair(SB_THUMBTRACK, 0));
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(slider->GetThumbOffset(), 25);
    EXPECT_FALSE(slider->IsDragging());
    for (const auto& s : scrolls)
        EXPECT_NE(s.first, SB_THUMBPOSITION);
}

TEST_F(CSliderFixture, SetPosBeyondTheSpanIsKeptAndTheThumbStopsAtTheEnd)
{
    slider->SetRange(0, 255, win::TRUE);
    slider->SetPos(300);
    EXPECT_EQ(slider->GetPos(), 300);
    EXPECT_EQ(slider->GetThumbOffset(), 275 - 50);
    EXPECT_TRUE(window.reports.empty());
}

TEST_F(CSliderFixture, SpanZeroShowsNoThumbButStillReports)
{
    // Equal ends give a span of 0, so no division by the span may take place and the thumb offset
    // stays at its start.
    slider->SetRange(5, 5, win::TRUE);
    slider->SetPos(0);
    EXPECT_EQ(slider->GetThumbOffset(), 25);
    const QImage shot = slider->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 37, 12), 0x808080u);  // track where the thumb would be
    // The track jumps to 0, the arrows send their line codes without moving.
    Click(window, At(150));
    Click(window, At(5));
    Click(window, At(262));
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 0}, {SB_LINELEFT, 0}, {SB_LINERIGHT, 0}}));
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(slider->GetThumbOffset(), 25) << "back at the start once released";
    window.reports.clear();
    // 37 is where the thumb would be. The whole gesture, press, move and release, may send just
    // one report.
    Press(window, At(37));
    Move(window, At(100));
    Release(window, At(100));
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 0}}));
    EXPECT_EQ(slider->GetThumbOffset(), 25);
    EXPECT_EQ(PixelAt(slider->grab().toImage(), 100, 12), 0x808080u) << "still no thumb";
    window.reports.clear();
    timers.Advance(1000);
    EXPECT_TRUE(window.reports.empty());
}

TEST_F(CSliderFixture, ExactlySeventyFivePixelsHasOnlyItsArrows)
{
    CSkinSlider* short75 = Make(win::RECT{10, 60, 85, 85}, 3015, 0);
    ASSERT_NE(short75, nullptr);
    short75->SetRange(0, 10, win::TRUE);
    short75->SetPos(5);
    // Between the arrows there is room for the thumb alone, at 25..50, and S is 0. The drag finds
    // no position for its thumb, so it has nothing to report.
    Press(window, QPoint(10 + 37, 72));  // the thumb: armed, then dragged
    Move(window, QPoint(10 + 60, 72));
    Release(window, QPoint(10 + 40, 72));
    EXPECT_TRUE(window.reports.empty());
    // 70 is in the second arrow, 50 to 74, which works without any track.
    Click(window, QPoint(10 + 70, 72));
    EXPECT_EQ(short75->GetPos(), 6);
    ASSERT_EQ(window.Of('H').size(), 1u);
    EXPECT_EQ(window.Of('H')[0].nCode, SB_LINERIGHT);
}

TEST_F(CSliderFixture, DrawsArrowsTrackAndThumbAndKeepsItsFirstSize)
{
    slider->SetPos(50);
    QImage shot = slider->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 0, 0), Rgb(SKIN_FRAME_COLOR));
    EXPECT_EQ(PixelAt(shot, 12, 12), 0xFF0000u);   // first arrow
    EXPECT_EQ(PixelAt(shot, 262, 12), 0x00FF00u);  // second arrow
    EXPECT_EQ(PixelAt(shot, 137, 12), 0x0000FFu);  // thumb at 125..150
    EXPECT_EQ(PixelAt(shot, 60, 12), 0x808080u);   // track
    EXPECT_EQ(PixelAt(shot, 60, 0), Rgb(SKIN_FRAME_COLOR));
    // A new layout for 200 pixels would put the green arrow at 175..200 and move the thumb.
    // Finding grey at 199 shows that the first layout is kept.
    slider->resize(200, 40);
    const QImage after = slider->grab().toImage();
    EXPECT_EQ(PixelAt(after, 137, 12), 0x0000FFu);
    EXPECT_EQ(PixelAt(after, 199, 12), 0x808080u);  // still the old track, cut off

    // Vertical form: VScroll with the up and down codes.
    CSkinSlider* vertical = Make(win::RECT{290, 10, 315, 110}, 3016, 1);
    ASSERT_NE(vertical, nullptr);
    vertical->SetRange(0, 10, win::TRUE);
    vertical->SetPos(3);
    // The slider begins at y = 10, so 12 is 2 pixels into the up arrow and 105 is 95, inside the
    // down arrow at 75..100. One step up and two down take 3 to 4.
    Click(window, QPoint(300, 12));
    Click(window, QPoint(300, 105));
    Click(window, QPoint(300, 105));
    std::vector<int> codes;
    for (const auto& r : window.Of('V'))
        codes.push_back(r.nCode);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEUP, SB_LINEDOWN, SB_LINEDOWN}));
    EXPECT_EQ(vertical->GetPos(), 4);
    shot = vertical->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 12, 12), 0xFF0000u);
    EXPECT_EQ(PixelAt(shot, 12, 90), 0x00FF00u);
}

TEST_F(CSliderFixture, OnlyTheHorizontalSliderDrawsItsThumbOverTheFrame)
{
    // The slider and the list's scroll bar share one painter; where the frame
    // meets the thumb they have always differed, and still do.
    slider->SetPos(50);  // thumb at 125..150
    QImage shot = slider->grab().toImage();
    // Rows 0 and 24 are the frame's place, and the blue there shows that the thumb is drawn after
    // the frame. At 100, beside the thumb, the frame is intact.
    EXPECT_EQ(PixelAt(shot, 137, 0), 0x0000FFu);
    EXPECT_EQ(PixelAt(shot, 137, 24), 0x0000FFu);
    EXPECT_EQ(PixelAt(shot, 100, 0), Rgb(SKIN_FRAME_COLOR));

    CSkinSlider* vertical = Make(win::RECT{290, 10, 315, 110}, 3016, 1);
    ASSERT_NE(vertical, nullptr);
    vertical->SetRange(0, 10, win::TRUE);
    vertical->SetPos(0);
    shot = vertical->grab().toImage();
    // Here the edge pixel beside the thumb, at 25..50, has the frame's colour while its middle is
    // blue, so the frame has the upper hand.
    EXPECT_EQ(PixelAt(shot, 0, 37), Rgb(SKIN_FRAME_COLOR));
    EXPECT_EQ(PixelAt(shot, 12, 37), 0x0000FFu);

    auto* bar = new CSkinScrollBar;
    const win::RECT r{10, 60, 285, 85};
    ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE, &r, &window, nullptr, picture.copy(0, 0, 25, 25),
                            picture.copy(25, 0, 25, 25), picture.copy(50, 0, 25, 25), picture.copy(75, 0, 25, 25)));
    // No range has been set, so the thumb rests at the start. The bar is horizontal like the first
    // slider, which shows that the direction alone does not decide who is on top.
    shot = bar->grab().toImage();  // thumb at 25..50
    EXPECT_EQ(PixelAt(shot, 37, 0), Rgb(SKIN_FRAME_COLOR));
    EXPECT_EQ(PixelAt(shot, 37, 12), 0x0000FFu);
}

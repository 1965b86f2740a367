// The control panel against a fake view: real clicks on its buttons and
// sliders, and the messages the view is sent, checked against the panel's
// action tables.

#include "LumbrikTestSupport.h"
#include "PlayerMessages.h"
#include "PlayerPanelBar.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

using namespace lumbriktest;

namespace {

// One message as the view received it. The posted flag is part of the comparison, so a message
// sent directly does not match the same one posted.
struct tagSENT {
    win::UINT message;
    win::WPARAM wParam;
    bool posted;
    bool operator==(const tagSENT& o) const
    {
        return message == o.message && wParam == o.wParam && posted == o.posted;
    }
};

// GoogleTest prints values with this operator when a comparison fails; it has to be in the
// namespace of tagSENT to be found.
std::ostream& operator<<(std::ostream& out, const tagSENT& s)
{
    return out << (s.posted ? "post " : "send ") << s.message << "(" << s.wParam << ")";
}

// Notes messages in the order of arrival and answers 1 to each one sent. clipShown is what the
// panel learns from IsClipShown, so a test sets it before its first click.
class CFakeView : public IPanelViewTarget {
public:
    win::LRESULT SendPanelMessage(win::UINT message, win::WPARAM wParam) override
    {
        sent.push_back({message, wParam, false});
        return 1;
    }
    void PostPanelMessage(win::UINT message, win::WPARAM wParam) override { sent.push_back({message, wParam, true}); }
    bool IsClipShown() const override { return clipShown; }

    bool clipShown = false;
    std::vector<tagSENT> sent;
};

tagSENT Send(win::UINT message, win::WPARAM wParam = 0)
{
    return {message, wParam, false};
}

// The view is declared before the bar, so the bar is destroyed first and does not outlive the
// target it points to.
struct Panel {
    CFakeView view;
    CPlayerPanelBar bar;

    explicit Panel(std::vector<std::string> skinFolders = {OSTREL_BIN_DIR})
    {
        // The skin folders are set before Create and the view target after it, so the view's list
        // starts with what happens once the panel is built. The wait is needed because the clicks
        // go to a native window.
        bar.SetSkinFolders(std::move(skinFolders));
        EXPECT_TRUE(bar.Create(nullptr, IDD_PANEL, 0, ID_PANEL_BAR));
        bar.SetViewTarget(&view);
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    void Click(int id)
    {
        // Looks among the buttons first, then the sliders; the id must belong to one of them, as
        // the click uses the control without a further check.
        QWidget* control = bar.GetButton(id);
        if (!control)
            control = bar.GetSlider(id);
        ClickChild(&bar, control);
    }
    bool Enabled(int id) const { return bar.GetButton(id)->IsButtonEnabled(); }
    // Enabled flags of fast backward, play, fast forward, previous and next.
    std::vector<bool> RunStates() const
    {
        return {Enabled(IDC_PANEL_FASTBACKWARD), Enabled(IDC_PANEL_PLAY), Enabled(IDC_PANEL_FASTFORWARD),
                Enabled(IDC_PANEL_PREVIOUS), Enabled(IDC_PANEL_NEXT)};
    }
};

const std::vector<bool> kAllEnabled{true, true, true, true, true};

} // namespace

TEST(PlayerPanelBar, BuildsItsControlsAtTheirPlaces)
{
    Panel p;
    EXPECT_EQ(p.bar.size(), QSize(CPlayerPanelBar::PANEL_WIDTH, CPlayerPanelBar::PANEL_HEIGHT));
    EXPECT_TRUE(p.bar.IsSkinLoaded());
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template()) {
        // Background pieces are painted by the panel and have no widget of their own to look up.
        if (c.kind == EPanelControl::Background)
            continue;
        // The cast gives both branches a common pointer type, which the conditional operator
        // needs.
        QWidget* widget = p.bar.GetButton(c.nId) ? static_cast<QWidget*>(p.bar.GetButton(c.nId))
                                                 : p.bar.GetSlider(c.nId);
        ASSERT_NE(widget, nullptr) << c.nId;
        EXPECT_EQ(widget->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.nId;
    }
    EXPECT_EQ(p.bar.GetSlider(IDC_PANEL_VOLUME)->GetPos(), 100);
    EXPECT_EQ(p.bar.GetSlider(IDC_PANEL_FASTSTEP)->GetPos(), 0);
    EXPECT_EQ(p.RunStates(), kAllEnabled);
    EXPECT_FALSE(p.bar.IsBusy());
    EXPECT_FALSE(p.bar.IsSoundOn());
    // A template other than the panel's makes nothing.
    CPlayerPanelBar other;
    EXPECT_FALSE(other.Create(nullptr, 999, 0, ID_PANEL_BAR));
}

TEST(PlayerPanelBar, ButtonsWithoutAClip)
{
    struct Case {
        std::vector<int> clicks;
        std::vector<tagSENT> sent;
    };
    // The exit message is the one row expected as posted; the others go out as direct calls. Two
    // clicks on sound give 1 and then 0, so the parameter carries the new state.
    const Case cases[] = {
        // Play and fast play do nothing without a clip, nor do stepping and first.
        {{IDC_PANEL_PLAY, IDC_PANEL_FASTFORWARD, IDC_PANEL_FASTBACKWARD, IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT,
          IDC_PANEL_FIRST},
         {}},
        // Stop always pauses.
        {{IDC_PANEL_STOP}, {Send(WM_PANEL_PLAY, 0)}},
        {{IDC_PANEL_OPEN}, {Send(WM_PANEL_OPEN)}},
        {{IDC_PANEL_MENU}, {Send(WM_PANEL_MENU)}},
        {{IDC_PANEL_EXIT}, {{WM_PANEL_EXIT, 0, true}}},
        // The sound button toggles even without a clip.
        {{IDC_PANEL_SOUND, IDC_PANEL_SOUND}, {Send(WM_PANEL_SOUND, 1), Send(WM_PANEL_SOUND, 0)}},
        {{IDC_PANEL_SIZE1, IDC_PANEL_SIZE2, IDC_PANEL_SIZE3},
         {Send(WM_PANEL_SIZE1), Send(WM_PANEL_SIZE2), Send(WM_PANEL_SIZE3)}},
    };
    for (const Case& c : cases) {
        // A new panel for each row, so that neither pressed buttons nor noted messages carry over.
        Panel p;
        for (int id : c.clicks)
            p.Click(id);
        EXPECT_EQ(p.view.sent, c.sent) << c.clicks.front();
        EXPECT_FALSE(p.bar.IsBusy());
        EXPECT_EQ(p.RunStates(), kAllEnabled);
    }
}

TEST(PlayerPanelBar, ButtonsWithAClip)
{
    struct Case {
        std::vector<int> clicks;
        std::vector<tagSENT> sent;
        bool busy;
        // The order must match RunStates(), since the two vectors are compared element by element.
        std::vector<bool> states; // fast backward, play, fast forward, previous, next
    };
    // Starting a run leaves its own button enabled and disables the other four, so the same button
    // can stop it. The second click on a fast button sends WM_PANEL_PLAY with 0, not its own
    // message with 0: fast forward twice gives FASTFORWARD 1, PLAY 0.
    const Case cases[] = {
        {{IDC_PANEL_PLAY}, {Send(WM_PANEL_PLAY, 1)}, true, {false, true, false, false, false}},
        // Play twice: play, then pause.
        {{IDC_PANEL_PLAY, IDC_PANEL_PLAY}, {Send(WM_PANEL_PLAY, 1), Send(WM_PANEL_PLAY, 0)}, false, kAllEnabled},
        // While playing, previous and next do nothing.
        {{IDC_PANEL_PLAY, IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT}, {Send(WM_PANEL_PLAY, 1)}, true,
         {false, true, false, false, false}},
        {{IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT}, {Send(WM_PANEL_PREVIOUS), Send(WM_PANEL_NEXT)}, false, kAllEnabled},
        {{IDC_PANEL_FASTFORWARD}, {Send(WM_PANEL_FASTFORWARD, 1)}, true, {false, false, true, false, false}},
        {{IDC_PANEL_FASTFORWARD, IDC_PANEL_FASTFORWARD}, {Send(WM_PANEL_FASTFORWARD, 1), Send(WM_PANEL_PLAY, 0)},
         false, kAllEnabled},
        {{IDC_PANEL_FASTBACKWARD}, {Send(WM_PANEL_FASTBACKWARD, 1)}, true, {true, false, false, false, false}},
        {{IDC_PANEL_FASTBACKWARD, IDC_PANEL_FASTBACKWARD},
         {Send(WM_PANEL_FASTBACKWARD, 1), Send(WM_PANEL_PLAY, 0)}, false, kAllEnabled},
        // Stop pauses where it is; first goes back to the first picture.
        {{IDC_PANEL_FASTFORWARD, IDC_PANEL_STOP}, {Send(WM_PANEL_FASTFORWARD, 1), Send(WM_PANEL_PLAY, 0)}, false,
         kAllEnabled},
        {{IDC_PANEL_FIRST}, {Send(WM_PANEL_PLAY, 0), Send(WM_PANEL_REOPEN)}, false, kAllEnabled},
        // First while playing frees previous and next; fast play stays off
        // until play is pressed again.
        {{IDC_PANEL_PLAY, IDC_PANEL_FIRST}, {Send(WM_PANEL_PLAY, 1), Send(WM_PANEL_PLAY, 0), Send(WM_PANEL_REOPEN)},
         false, {false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        Panel p;
        // Without this, IsClipShown() answers false and the play buttons do nothing.
        p.view.clipShown = true;
        for (int id : c.clicks)
            p.Click(id);
        // Several rows begin with the same button, and the checks print just that first id; the
        // number of clicks helps to tell the rows apart.
        SCOPED_TRACE(c.clicks.size());
        EXPECT_EQ(p.view.sent, c.sent) << c.clicks.front();
        EXPECT_EQ(p.bar.IsBusy(), c.busy) << c.clicks.front();
        EXPECT_EQ(p.RunStates(), c.states) << c.clicks.front();
    }
}

TEST(PlayerPanelBar, EndOfPlaybackResetsTheButtons)
{
    for (bool rewind : {true, false}) {
        Panel p;
        p.view.clipShown = true;
        // A fast backward run leaves play, fast forward, previous and next disabled, so the reset
        // has something to undo.
        p.Click(IDC_PANEL_FASTBACKWARD);
        ASSERT_TRUE(p.bar.IsBusy());
        // Drops the message of the click itself, so the comparison below sees what the reset
        // sends.
        p.view.sent.clear();
        if (rewind)
            p.bar.ResetAndRewind();
        else
            p.bar.ResetAndPause();
        EXPECT_FALSE(p.bar.IsBusy());
        EXPECT_EQ(p.RunStates(), kAllEnabled);
        for (int id : {IDC_PANEL_FASTBACKWARD, IDC_PANEL_PLAY, IDC_PANEL_FASTFORWARD})
            EXPECT_FALSE(p.bar.GetToggle(id)->IsPressed()) << id;
        // Both resets leave the buttons alike and differ in their single message: the rewind asks
        // for a reopen, the other for a pause.
        EXPECT_EQ(p.view.sent, (std::vector<tagSENT>{Send(rewind ? WM_PANEL_REOPEN : WM_PANEL_PAUSE)}));
    }
}

TEST(PlayerPanelBar, SoundAndSizeButtonsShowTheirState)
{
    Panel p;
    // The flag and the pressed look are checked separately, because a change must reach both,
    // whether it comes from a click or from SetSoundState.
    p.Click(IDC_PANEL_SOUND);
    EXPECT_TRUE(p.bar.IsSoundOn());
    EXPECT_TRUE(p.bar.GetToggle(IDC_PANEL_SOUND)->IsPressed());
    // The view's sound switch sets the panel's flag and button.
    p.bar.SetSoundState(false);
    EXPECT_FALSE(p.bar.IsSoundOn());
    EXPECT_FALSE(p.bar.GetToggle(IDC_PANEL_SOUND)->IsPressed());

    p.Click(IDC_PANEL_SIZE2);
    // The three size buttons act as one group: pressing one must release the one pressed before.
    EXPECT_EQ(std::make_tuple(p.bar.GetToggle(IDC_PANEL_SIZE1)->IsPressed(),
                              p.bar.GetToggle(IDC_PANEL_SIZE2)->IsPressed(),
                              p.bar.GetToggle(IDC_PANEL_SIZE3)->IsPressed()),
              std::make_tuple(false, true, false));
    p.Click(IDC_PANEL_SIZE3);
    EXPECT_EQ(std::make_tuple(p.bar.GetToggle(IDC_PANEL_SIZE1)->IsPressed(),
                              p.bar.GetToggle(IDC_PANEL_SIZE2)->IsPressed(),
                              p.bar.GetToggle(IDC_PANEL_SIZE3)->IsPressed()),
              std::make_tuple(false, false, true));
}

TEST(PlayerPanelBar, SlidersSendAStepPerTwentyPositions)
{
    Panel p;
    CPanelSlider* volume = p.bar.GetSlider(IDC_PANEL_VOLUME);
    // The wheel event goes to the widget under the pointer, so the position has to lie on the
    // slider.
    const QPoint onVolume = CentreIn(&p.bar, volume);
    // At 100 a wheel turn towards the user keeps it there: 5.
    Wheel(&p.bar, onVolume, -1);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(p.view.sent.empty());
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_VOLUME, 5));
    // 99: 4.
    Wheel(&p.bar, onVolume, 1);
    // A notch away from the user lowers the position by one. The step sent is the position divided
    // by 20 and rounded down, so 99 gives 4.
    EXPECT_EQ(volume->GetPos(), 99);
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_VOLUME, 4));
    // 19: 0.
    volume->SetThumbPos(20);
    // From 20 to 19 the position crosses a step border: 20 / 20 is 1, 19 / 20 is 0.
    Wheel(&p.bar, onVolume, 1);
    EXPECT_EQ(volume->GetPos(), 19);
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_VOLUME, 0));

    // The fast step: drag its thumb to the right end.
    p.view.sent.clear();
    CPanelSlider* fast = p.bar.GetSlider(IDC_PANEL_FASTSTEP);
    // Starts 4 pixels inside the thumb at its position for 0, so that the press takes hold of the
    // thumb and not of the track beside it.
    const QPoint thumb = fast->mapTo(&p.bar, QPoint(CPanelSlider::ThumbX(0, 0, 100, fast->width()) + 4, 10));
    Press(&p.bar, thumb);
    // The 200 pixels are meant to overshoot the end; the position must stop at 100.
    MoveTo(&p.bar, thumb + QPoint(200, 0));
    Release(&p.bar, thumb + QPoint(200, 0));
    EXPECT_EQ(fast->GetPos(), 100);
    ASSERT_FALSE(p.view.sent.empty());
    // A drag may send several messages on its way, so their number is left open and just the kind
    // and the last value are fixed.
    for (const tagSENT& s : p.view.sent)
        EXPECT_EQ(s.message, WM_PANEL_FASTSTEP);
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_FASTSTEP, 5));
    // A page back: 80 -> 4.
    Click(&p.bar, fast->mapTo(&p.bar, QPoint(8, 10)));
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_FASTSTEP, 4));
}

TEST(PlayerPanelBar, BuiltInBitmapsWhenTheSkinIsMissing)
{
    // The folder is created empty and made current before the panel is built, so the skin folder
    // "." holds neither the bitmap nor the ini.
    CScopedCurrentDir cwd(testsupport::Root() + "/empty");
    Panel p({"."});
    EXPECT_FALSE(p.bar.IsSkinLoaded());
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template()) {
        // Sliders and backgrounds give no button here and are passed over; they are checked after
        // the loop.
        if (CPanelButton* button = p.bar.GetButton(c.nId)) {
            EXPECT_FALSE(button->GetCurrentImage().isNull()) << c.nId;
            EXPECT_EQ(button->size(), QSize(c.w, c.h)) << c.nId;
        }
    }
    EXPECT_TRUE(p.bar.GetSlider(IDC_PANEL_VOLUME)->IsSkinned());
    EXPECT_TRUE(p.bar.GetLeftBackground().IsSet());
    EXPECT_TRUE(p.bar.GetRightBackground().IsSet());
    // The sliders still work.
    Wheel(&p.bar, CentreIn(&p.bar, p.bar.GetSlider(IDC_PANEL_VOLUME)), 1);
    // The volume starts at 100, so one notch takes it to 99, which is step 4.
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_VOLUME, 4));
    p.Click(IDC_PANEL_OPEN);
    EXPECT_EQ(p.view.sent.back(), Send(WM_PANEL_OPEN));
}

// A random Lumbrik.ini beside a good picture once made the whole panel a
// blank strip: it counts as missing, and the built-in pictures show.
TEST(PlayerPanelBar, AGarbagePanelFileGivesTheBuiltInPictures)
{
    const std::string folder = testsupport::Root() + "/garbage";
    std::filesystem::create_directories(folder);
    // The picture is a good copy, so the ini is the one thing wrong with this skin.
    std::filesystem::copy_file(std::string(OSTREL_BIN_DIR) + "/lumbrik.bmp", folder + "/lumbrik.bmp");
    std::string rubbish;
    // A fixed formula gives the same bytes on each run: 11, then 250, and so on. As 7919 is odd,
    // the values go through all 256 bytes before they repeat, line breaks and zeros included.
    for (int i = 0; i < 5000; ++i)
        rubbish += static_cast<char>((i * 7919 + 11) % 256);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // panel reads it.
    std::ofstream(folder + "/Lumbrik.ini", std::ios::binary) << rubbish;
    CScopedCurrentDir cwd(folder);
    ::testing::internal::CaptureStderr();
    // The skin is loaded while the panel is built, so the capture of stderr surrounds just this
    // line; the message must name the file.
    Panel p({"."});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.bar.IsSkinLoaded());
    EXPECT_NE(said.find("Lumbrik.ini"), std::string::npos) << said;
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template()) {
        if (CPanelButton* button = p.bar.GetButton(c.nId)) {
            EXPECT_FALSE(button->GetCurrentImage().isNull()) << c.nId;
        }
    }
    // What a person sees is no uniform strip.
    const QImage shown = p.bar.grab().toImage();
    // Takes a pixel every 7 columns and 5 rows. A blank strip would give a single colour.
    std::set<QRgb> colours;
    for (int x = 0; x < shown.width(); x += 7)
        for (int y = 0; y < shown.height(); y += 5)
            colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 10u);
}

TEST(PlayerPanelBar, BackgroundsLeftAtItsSizeRightStretched)
{
    Panel p;
    p.bar.resize(600, CPlayerPanelBar::PANEL_HEIGHT);
    // The new size may arrive through the event loop, so the picture is taken after it holds.
    ASSERT_TRUE(WaitUntil([&] { return p.bar.size() == QSize(600, CPlayerPanelBar::PANEL_HEIGHT); }, 5000));
    const QImage shown = p.bar.grab().toImage();
    CPanelImageStrip strip;
    // Loads the same skin a second time, apart from the panel, to have the source pictures to
    // compare with.
    ASSERT_TRUE(CPanelSkin::Load({OSTREL_BIN_DIR}, strip));
    const QImage back1 = strip.GetPiece(CPanelSkin::SectionIndex("back1"));
    const QImage back2 = strip.GetPiece(CPanelSkin::SectionIndex("back2"));
    // Where no control sits, the left background shows as it is.
    EXPECT_EQ(shown.pixel(3, 59), back1.pixel(3, 59));
    EXPECT_EQ(shown.pixel(200, 1), back1.pixel(200, 1));
    // From x = 353 on, the right background stretched over the rest.
    for (int x : {353, 450, 599})
        for (int y : {0, 30, 60})
            EXPECT_EQ(shown.pixel(x, y), back2.pixel(back2.width() * (x - 353) / (600 - 353), y)) << x << "," << y;
}

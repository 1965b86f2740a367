// Tulvar's main window against a real recorder-sim, with real clicks on the
// generated skin.

#include "window/LiveViewDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "scrambler/RegString.h"
#include "window/LoginDlg.h"
#include "window/SetupDlg.h"
#include "engine/EventRecord.h"
#include "clip/ClipFormat.h"

#include "GarbageRecorder.h"
#include "LiveWindowFixture.h"
#include "MenuSignal.h"
#include "ModalAnswer.h"
#include "SignalQuit.h"
#include "SimHarness.h"
#include "StampFont.h"
#include "TempRoot.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using felvorntest::CSimProcess;

using MainWindowTest = CLiveWindowFixture;

using felvorntest::SyntheticPicturesConfig;

// A pane as the window paints it: its rectangle of the whole window's grab.
QImage PaneAsShown(CLiveViewDlg& window, int pane)
{
    // The renderer and the window are tested together: the grab takes the whole window, then cuts
    // the pane out of it, so what is painted over the pane counts too. mapTo turns the pane's own
    // origin into window coordinates, which holds however deeply the pane is nested. The rectangle
    // is used as image pixels, which agrees with widget coordinates at a device pixel ratio of 1.
    const CVideoPane* p = window.Engine()->Pane(pane);
    return window.grab().toImage().copy(QRect(p->mapTo(&window, QPoint(0, 0)), p->size())).convertToFormat(
        QImage::Format_RGB32);
}

// Mean difference of the colour channels of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one pixel format first. The size of the first drives the loops,
    // so the second must be at least as large; callers scale one to the other beforehand.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The sum is spread over three channels and all pixels, so the result lies between 0 and 255.
    // Two pictures that differ by 30 in red alone give 30 / 3 = 10. An empty picture would give 0
    // / 0, which is not a number and fails both kinds of comparison made with it.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

// Judges the pixels on the screen rather than the renderer's state. The same logo picture is the
// yardstick three times: before the pictures, against panes with a picture and against panes
// without one. A difference under 16 counts as the logo and one over 30 as something else, with a
// gap between them for scaling differences.
TEST_F(MainWindowTest, ThePaintedWindowShowsPicturesTheLogoAndNoPicture)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    Open(sim.Port());
    // The logo the program finds beside itself.
    const char* logoPath = OSTREL_BIN_DIR "/logo.bmp";
    QImage logo;
    ASSERT_TRUE(logo.load(QString::fromUtf8(logoPath))) << logoPath;
    // The engine loads the same file that was just loaded for comparison, so a difference found
    // later comes from the painting and not from the source.
    m_window->Engine()->LoadLogo(logoPath);
    Click(LIVE_ID_SPLIT_FIRST + 3); // 9
    CLiveEngine* engine = m_window->Engine();

    // Before the first picture every pane shows the logo.
    const QImage before = PaneAsShown(*m_window, 0);
    // The aspect ratio is ignored because the comparison expects the logo stretched over the whole
    // pane.
    const QImage logoAtPane = logo.scaled(before.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(before, logoAtPane), 16) << "the logo is painted before the pictures come";

    // Cameras 5 and 7 are not in use: their panes keep the "NO PICTURE" logo.
    ASSERT_TRUE(Until([&] {
        // Three panes stand for the page: the first, the middle and the last of the nine. Their
        // cameras are in use, unlike those of panes 5 and 7.
        for (int pane : {0, 4, 8})
            if (engine->Pane(pane)->Renderer().Face() != FACE_PICTURE)
                return false;
        return true;
    }, &sim)) << "pictures in the panes";
    // The comparison is strict, so at least ten more pictures must come after this count. An
    // engine that shows one picture and then stands still fails here.
    const long long delivered = engine->DeliveredPictures();
    EXPECT_TRUE(Until([&] { return engine->DeliveredPictures() > delivered + 9; }, &sim)) << "pictures go on";
    SaveScreenshot(m_window->grab().toImage(), "painted-9");

    for (int pane : {0, 4, 8}) {
        SCOPED_TRACE(pane);
        const QImage shown = PaneAsShown(*m_window, pane);
        // The logo was scaled for pane 0, so it is scaled again to this pane's size; the panes of
        // a split need not be equal to the pixel.
        EXPECT_GT(MeanDifference(shown, logoAtPane.scaled(shown.size())), 30) << "a picture, not the logo";
        // The picture back at its own size: its burnt-in time reads.
        const QImage back =
            shown.scaled(352, 288, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_BGR888);
        std::string digits;
        // The false says that the top row comes first, as QImage stores it. At 352 pixels of three
        // bytes a row takes 1056 bytes, a multiple of four, so QImage adds no padding and the rows
        // lie end to end.
        ASSERT_TRUE(CStampFont::ReadBgr(back.constBits(), back.width(), back.height(), false, digits));
        // A successful read is not enough: the full number of digits must come back, or part of
        // the stamp was lost in scaling.
        EXPECT_EQ(digits.size(), static_cast<std::size_t>(CStampFont::DIGITS));
    }
    for (int pane : {5, 7}) {
        SCOPED_TRACE(pane);
        const QImage shown = PaneAsShown(*m_window, pane);
        const QImage expected = logo.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(shown, expected), 16) << "the pane shows the logo";
        // The logo's "NO PICTURE" line, low in the pane, stands out from its ground.
        const int top = shown.height() * (logo.height() - 40) / logo.height();
        // The band runs from 40 to 16 rows above the logo's bottom edge, carried over to the
        // pane's height. With a logo 288 high and a pane 144 high, that is row 144 * 248 / 288 =
        // 124 up to, but not including, 136.
        const int bottom = shown.height() * (logo.height() - 16) / logo.height();
        // Counts the pixels brighter than grey 70 in the band. The mean difference above could
        // stay small even if this thin line were missing, so it gets a check of its own.
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < shown.width(); ++x)
                lit += qGray(shown.pixel(x, y)) > 70 ? 1 : 0;
        EXPECT_GT(lit, 40) << "the NO PICTURE line is painted";
    }
    // The engine stops before the simulator, so it is not left running against a recorder that has
    // gone. The simulator's own exit must then be a clean 0.
    engine->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// Follows one connection through the split, camera, Next and Enlarge buttons. It reads the
// renderers' snapshots instead of the window's pixels, so the stamps are checked at the size in
// which the pictures were delivered.
TEST_F(MainWindowTest, DirectConnectionShowsSixteenStampedPictures)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    Open(sim.Port());
    Click(LIVE_ID_SPLIT_FIRST + 5); // 16
    EXPECT_EQ(m_window->Engine()->GetLayout(), 16);
    EXPECT_TRUE(m_window->Button(LIVE_ID_SPLIT_FIRST + 5)->IsPressed());

    // A picture alone is not enough: on the first page pane n must show camera n, so pictures that
    // arrive in the wrong panes fail too.
    auto showing = [&](int pane) {
        const tagPANESNAPSHOT s = m_window->Engine()->Pane(pane)->Renderer().Snapshot();
        return s.nFace == FACE_PICTURE && s.nCamera == pane;
    };
    // Cameras 5 and 7 are not in use on this recorder.
    ASSERT_TRUE(Until([&] {
        for (int pane = 0; pane < 16; ++pane)
            if (pane != 5 && pane != 7 && !showing(pane))
                return false;
        return true;
    }, &sim)) << "pictures in the panes";
    for (int pane : {0, 8, 15}) {
        const tagPANESNAPSHOT s = m_window->Engine()->Pane(pane)->Renderer().Snapshot();
        std::string digits;
        // The sign of the height tells the row order, as in a Windows bitmap: positive has the
        // bottom row first, negative the top row. A height of -288 is passed on as 288 with false
        // for the order.
        const int height = s.nHeight < 0 ? -s.nHeight : s.nHeight;
        EXPECT_TRUE(CStampFont::ReadBgr(s.picture.data(), s.nWidth, height, s.nHeight > 0, digits)) << pane;
        EXPECT_EQ(digits.size(), static_cast<std::size_t>(CStampFont::DIGITS)) << pane;
    }
    // The activity bar lights once frames arrive.
    m_timers.Advance(300);
    // Lit is -1 while the bar is dark, so 0, its first step, already counts as lit.
    EXPECT_GE(m_window->Bar().Lit(), 0);
    // The camera buttons of the page are pressed.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(m_window->Button(LIVE_ID_CAMERA_FIRST + i)->IsPressed(), i < 16) << i;
    SaveScreenshot(m_window->grab().toImage(), "main");

    // C20 turns to the page that holds position 19.
    Click(LIVE_ID_CAMERA_FIRST + 19);
    // With 16 positions to a page, position 19 lies on page 19 / 16 = 1, which holds 16 to 31.
    // Camera button 0 belongs to page 0 and must therefore come up.
    EXPECT_EQ(m_window->Engine()->GetPage(), 1);
    EXPECT_TRUE(m_window->Button(LIVE_ID_CAMERA_FIRST + 19)->IsPressed());
    EXPECT_FALSE(m_window->Button(LIVE_ID_CAMERA_FIRST)->IsPressed());
    // Next goes on to the page after (and round to the first).
    Click(LIVE_ID_NEXT);
    // Page 2 begins at position 32, so it still holds the last four of the 36 camera buttons, and
    // the step round to the first page is not due yet.
    EXPECT_EQ(m_window->Engine()->GetPage(), 2);

    // The count is read before the click, so only pictures that come later can satisfy the wait;
    // those already shown in the split do not help.
    const long long delivered = m_window->Engine()->DeliveredPictures();
    Click(LIVE_ID_ENLARGE);
    EXPECT_TRUE(Until([&] { return m_window->Engine()->DeliveredPictures() > delivered + 3; }, &sim))
        << "pictures in the enlarged pane";
    SaveScreenshot(m_window->grab().toImage(), "main-enlarged");
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// Enlarging changes the items and tips of some buttons and hides others. The state is recorded
// before the first click and compared after the second, so a button that is changed on the way in
// but not put back is found by its id.
TEST_F(MainWindowTest, EnlargeTwiceRestoresEveryItemAndTip)
{
    Open(1); // nothing listens: the window works without pictures
    std::map<int, std::pair<int, QString>> before;
    for (int id = 1000; id <= 1079; ++id)
        if (CLiveSkinButton* b = m_window->Button(id))
            before[id] = {b->Item(), b->toolTip()};
    // The ids 1000 to 1079 are 80 buttons. Without this check a missing one would be left out of
    // the map and so out of the comparison at the end.
    ASSERT_EQ(before.size(), 80u);

    Click(LIVE_ID_ENLARGE);
    EXPECT_EQ(m_window->LayoutFlag(), 1);
    // The button that enlarges now offers the way back, so both its picture and its tip must
    // change.
    EXPECT_EQ(m_window->Button(LIVE_ID_ENLARGE)->Item(), 170);
    EXPECT_EQ(m_window->Button(LIVE_ID_ENLARGE)->toolTip().toStdString(), GetSkinText(113));
    EXPECT_EQ(m_window->Button(LIVE_ID_SPLIT_FIRST)->Item(), 161);
    EXPECT_FALSE(m_window->Button(LIVE_ID_EXIT)->isVisible());
    EXPECT_FALSE(m_window->Button(LIVE_ID_CAMERA_FIRST)->isVisible());
    // Label 34 stays in the enlarged layout but is drawn from item 171 there, while label 36 is
    // hidden. The last line of the test checks that item 34 comes back.
    EXPECT_TRUE(m_window->Label(34)->isVisible());
    EXPECT_EQ(m_window->Label(34)->Item(), 171);
    EXPECT_FALSE(m_window->Label(36)->isVisible());

    Click(LIVE_ID_ENLARGE);
    EXPECT_EQ(m_window->LayoutFlag(), 0);
    for (const auto& [id, itemTip] : before) {
        EXPECT_EQ(m_window->Button(id)->Item(), itemTip.first) << id;
        EXPECT_EQ(m_window->Button(id)->toolTip(), itemTip.second) << id;
        EXPECT_TRUE(m_window->Button(id)->isVisible()) << id;
    }
    EXPECT_EQ(m_window->Label(34)->Item(), 34);
}

// Ties the numbers used in the code to the generated skin: a button whose item or text is missing
// there is reported by its id.
TEST_F(MainWindowTest, EveryItemAndTipIsInTheGeneratedSkin)
{
    Open(1);
    for (int layout = 0; layout < 2; ++layout) {
        for (int id = 1000; id <= 1079; ++id) {
            CLiveSkinButton* b = m_window->Button(id);
            // Hidden buttons are passed over because the enlarged layout does not show all of
            // them. What is checked is what the user can see in each layout.
            if (!b || !b->isVisible())
                continue;
            EXPECT_TRUE(Vinchar_HasItem(b->Item(), VINCHAR_SET_MAIN)) << id;
            EXPECT_FALSE(b->toolTip().isEmpty()) << id;
        }
        // The click at the end of each round changes the layout: the first round sees the normal
        // one, the second the enlarged one, and the window ends as it began.
        Click(LIVE_ID_ENLARGE);
    }
    // These items are asked for by number, not through a button. Item 171, for example, is the one
    // label 34 takes when the window is enlarged.
    for (int item : {1, 3, 11, 23, 31, 32, 33, 34, 35, 36, 37, 38, 39, 159, 160, 171})
        EXPECT_TRUE(Vinchar_HasItem(item, VINCHAR_SET_MAIN)) << item;
    // An empty text counts as missing. Text 71 is what a refused sound request says and 1361 is
    // the exit question, both relied on by other tests here.
    for (int text : {1, 2, 7, 8, 9, 10, 63, 71, 72, 88, 1202, 1203, 1204, 1205, 2000, 1345, 1348, 1361, 1380})
        EXPECT_FALSE(GetSkinText(text).empty()) << text;
    // Both video rectangles fit the smallest screen the window is made for.
    for (int item : {3, 160}) {
        win::RECT r{};
        ASSERT_TRUE(Vinchar_GetItemRect(item, &r, VINCHAR_SET_MAIN));
        // An edge exactly at 1024 or 768 still passes.
        EXPECT_LE(r.right, 1024);
        EXPECT_LE(r.bottom, 768);
    }
}

// The fixture answers the question with m_bAnswer and keeps its text in m_questions, so the answer
// has to be set before the click that asks.
TEST_F(MainWindowTest, ExitAsksAndOnlyYesCloses)
{
    Open(1);
    m_bAnswer = false;
    Click(LIVE_ID_EXIT);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], GetSkinText(1361));
    EXPECT_TRUE(m_window->isVisible());
    // Keys a dialog would close on are swallowed.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // A plain QDialog rejects itself on Escape, and Return can press a default button. Either
    // would end the program without the question.
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    EXPECT_TRUE(m_window->isVisible());
    m_bAnswer = true;
    Click(LIVE_ID_EXIT);
    EXPECT_FALSE(m_window->isVisible());
    // A QDialog that is merely closed reports Rejected, so Accepted shows that the Yes took the
    // intended way out.
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
}

// An input event with index 1 is of a kind that makes a notice line, so the empty label comes from
// the profile and not from the record. No beep may be owed either, or the window would sound for
// an event it does not show.
TEST_F(MainWindowTest, CommandLineProfileShowsNoEventNotices)
{
    Open(1);
    EventRecord r;
    r.kind = EVENT_KIND_INPUT;
    r.index = 1;
    m_window->OnLiveEvent(0, r);
    EXPECT_TRUE(m_window->Label(38)->Text().empty());
    EXPECT_EQ(m_window->Beeps().Owed(), 0);
}

// The button must not stay down after the failed request, or it would show a relay state that the
// recorder was not given.
TEST_F(MainWindowTest, RelayRefusedWithoutAChannelGoesBack)
{
    Open(1); // no channel is ready: every relay request fails
    Click(LIVE_ID_RELAY_FIRST + 2);
    EXPECT_FALSE(m_window->Button(LIVE_ID_RELAY_FIRST + 2)->IsPressed());
}

// A refusal has to undo three things together: the button comes up, the audio mode stays 0 and the
// user is told the reason once.
TEST_F(MainWindowTest, SoundRefusedWithoutAChannelIsReleasedAndSaysSo)
{
    Open(1);
    Click(LIVE_ID_SPEAK);
    EXPECT_FALSE(m_window->Button(LIVE_ID_SPEAK)->IsPressed());
    EXPECT_EQ(m_window->AudioMode(), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], GetSkinText(71));
    // Stop with no sound open changes nothing.
    Click(LIVE_ID_AUDIO_STOP);
    // The count is still that of the refused request, so Stop itself adds no message.
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(MainWindowTest, HiddenWindowComesBackAndSplitButtonsFollowTheEngine)
{
    Open(1);
    m_window->HideToTray();
    // Hidden or minimised both pass as out of sight. ShowFromTray has to undo either one, which is
    // why both states are checked afterwards.
    EXPECT_TRUE(!m_window->isVisible() || m_window->isMinimized());
    m_window->ShowFromTray();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    // A layout the engine reports presses its button and releases the last.
    m_window->Engine()->SetLayout(9, 0);
    // The layout was set on the engine and no button was clicked, so the pressed button can only
    // come from what the engine reported to the window.
    EXPECT_TRUE(m_window->Button(LIVE_ID_SPLIT_FIRST + 3)->IsPressed());
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_FALSE(m_window->Button(LIVE_ID_SPLIT_FIRST + i)->IsPressed()) << i;
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(m_window->Button(LIVE_ID_CAMERA_FIRST + i)->IsPressed(), i < 9) << i;
}

// The window starts on a profile with no recorder behind it and is then switched to a stored one.
// The simulator sees a login only if the new profile was loaded and started.
TEST_F(MainWindowTest, SwitchingProfileSavesTheOldValuesAndStartsTheNewOne)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    // A stored single-site profile whose site is the simulator.
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Sim");
    std::strcpy(site.Address, "127.0.0.1");
    std::strcpy(site.siteUser, "operator");
    std::strcpy(site.sitePassword, "op");
    site.Port1 = sim.Port();
    site.Port2 = 3001;
    site.Port3 = 8800;
    site.Port4 = 3003;
    site.Port7 = 3007;
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    // The position names its site by the same Key under which the site was saved; the two texts
    // must stay equal.
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Sim", 0, nullptr), 1);

    Open(1);
    Click(LIVE_ID_SPLIT_FIRST + 3); // 9
    m_window->SwitchProfile(0, false);
    EXPECT_EQ(m_window->Label(36)->Text(), "Demo");
    // The new profile is not started inside SwitchProfile but a second later, so the fixture's
    // timers must be moved on before a login can be expected.
    m_timers.Advance(1000);
    ASSERT_TRUE(sim.WaitForLine("LOGIN operator ok", 20000)) << "the new profile's site";
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// Goes the whole way from a click on the panel to the line the simulator prints. The order
// matters: the pane is selected first, then the panel is opened, and the buttons are clicked only
// once the right to turn the camera has been granted.
TEST_F(MainWindowTest, PtzPanelCommandsReachTheRecorder)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    Open(sim.Port());
    ASSERT_TRUE(Until([&] {
        const tagPANESNAPSHOT s = m_window->Engine()->Pane(1)->Renderer().Snapshot();
        return s.nFace == FACE_PICTURE;
    }, &sim)) << "pictures in the second pane";
    // Selecting the second pane tells the window the user may turn its camera.
    QTest::mouseClick(m_window->Engine()->Pane(1), Qt::LeftButton, {}, QPoint(20, 20));
    // Button 1037 opens panel 3, the PTZ panel.
    Click(1037);
    ASSERT_EQ(m_window->CurrentPanel(), 3);
    CPtzPanel* ptz = m_window->PtzPanel();
    ASSERT_TRUE(ptz->isVisible());
    // The right is learnt from the recorder, so the panel may open disabled and has to be waited
    // for; a click before that would prove nothing.
    ASSERT_TRUE(Until([&] { return ptz->IsEnabled(); }, &sim)) << "the PTZ right on the selected pane";
    SaveScreenshot(m_window->grab().toImage(), "main-ptz");

    // ASSERT_NE returns from this lambda only. A missing button fails the test and is not clicked,
    // and the remaining cases still run.
    auto clickPtz = [&](int id) {
        ASSERT_NE(ptz->Button(id), nullptr) << id;
        QTest::mouseClick(ptz->Button(id), Qt::LeftButton);
    };
    // Camera 1 of the recorder; code, argument and the preset index (-1 but for Move).
    const struct {
        // One click on the first four buttons gives two lines, with argument 0 and then 1. The
        // last three give a single line, and a null fills the second place.
        int id;
        const char* lines[2];
    } cases[] = {{1009, {"PTZ 1 1 0 -1", "PTZ 1 1 1 -1"}},   {1012, {"PTZ 1 8 0 -1", "PTZ 1 8 1 -1"}},
                 {1023, {"PTZ 1 10 0 -1", "PTZ 1 10 1 -1"}}, {1024, {"PTZ 1 13 0 -1", "PTZ 1 13 1 -1"}},
                 {1019, {"PTZ 1 9 0 -1", nullptr}},          {1016, {"PTZ 1 14 1 -1", nullptr}},
                 {1020, {"PTZ 1 17 1 -1", nullptr}}};
    for (const auto& c : cases) {
        clickPtz(c.id);
        for (const char* line : c.lines)
            if (line) {
                // Each line is waited for before the next button is clicked, so a missing command
                // is reported for the button that should have sent it.
                EXPECT_TRUE(sim.WaitForLine(line, 20000)) << line;
            }
    }
    // The keypad: 1, 2, 3, 4 then Move sends preset index 3.
    clickPtz(1021);
    CPresetPanel* keypad = ptz->Keypad();
    ASSERT_TRUE(keypad->isVisible());
    for (int id : {1009, 1010, 1011, 1012})
        QTest::mouseClick(keypad->Button(id), Qt::LeftButton);
    QTest::mouseClick(keypad->Button(1019), Qt::LeftButton);
    // The index is one less than the last key, 4 - 1 = 3. The four keys are not put together into
    // a number such as 1234.
    EXPECT_TRUE(sim.WaitForLine("PTZ 1 18 0 3", 20000));

    // The keypad follows the window, and leaves with the panel.
    win::RECT r{};
    ASSERT_TRUE(Vinchar_GetItemRect(98, &r, VINCHAR_SET_MAIN));
    // The window is moved first and its origin read afterwards, so the keypad must have moved
    // along. With the item at (600, 400) and an origin of (7, 9), it belongs at (607, 409).
    m_window->move(m_window->pos() + QPoint(7, 9));
    const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(keypad->pos(), QPoint(r.left + origin.x(), r.top + origin.y()));
    // Button 1036 leaves the PTZ panel. The keypad is placed in screen coordinates and could stay
    // behind, so it is checked apart from the panel, as is the release of the button that opened
    // it.
    Click(1036);
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(ptz->Button(1021)->IsPressed());
    EXPECT_FALSE(ptz->isVisible());
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// The setup is replaced by functions that write to the store and return a dialog result. They do
// not touch the window, so whatever it shows afterwards it must have read again by itself.
TEST_F(MainWindowTest, ConfigOpensTheSetupAndApplyReloadsTheProfile)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Sim");
    std::strcpy(site.Address, "127.0.0.1");
    std::strcpy(site.siteUser, "operator");
    std::strcpy(site.sitePassword, "op");
    site.Port1 = sim.Port();
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Sim", 0, nullptr), 1);

    // A command-line start: the setup edits the global values, which are read again.
    Open(1);
    std::vector<int> setupSlots;
    SetSetupRunForTesting([&](int slot) {
        setupSlots.push_back(slot);
        CRegString::WriteString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", "e:\\clips", 8);
        return QDialog::Accepted;
    });
    ASSERT_TRUE(m_window->Button(1000)->isEnabled());
    Click(1000);
    // The window passes -1 for a command-line start and the profile's slot otherwise; the second
    // run below adds a 0.
    EXPECT_EQ(setupSlots, std::vector<int>{-1});
    EXPECT_STREQ(m_window->Profile().general.AviPath, "e:\\clips");

    // A stored profile: Apply stops, loads it again and starts it a second later.
    m_window->SwitchProfile(0, false);
    m_timers.Advance(1000);
    ASSERT_TRUE(sim.WaitForLine("LOGIN operator ok", 20000));
    SetSetupRunForTesting([&](int slot) {
        setupSlots.push_back(slot);
        GeneralBlock block;
        block.Caption = 0x05;
        block.Switching = 7000;
        block.EventMute = 1;
        // The whole block is written to the slot that was passed in, so a wrong slot would leave
        // the running profile unchanged and the checks below would fail.
        CProfileStore::SaveGeneral(slot, &block, 0);
        return QDialog::Accepted;
    });
    Click(1000);
    EXPECT_EQ(setupSlots, (std::vector<int>{-1, 0}));
    // 0x05 sets bits 0 and 2, so one caption lies unset between two that are set, and a mixed-up
    // order of the bits is likely to show.
    EXPECT_EQ(m_window->DisplayPanel()->Model().CaptionBits(), 0x05);
    EXPECT_EQ(m_window->DisplayPanel()->Model().Switching(), 7000);
    EXPECT_TRUE(m_window->DisplayPanel()->Model().Mute());
    m_timers.Advance(1000);
    EXPECT_TRUE(sim.WaitForLine("LOGIN operator ok", 20000)) << "the profile started again";

    // Close in the setup changes nothing.
    SetSetupRunForTesting([&](int) { return QDialog::Rejected; });
    Click(1000);
    // 7000 is the value the last Apply brought in, so neither a reload nor a reset to the defaults
    // has taken place.
    EXPECT_EQ(m_window->DisplayPanel()->Model().Switching(), 7000);
    // The function is taken out again so that nothing later runs it in place of the setup dialog.
    SetSetupRunForTesting(nullptr);
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// The storage page saves a recording folder and the setup window is closed
// (not applied): the logout that follows keeps the folder, for a
// command-line start (the global values) and for a stored profile alike.
TEST_F(MainWindowTest, ARecordingFolderSavedThenClosedSurvivesTheLogout)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Sim");
    std::strcpy(site.Address, "127.0.0.1");
    // Nothing is expected to answer on port 1; this test is about stored values and needs no
    // recorder.
    site.Port1 = 1;
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Sim", 0, nullptr), 1);
    // The folder must exist on disk. The program's C: drive is the directory drives/c below the
    // test's root, so this one appears on the page as C:\clips.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(testsupport::Root() + "/drives/c/clips")));
    CFolderBrowser::SetOverrideForTesting(
        [](const std::string&, const std::string&) { return testsupport::Root() + "/drives/c/clips"; });
    // Config, Browse, the folder chosen, Save, Close: as a person does it.
    SetSetupRunForTesting([&](int slot) {
        // The dialog is shown but not run in a loop of its own. The clicks are handled at once,
        // one after the other, and its result is handed back as a modal run would do.
        CSetupDlg setup(slot, m_window.get());
        setup.show();
        setup.ShowPage(2);
        // The cast relies on page 2 being the storage page; if the order of the pages changes,
        // this index must change with it.
        auto* page = static_cast<CStoragePage*>(setup.Page(2));
        QTest::mouseClick(page->Button(1014), Qt::LeftButton);
        EXPECT_EQ(page->RecordingFolder()->text(), QStringLiteral("C:\\clips"));
        // Save writes the folder to the store, while the Close that follows does not apply it to
        // the window. That leaves the store newer than the profile the window holds, which is the
        // case under test.
        QTest::mouseClick(page->Button(1013), Qt::LeftButton);
        QTest::mouseClick(setup.CloseButton(), Qt::LeftButton);
        return setup.result();
    });
    Open(1);
    Click(1000);
    // Read directly after the setup, so that a failure further down can be put down to the logout
    // and not to the Save.
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", ""),
              "C:\\clips");
    m_window->SwitchProfile(0, false); // the logout's OK
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", ""),
              "C:\\clips")
        << "the logout wrote the command-line start's older folder back";

    // The settings of slot 0 lie below the slot's number, in a key of their own, apart from the
    // global values read above.
    const std::string general = std::string(CProfileStore::PROFILE_KEY) + "0\\General\\";
    Click(1000);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, general.c_str(), "AviPath", ""), "C:\\clips");
    m_window->SwitchProfile(0, false); // logged out and in again as Demo
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, general.c_str(), "AviPath", ""), "C:\\clips")
        << "the logout wrote the profile's older folder back";
    // The window's loaded profile must agree with the store, or its next save would bring the old
    // folder back.
    EXPECT_STREQ(m_window->Profile().general.AviPath, "C:\\clips");
    SetSetupRunForTesting(nullptr);
    CFolderBrowser::SetOverrideForTesting(nullptr);
    m_window->Engine()->Stop();
}

// SaveAll while the recording drive fills up. The full disk is a file-size
// limit on this process (RLIMIT_FSIZE, its signal ignored): every write past
// it fails as on a disk without room, without a mount that only root may
// make. Recording ends on every pane, each says so, SaveAll comes up, the
// user is told once and the journal keeps it.
TEST_F(MainWindowTest, RecordingOnAFullDiskEndsVisiblyOnceAndIsJournalled)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Demo", "pw"), 0);
    SiteRecord site;
    // This name is looked for again in the journal's record at the end, so the texts must stay
    // equal.
    std::strcpy(site.Key, "Demo recorder");
    std::strcpy(site.Address, "127.0.0.1");
    std::strcpy(site.siteUser, "admin");
    std::strcpy(site.sitePassword, "s3cret");
    site.Port1 = sim.Port();
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Demo recorder", 0, nullptr), 1);
    GeneralBlock general;
    general.Split = 16;
    // Clips and journal go to different drives, so the journal can be read by itself and the clips
    // listed without it.
    std::strcpy(general.AviPath, "C:\\");
    std::strcpy(general.LogPath, "D:\\");
    ASSERT_EQ(CProfileStore::SaveGeneral(0, &general, 0), 1);
    for (const char* drive : {"/drives/c", "/drives/d"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(testsupport::Root() + drive)));

    // The window is made by hand here because it has to run a stored profile: the profile is
    // loaded into it before Start is given the same slot.
    m_window = std::make_unique<CLiveViewDlg>();
    CProfileStore store;
    ASSERT_EQ(store.LoadProfile(0, &m_window->Profile(), 0), 1);
    m_window->Start(0, false);
    m_window->show();
    m_timers.Advance(1000);
    CLiveEngine* engine = m_window->Engine();
    // Fourteen of the sixteen panes. Waiting for 5 or 7 as well would run into the time limit,
    // since no picture comes there.
    const std::vector<int> shown = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15}; // cameras 5 and 7 not in use
    ASSERT_TRUE(Until([&] {
        for (int pane : shown)
            if (engine->Pane(pane)->Renderer().Face() != FACE_PICTURE)
                return false;
        return true;
    }, &sim)) << "pictures in the panes";

    {
        // The limit applies to each file, not to their sum: a clip fails on growing past 262144
        // bytes, while a short journal can still be written. The surrounding braces end the limit
        // before the screenshot is saved.
        testsupport::ScopedFileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.IsSet());
        Click(LIVE_ID_SAVE_ALL);
        ASSERT_TRUE(Until([&] { return !m_window->Button(LIVE_ID_SAVE_ALL)->IsPressed(); }, &sim, 30000))
            << "SaveAll still looks pressed after the disk filled";
        // Every clip is closed (at its pane's next frame or tick) before the
        // messages are counted.
        ASSERT_TRUE(Until([&] {
            // The test's timers do not run by themselves, so each look moves them on by 200;
            // otherwise a pane that gets no new frame would have no tick at which to close its
            // clip.
            m_timers.Advance(200);
            for (int pane : shown)
                if (engine->Pane(pane)->Recorder().IsClipOpen())
                    return false;
            return true;
        }, &sim)) << "clips still open";
    }
    EXPECT_FALSE(engine->IsAnyRecording());
    for (int pane : shown)
        EXPECT_EQ(engine->Pane(pane)->Renderer().RecordNote(), "DISK FULL") << pane;
    // Only messages with "is full" are counted, so another message does not disturb the result.
    // Fourteen panes fail, yet the sum must be 1.
    int told = 0;
    for (const std::string& message : m_messages)
        told += message.find("is full") != std::string::npos;
    EXPECT_EQ(told, 1) << "the full disk is told once, not per pane";
    const QImage shot = m_window->grab().toImage();
    SaveScreenshot(shot, "recording-disk-full");

    // The journal (on drive D:, which has room) keeps the reason.
    const std::string journal = testsupport::ReadFile("drives/d/NET_Demo.log");
    // The journal is a row of records of one fixed size. A remainder would mean a record cut
    // short, and the loop below would then read past the end of the text.
    ASSERT_EQ(journal.size() % EVENT_RECORD_SIZE, 0u);
    bool journalled = false;
    for (std::size_t at = 0; at < journal.size(); at += EVENT_RECORD_SIZE) {
        const EventRecord record = EventRecordFromBytes(reinterpret_cast<const std::uint8_t*>(journal.data() + at));
        // One matching record is enough, whatever else was journalled. Kind, text and site must
        // all agree in the same record.
        journalled |= record.kind == EVENT_KIND_STATUS &&
                      std::strcmp(record.text, "Recording stopped: disk full (C:\\)") == 0 &&
                      std::strcmp(record.siteName, "Demo recorder") == 0;
    }
    EXPECT_TRUE(journalled) << "no journal record of the lost recording";

    // The clips left are whole: each file ends at its data end.
    int clips = 0;
    for (const QString& name : QDir(QString::fromStdString(testsupport::Root() + "/drives/c"))
                                   .entryList({QStringLiteral("*.mp4")}, QDir::Files)) {
        ++clips;
        const std::string bytes = testsupport::ReadFile("drives/c/" + name.toStdString());
        // An ASSERT, because the header is read from these bytes next and a shorter file would be
        // read past its end.
        ASSERT_GE(bytes.size(), CLIP_FILE_HEADER_SIZE) << name.toStdString();
        CLIP_FILE_HEADER header;
        LoadClipFileHeader(std::span<const win::BYTE, CLIP_FILE_HEADER_SIZE>(
            reinterpret_cast<const win::BYTE*>(bytes.data()), CLIP_FILE_HEADER_SIZE),
                           header);
        // The header must not promise more data than the file holds, as it would if it had been
        // written for data that no longer fitted.
        EXPECT_LE(header.dwDataEnd, bytes.size()) << name.toStdString();
    }
    // Without a single clip the loop above would have checked nothing and passed.
    EXPECT_GE(clips, 1);
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

// Pane 0 is selected from the start without a click. Its rights and colour values arrive only
// after the login, so the panels must be brought up to date at that moment and not just when a
// pane is clicked.
TEST_F(MainWindowTest, TheStartSelectionEnablesColorAndPtzOnceTheRecorderLetsTheUserIn)
{
    // The user holds every right; nothing is clicked after the start.
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    Open(sim.Port());
    ASSERT_EQ(m_window->Engine()->GetSelected(), 0);
    ASSERT_TRUE(Until([&] { return m_window->Engine()->Pane(0)->Renderer().Face() == FACE_PICTURE; }, &sim))
        << "pictures in the selected pane";
    Click(1038);
    ASSERT_EQ(m_window->CurrentPanel(), 2);
    CColorPanel* color = m_window->ColorPanel();
    // "*" stands in place of a value until the recorder has sent it. The result is kept instead of
    // checked at once, so the screenshot is saved even when the wait fails.
    const bool valuesShown = Until([&] { return color->Model().Text(0) != "*"; }, &sim);
    SaveScreenshot(m_window->grab().toImage(), "start-color-panel");
    EXPECT_TRUE(valuesShown) << "the colour panel still shows \"*\" for the selected pane";
    for (int id = 1008; id <= 1015; ++id)
        EXPECT_TRUE(color->Button(id)->isEnabled()) << id;
    Click(1037);
    ASSERT_EQ(m_window->CurrentPanel(), 3);
    // Looked at without a wait: the colour values have come by now, so the login is over and the
    // PTZ right must be known too.
    EXPECT_TRUE(m_window->PtzPanel()->IsEnabled());
    SaveScreenshot(m_window->grab().toImage(), "start-ptz-panel");
    m_window->Engine()->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(MainWindowTest, SigtermEndsTheWindowWhileItsSystemMenuIsOpen)
{
    // As the program runs it: the signal's handler made first, the window
    // modal in its own loop, Alt+Space opening the system menu.
    CSignalQuit quit;
    Open(1);
    // The lambdas take a plain pointer; m_window keeps the window alive until the run below has
    // ended.
    CLiveViewDlg* window = m_window.get();
    testsupport::CMenuSignal menu([window] { return static_cast<QWidget*>(window); },
                                  [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space, Qt::AltModifier); });
    // The window's modal loop runs inside this call and returns only when the window closes. The
    // text it gives back holds the lines searched below.
    const std::string said = testsupport::RunAsProgram("Tulvar", [window] { window->exec(); });
    ASSERT_TRUE(menu.State().bMenuShown) << said;
    EXPECT_TRUE(Until([&] { return menu.State().bMenuReturned; }));
    // The menu runs a loop of its own inside the window's. The time shows that the signal closed
    // it promptly.
    EXPECT_LT(menu.State().llMenuMs, 8000) << "the menu held the program until the last resort";
    // Signal 15 is SIGTERM. The menu and the window must each be named, since closing the menu
    // alone would leave the window's loop running.
    EXPECT_NE(said.find("tulvar: ending on signal 15, closing \"QMenu\""), std::string::npos) << said;
    EXPECT_NE(said.find("tulvar: ending on signal 15, closing \"Tulvar\""), std::string::npos) << said;
    SaveScreenshot(menu.State().menu, "system-menu-at-signal");
}

// Two ways for a login to fail, each with its own word: a recorder that says no, and a peer whose
// answer makes no sense. Each case gets a new window, so no word is left over from the one before.
TEST_F(MainWindowTest, ARefusedOrBrokenLoginOfTheDirectStartIsSaidOnThePanes)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(SyntheticPicturesConfig(), error)) << error;
    // A recorder that answers with garbage.
    testsupport::CGarbageRecorder garbage;
    ASSERT_TRUE(garbage.Listening());
    const struct {
        const char* name;
        int port;
        const char* password;
        const char* word;
    } cases[] = {{"refused", sim.Port(), "wrong", "LOGIN FAIL"},
                 {"garbage", garbage.Port(), "s3cret", "DISCONNECTED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window = std::make_unique<CLiveViewDlg>();
        CProfileStore store;
        // The profile is built in memory and not stored, which is why Start is given -1 in place
        // of a slot.
        store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", c.password, c.port, 3001,
                                     8800, 3003, 3007);
        m_window->Start(-1, false);
        m_window->show();
        m_timers.Advance(1000);
        CVideoPane* pane = m_window->Engine()->Pane(0);
        // Waits for any word and compares it afterwards, so a wrong word is reported as such and
        // not as a wait that ran out.
        ASSERT_TRUE(Until([&] { return !pane->Renderer().StatusWord().empty(); }, &sim))
            << "the panes show only the logo";
        EXPECT_EQ(pane->Renderer().StatusWord(), c.word);
        const QImage said = PaneAsShown(*m_window, 0);
        SaveScreenshot(m_window->grab().toImage(), QString::fromLatin1("direct-login-%1").arg(QLatin1String(c.name)));
        // The word is taken away and the pane grabbed again. If the two pictures were equal, the
        // word was held by the renderer but not painted.
        pane->SetStatusWord({});
        EXPECT_NE(PaneAsShown(*m_window, 0), said) << "the word is not on the pane";
        m_window->Engine()->Stop();
        // The window goes before the next round makes another one, and before the recorders it
        // talked to end.
        m_window.reset();
    }
    sim.Stop();
}

// Runs the real dialogs in place of the fixture's answers and measures their brightness. A mean
// grey under 90 of 255 counts as the dark look of the skin.
TEST_F(MainWindowTest, TheExitQuestionAndTheDialogsWearTheSkinsLook)
{
    Open(1);
    // The real question, answered No.
    CLiveViewDlg::SetQuestionForTesting(nullptr);
    SetMessageSinkForTesting(nullptr);
    std::string asked;
    // The click does not return while the question is open. The second function is run on the open
    // box, notes its text and presses No, which lets the click finish.
    const QImage question = testsupport::AnswerModal<QMessageBox>([&] { Click(LIVE_ID_EXIT); },
                                                                  [&](QMessageBox* box) {
                                                                      asked = box->text().toStdString();
                                                                      box->button(QMessageBox::No)->click();
                                                                  });
    SaveScreenshot(question, "exit-question");
    EXPECT_EQ(asked, GetSkinText(1361));
    EXPECT_TRUE(m_window->isVisible()) << "No keeps the window";
    EXPECT_LT(testsupport::MeanGrey(question), 90) << "a light box among the skinned windows";

    // The configuration and the new-profile dialogs, as they are shown.
    CSetupDlg setup(-1, m_window.get());
    CNewProfileDlg profile(m_window.get());
    // The two dialogs are of different classes, so the list names QDialog* as the common type; a
    // bare brace list could not deduce one.
    for (QDialog* dialog : std::initializer_list<QDialog*>{&setup, &profile}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        // A window that is not yet exposed may not have its final size and look, so the grab waits
        // for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const QImage shot = dialog->grab().toImage();
        SaveScreenshot(shot, QString::fromLatin1("look-%1").arg(QLatin1String(dialog->metaObject()->className())));
        EXPECT_LT(testsupport::MeanGrey(shot), 90);
        dialog->close();
    }
    // Messages are collected in m_messages again, as before they were let through to the real box
    // above.
    SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
}

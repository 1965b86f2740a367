// The main window's image-tool panel, zoom rectangle, digital zoom, still
// and print commands, driven by clicks on the skin items and on the picture
// area, with pictures handed in through the stand-in network library.

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "SearchDlg.h"
#include "StillPrint.h"
#include "TempRoot.h"

#include "FakeWaveBackend.h"
#include "NetCodes.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 240;

// Packs the time as seven 16-bit words, low byte first, 14 bytes in all: the year 2024 is 0x07E8
// and becomes E8 07. The seventh word stays 0.
std::vector<win::BYTE> Time(int y, int mo, int d, int h, int mi, int s)
{
    const int words[7] = {y, mo, d, h, mi, s, 0};
    std::vector<win::BYTE> out(14);
    for (int i = 0; i < 7; ++i) {
        out[2 * i] = static_cast<win::BYTE>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<win::BYTE>(words[i] >> 8);
    }
    return out;
}

// A picture with edges in it, so every tool changes something.
std::vector<win::BYTE> Pattern(int width, int rows)
{
    // Rows are packed without padding, three bytes a pixel. The cast comes first so that the
    // product is computed as size_t; rows must not be negative, which is why ShowPattern passes
    // the absolute height.
    std::vector<win::BYTE> out(static_cast<std::size_t>(width) * rows * 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            win::BYTE* p = &out[(static_cast<std::size_t>(y) * width + x) * 3];
            // Squares of 8 pixels alternate: at y = 0, x = 0 to 7 is light and x = 8 to 15 dark.
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = static_cast<win::BYTE>(light ? 200 : 30);
            // The other two channels are ramps that wrap at 256 (x = 86 gives 258, stored as 2).
            // They differ from the first channel, so turning the picture grey changes it.
            p[1] = static_cast<win::BYTE>((x * 3) & 0xFF);
            p[2] = static_cast<win::BYTE>((y * 5) & 0xFF);
        }
    return out;
}

// Runs a whole dialog without a real recorder: SetUp connects it and brings it to camera 0 at 10
// o'clock, Picture feeds it frames, Click presses skin items, and Shown reads back what camera 0
// displays.
class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pWave = std::make_shared<win::CFakeWaveBackend>();
        // The sound backend is installed before the dialog is built and removed after the dialog
        // is gone, so it is in place for the dialog's whole life.
        win::SetWaveBackend(m_pWave);
        tagSEARCHCOMMANDLINE line;
        line.strUser = "op";
        line.strPassword = "secret";
        line.strAddress = "10.1.2.3";
        m_pDlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
        auto& hooks = m_pDlg->Hooks();
        // The hooks go in before the skin is loaded and the site connected, so message text lands
        // in a vector and sleeps return at once during those steps too.
        hooks.messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        hooks.sleep = [](int) {};
        hooks.login = [](tagSEARCHCOMMANDLINE&) { return false; };
        m_pDlg->LoadSkin();
        m_pDlg->ConnectSite("op", "secret", "10.1.2.3", 0);
        // Asked for after ConnectSite, since the connection is what makes the network object the
        // events are fired through.
        m_pNet = m_installer.Last();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
        // to use a null pointer.
        ASSERT_NE(m_pNet, nullptr);
        // Connected is reported before ready, and Flush then lets the dialog handle whatever
        // events the two reports queued.
        m_pNet->FireSearch(0, STATEDEFINE_NET_CONNECTED, -1);
        m_pNet->FireSearch(0, STATEDEFINE_NET_READY, -1);
        Flush();
        // Day and hour match the stamps Picture puts on its frames, 2024-05-17 10:00 plus the
        // given second.
        m_pDlg->SetPosition(2024, 5, 17, 10, 0, 0);
        m_pDlg->OnHourClicked(0, 10);
        m_pDlg->resize(1024, 768);
        m_pDlg->Screen()->resize(m_pDlg->Screen()->size());
    }

    void TearDown() override
    {
        // The tests install lambdas that refer to their own local variables. Those locals are gone
        // by now, so the lambdas are dropped before anything else runs.
        SetStillDialogsForTesting({}, {});
        SetStillMessageForTesting({});
        m_pDlg.reset();
        win::SetWaveBackend(nullptr);
    }

    void Flush() { QApplication::processEvents(); }

    // Hands one frame to camera 0 and waits until it is processed. Flush runs inside this call, so
    // the time and picture buffers still exist while queued events are handled. The height may be
    // negative for top-down rows.
    void Picture(const std::vector<win::BYTE>& picture, int width, int height, int second)
    {
        auto info = Time(2024, 5, 17, 10, 0, second);
        m_pNet->FireSearch(0, STATEDEFINE_DATA_IMAGE, 0, info.data(), 14, width, height, picture.data(),
                           static_cast<int>(picture.size()), nullptr, nullptr, nullptr, 0, 'D', 0);
        Flush();
    }

    // Presses and releases in the middle of a skin item by calling the dialog's handlers directly,
    // without a Qt mouse event. An item from 10 to 30 is hit at 20.
    void Click(const char* item)
    {
        const win::RECT r = m_pDlg->Skin().GetItemRect(item);
        // An empty rectangle is reported here with the item's name. The assertion leaves this
        // helper but not the calling test, which carries on.
        ASSERT_LT(r.left, r.right) << item << " has no place in the skin";
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        m_pDlg->OnLButtonDown(x, y);
        m_pDlg->OnLButtonUp(x, y);
    }

    // The single view at the zoom percent, by clicks on ZOOM+.
    void ZoomTo(int percent)
    {
        // Zooming goes upwards, so callers with several sizes must ask for the smaller one first.
        // The loop relies on each click raising the percentage, and the check after it catches a
        // target that was stepped over.
        while (m_pDlg->ZoomPercent() < percent)
            Click("ID_BTN_ZOOM_PLUS");
        ASSERT_EQ(m_pDlg->ZoomPercent(), percent);
    }

    // Reads camera 0, whichever camera is selected, and writes the picture's size to both
    // arguments. A test on another camera has to call CameraPicture itself.
    std::vector<win::BYTE> Shown(int& width, int& height) { return m_pDlg->CameraPicture(0, width, height); }

    // Stops the first pictures' stepping and shows one picture to work on.
    std::vector<win::BYTE> ShowPattern(int width = kWidth, int height = kHeight)
    {
        // The returned bytes are the same ones that were sent, so tests can compare them with the
        // displayed picture to see whether anything altered it.
        const auto pattern = Pattern(width, std::abs(height));
        // The first two pictures after a stop are not drawn; all are kept.
        for (int s = 1; s <= 3; ++s)
            Picture(pattern, width, height, s);
        return pattern;
    }

    // Declared ahead of the dialog, so it exists before SetUp builds the dialog and, as members
    // are destroyed in reverse order, outlives it.
    CFakeNetInstaller m_installer;
    CFakeTimerHub m_timers;
    std::shared_ptr<win::CFakeWaveBackend> m_pWave;
    std::unique_ptr<CSearchDlg> m_pDlg;
    // Borrowed from the installer in SetUp; the fixture does not delete it.
    CFakeNetSDK* m_pNet = nullptr;
    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(ImageToolsTest, TabsOpenAndCloseThePanel)
{
    Click("ID_IMGTOOL");
    EXPECT_EQ(m_pDlg->ImagePanel(), 1);
    // Opening the panel has also brought playback to a stop.
    EXPECT_EQ(m_pDlg->PlayMode(), 0);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL_PANNEL"), 1);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_SEARCH"), 0);
    Click("ID_SEARCH");
    EXPECT_EQ(m_pDlg->ImagePanel(), 0);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL"), 0);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL_PANNEL"), 0);

    // With four tiles the tool tab only stops playback and stays up.
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    Click("ID_IMGTOOL");
    EXPECT_EQ(m_pDlg->ImagePanel(), 0);
    // The tab does not stay lit, because no panel was opened for it to stand for.
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL"), 0);
    Click("ID_SEARCH");
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_SEARCH"), 1);
}

TEST_F(ImageToolsTest, ChangingToManyTilesClosesThePanel)
{
    Click("ID_IMGTOOL");
    ASSERT_EQ(m_pDlg->ImagePanel(), 1);
    Click("ID_IMGTOOL_ZOOM");
    EXPECT_TRUE(m_pDlg->ZoomTool());
    // The tool is switched on beforehand so that the change of layout has two things to undo: the
    // open panel and the active zoom tool.
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    EXPECT_EQ(m_pDlg->ImagePanel(), 0);
    EXPECT_FALSE(m_pDlg->ZoomTool());
}

TEST_F(ImageToolsTest, SharpenSoftenGreyCancelAndOriginByClicks)
{
    const auto original = ShowPattern();
    Click("ID_IMGTOOL");
    int w = 0, h = 0;

    Click("ID_IMGTOOL_SHARPEN");
    EXPECT_EQ(m_pDlg->Edited(), 1);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL_SHARPEN"), 0); // momentary
    const auto sharpened = Shown(w, h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_NE(sharpened, original);
    // The displayed bytes must be the edit buffer's own result, not merely something that differs
    // from the original.
    EXPECT_EQ(sharpened, std::vector<win::BYTE>(m_pDlg->ImageEdit().Working(),
                                                m_pDlg->ImageEdit().Working() + sharpened.size()));
    // Kept now, because the next tools repaint the screen; it is written to disk at the end.
    const QImage afterSharpen = m_pDlg->Screen()->BackBuffer();

    Click("ID_IMGTOOL_SOFTEN");
    const auto softened = Shown(w, h);
    EXPECT_NE(softened, sharpened);
    // Steps pile up, so soften works on top of sharpen. That is what lets Cancel below return to
    // exactly the sharpened picture.
    EXPECT_EQ(m_pDlg->ImageEdit().Steps().size(), 2u);

    // Cancel takes the last step back.
    Click("ID_IMGTOOL_CANCEL");
    EXPECT_EQ(Shown(w, h), sharpened);

    Click("ID_IMGTOOL_BW");
    const auto grey = Shown(w, h);
    // Grey means that the three channels of a pixel are equal, so each is compared with the first.
    for (std::size_t i = 0; i < grey.size(); i += 3) {
        ASSERT_EQ(grey[i], grey[i + 1]) << i;
        ASSERT_EQ(grey[i], grey[i + 2]) << i;
    }

    // Origin gives back the bytes the recorder sent.
    Click("ID_IMGTOOL_ORIGIN");
    // Sharpen and grey are both in force here. Origin undoes them together and clears the edited
    // flag, where Cancel takes back a single step.
    EXPECT_EQ(m_pDlg->Edited(), 0);
    EXPECT_EQ(Shown(w, h), original);

    std::filesystem::create_directories(OSTREL_BIN_DIR "/../screenshots");
    afterSharpen.save(QString::fromUtf8(OSTREL_BIN_DIR "/../screenshots/sarnek-image-tools-sharpen.png"));
}

TEST_F(ImageToolsTest, ToolsWithoutAPictureChangeNothing)
{
    Click("ID_IMGTOOL");
    // No picture has been sent, so the tools have nothing to work on. Cancel is included because
    // it also has to cope with an empty list of steps.
    for (const char* tool : {"ID_IMGTOOL_SHARPEN", "ID_IMGTOOL_SOFTEN", "ID_IMGTOOL_BW", "ID_IMGTOOL_CANCEL"})
        Click(tool);
    EXPECT_EQ(m_pDlg->Edited(), 0);
    EXPECT_TRUE(m_pDlg->ImageEdit().Steps().empty());
}

TEST_F(ImageToolsTest, AZoomRectangleDraggedOnThePicture)
{
    const auto original = ShowPattern();
    Click("ID_IMGTOOL");
    Click("ID_IMGTOOL_ZOOM");
    ASSERT_TRUE(m_pDlg->ZoomTool());
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_IMGTOOL_ZOOM"), 1); // a toggle stays down
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    QWidget* screen = m_pDlg->Screen();
    // The drag runs from a quarter to a half of the tile both ways, so the box is a quarter of its
    // width and height.
    const QPoint from(x + w / 4, y + h / 4), to(x + w / 2, y + h / 2);
    // Real Qt mouse events go to the screen widget here, so the path from the drag to the dialog
    // is tested as well as the edit itself.
    QTest::mousePress(screen, Qt::LeftButton, {}, from);
    QTest::mouseMove(screen, to);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, to);
    Flush();
    int pw = 0, ph = 0;
    const auto zoomed = Shown(pw, ph);
    EXPECT_EQ(m_pDlg->Edited(), 1);
    ASSERT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);
    EXPECT_EQ(m_pDlg->ImageEdit().Steps()[0].nType, EDIT_ZOOM);
    EXPECT_NE(zoomed, original);
    // The rectangle, a quarter of the tile's width, is a quarter of the
    // picture the tile shows.
    const ImageEditStep step = m_pDlg->ImageEdit().Steps()[0];
    // In a 353-wide tile the box is 88 pixels and the result 88 * 352 / 352 = 88 columns. The
    // tolerance of 2 covers truncation at both ends.
    EXPECT_NEAR(step.x2 - step.x1, (w / 4) * kWidth / (w - 1), 2);
    EXPECT_NEAR(step.y2 - step.y1, (h / 4) * kHeight / (h - 1), 2);

    // With the tool off a drag zooms nothing more.
    Click("ID_IMGTOOL_ZOOM");
    EXPECT_FALSE(m_pDlg->ZoomTool());
    QTest::mousePress(screen, Qt::LeftButton, {}, from);
    QTest::mouseMove(screen, to);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, to);
    Flush();
    // The count is still 1 from the first drag; a second zoom would have made it 2.
    EXPECT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);
}

TEST_F(ImageToolsTest, ThreeRightClicksComeBackToTheUnzoomedPicture)
{
    const auto original = ShowPattern();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    QWidget* screen = m_pDlg->Screen();
    const QPoint centre(x + w / 2, y + h / 2);
    int pw = 0, ph = 0;

    QTest::mouseClick(screen, Qt::RightButton, {}, centre);
    Flush();
    // Right clicks step the level 0, 1, 2 and back to 0, and the shown picture is compared at
    // every stage.
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 1);
    const auto twice = Shown(pw, ph);
    EXPECT_NE(twice, original);
    // Taken while level 1 is on the screen, since the following clicks change the view.
    const QImage zoomedView = m_pDlg->Screen()->BackBuffer();

    QTest::mouseClick(screen, Qt::RightButton, {}, centre);
    Flush();
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 2);
    EXPECT_NE(Shown(pw, ph), twice);

    QTest::mouseClick(screen, Qt::RightButton, {}, centre);
    Flush();
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
    // Equality to the byte shows that leaving the zoom brings back the full picture, not one
    // enlarged from the zoomed view.
    EXPECT_EQ(Shown(pw, ph), original);

    std::filesystem::create_directories(OSTREL_BIN_DIR "/../screenshots");
    zoomedView.save(QString::fromUtf8(OSTREL_BIN_DIR "/../screenshots/sarnek-digital-zoom.png"));
}

TEST_F(ImageToolsTest, ALeftClickEndsTheDigitalZoom)
{
    ShowPattern();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    // Clicking close to the tile's corner still starts the zoom.
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(x + 5, y + 5));
    Flush();
    ASSERT_EQ(m_pDlg->DigitalZoomLevel(), 1);
    // Button down alone ends the zoom; no release follows.
    m_pDlg->OnLButtonDown(1, 1);
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
}

TEST_F(ImageToolsTest, NoDigitalZoomForNarrowPicturesOrManyTiles)
{
    // At 176 columns the picture is half as wide as the usual 352, and the right click must leave
    // both level and bytes alone.
    const auto narrow = ShowPattern(176, 120);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(x + w / 2, y + h / 2));
    Flush();
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
    int pw = 0, ph = 0;
    EXPECT_EQ(Shown(pw, ph), narrow);

    // A picture wide enough to zoom comes back first, so in the next check the four tiles are what
    // prevents it.
    ShowPattern();
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    m_pDlg->OnScreenMessage(WM_SCREEN_RBUTTONUP, 10, 10);
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
}

TEST_F(ImageToolsTest, RightClicksWithoutASessionAreIgnored)
{
    ShowPattern();
    // The picture sent before was wide enough to zoom, which leaves the closed session as the
    // reason for the level staying 0.
    m_pDlg->DisconnectSite();
    m_pDlg->OnScreenMessage(WM_SCREEN_RBUTTONUP, 10, 10);
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
}

TEST_F(ImageToolsTest, StillSavedFromTheShownPicture)
{
    ShowPattern();
    const std::string path = testsupport::Root() + "/still.jpg";
    int asked = 0;
    // The first function answers the save dialog with a path and the second, left empty here,
    // would answer the print dialog. Counting the calls shows whether the command asked at all.
    SetStillDialogsForTesting(
        [&](QWidget*) {
            ++asked;
            return path;
        },
        {});
    Click("ID_SAVEAS");
    EXPECT_EQ(asked, 1);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Guards the reads below: the first two bytes and the position 450 from the end must both
    // exist.
    ASSERT_GT(bytes.size(), 450);
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    // A block of 450 bytes ends the file, and it begins with the letters XX.
    EXPECT_EQ(bytes.mid(bytes.size() - 450, 2), QByteArray("XX"));
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_SAVEAS"), 0);

    // Nothing is asked in the four-tile view.
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    Click("ID_SAVEAS");
    // Still 1 after the second click, so the four-tile view never reached the dialog.
    EXPECT_EQ(asked, 1);
}

TEST_F(ImageToolsTest, PrintedFromTheShownPicture)
{
    ShowPattern();
    const std::string path = testsupport::Root() + "/page.pdf";
    int asked = 0;
    SetStillDialogsForTesting({}, [&](QWidget*) {
        ++asked;
        // The printer writes a PDF file, so the print path runs without a device. Its resolution
        // is fixed at 600 to keep the page independent of the machine.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(600);
        printer->setOutputFileName(QString::fromStdString(path));
        return printer;
    });
    Click("ID_PRINT");
    EXPECT_EQ(asked, 1);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with these four characters, which is enough to tell that a document was
    // written.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(ImageToolsTest, ANewPictureOfAnEditedCameraDropsTheSteps)
{
    ShowPattern();
    Click("ID_IMGTOOL");
    Click("ID_IMGTOOL_SHARPEN");
    ASSERT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);
    const auto next = Pattern(kWidth, kHeight);
    Picture(next, kWidth, kHeight, 4);
    EXPECT_TRUE(m_pDlg->ImageEdit().Steps().empty());
    // The steps go but the edited flag stays at 1: the camera still counts as edited when its next
    // picture arrives.
    EXPECT_EQ(m_pDlg->Edited(), 1);
    // The next tool works on the new picture.
    Click("ID_IMGTOOL_SOFTEN");
    // One step, not two: soften stands alone and the earlier sharpen was not carried over.
    EXPECT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);
}

TEST_F(ImageToolsTest, ArrivingPicturesAreZoomedWhileTheDigitalZoomIsOn)
{
    const auto original = ShowPattern();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(x + w / 2, y + h / 2));
    Flush();
    ASSERT_EQ(m_pDlg->DigitalZoomLevel(), 1);
    int pw = 0, ph = 0;
    const auto zoomed = Shown(pw, ph);
    // The same pixels arrive with a later second, so the zoomed result must match the earlier one
    // exactly. The caption is then what proves that the new picture was drawn.
    Picture(original, kWidth, kHeight, 5);
    EXPECT_EQ(Shown(pw, ph), zoomed);
    // The first 22 characters are the camera number, a colon, and the date and time to the second.
    EXPECT_EQ(m_pDlg->Screen()->LastCaption(0).substr(0, 22), "01:2024-05-17 10:00:05");
}

TEST_F(ImageToolsTest, TheZoomRectangleIsMappedAgainstTheTileDrawn)
{
    ShowPattern();
    Click("ID_IMGTOOL");
    Click("ID_IMGTOOL_ZOOM");
    for (int percent : {50, 100}) {
        SCOPED_TRACE(percent);
        ZoomTo(percent);
        int x = 0, y = 0, w = 0, h = 0;
        // Read again for every size, because the expected values depend on the tile's current
        // place and dimensions.
        ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
        // Rectangles in each quarter of the tile.
        const win::RECT rects[] = {{x + 4, y + 6, x + w / 3, y + h / 3},
                                   {x + w / 2 + 10, y + 8, x + w - 6, y + h / 3},
                                   {x + 12, y + h / 2 + 4, x + w / 2 - 10, y + h - 5},
                                   {x + w / 2, y + h / 2, x + w - 2, y + h - 2}};
        for (const win::RECT& r : rects) {
            m_pDlg->SetZoomRect(r);
            // Origin removes the step left by the previous rectangle, so exactly one step is there
            // to examine each time. It leaves the zoom tool switched on.
            Click("ID_IMGTOOL_ORIGIN");
            ASSERT_TRUE(m_pDlg->ZoomTool());
            // The message is sent directly, with the rectangle already set, which leaves mouse
            // handling out and tests the mapping alone.
            m_pDlg->OnScreenMessage(WM_SCREEN_ZOOMRECT, 0, 0);
            ASSERT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u) << r.left << "," << r.top;
            const ImageEditStep step = m_pDlg->ImageEdit().Steps()[0];
            // fx = width / (w - 1), fy = height / (h - 1) over the tile; a
            // bottom-up picture counts its rows from the tile's bottom.
            const double fx = static_cast<double>(kWidth) / (w - 1);
            const double fy = static_cast<double>(kHeight) / (h - 1);
            EXPECT_EQ(step.x1, static_cast<int>((r.left - x) * fx)) << r.left;
            EXPECT_EQ(step.x2, static_cast<int>((r.right - x) * fx)) << r.left;
            // The flip swaps the edges: the rectangle's bottom gives the lower row number. In a
            // tile 241 high, edges at 6 and 80 become rows 241 - 80 = 161 and 241 - 6 = 235.
            EXPECT_EQ(step.y1, static_cast<int>((y + h - r.bottom) * fy)) << r.top;
            EXPECT_EQ(step.y2, static_cast<int>((y + h - r.top) * fy)) << r.top;
        }
    }
}

TEST_F(ImageToolsTest, TheZoomShowsWhatTheDraggedBoxFramed)
{
    // A red block in the lower right of a grey picture (rows bottom-up).
    constexpr int kLeft = 240, kRight = 300, kTop = 150, kBottom = 200; // as shown
    std::vector<win::BYTE> picture(static_cast<std::size_t>(kWidth) * kHeight * 3, 128);
    for (int row = kTop; row < kBottom; ++row)
        for (int col = kLeft; col < kRight; ++col) {
            // Turns a row as seen into its place in bottom-up storage: row 150 from the top is
            // stored as row 240 - 1 - 150 = 89.
            win::BYTE* p = &picture[(static_cast<std::size_t>(kHeight - 1 - row) * kWidth + col) * 3];
            p[0] = 0;
            p[1] = 0;
            // Pixels are stored blue, green, red, so the third byte makes the block red.
            p[2] = 255;
        }
    auto redShare = [](const std::vector<win::BYTE>& shown) {
        std::size_t red = 0;
        // The limits leave room for scaling to blend colours slightly, while the grey background
        // of 128 fails all three.
        for (std::size_t i = 0; i + 2 < shown.size(); i += 3)
            red += shown[i] < 60 && shown[i + 1] < 60 && shown[i + 2] > 200;
        return static_cast<double>(red) / static_cast<double>(shown.size() / 3);
    };
    for (int s = 1; s <= 3; ++s)
        Picture(picture, kWidth, kHeight, s);
    Click("ID_IMGTOOL");
    Click("ID_IMGTOOL_ZOOM");
    for (int percent : {50, 100}) {
        SCOPED_TRACE(percent);
        ZoomTo(percent);
        Click("ID_IMGTOOL_ORIGIN");
        ASSERT_TRUE(m_pDlg->ZoomTool());
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
        // The box a person drags around the block where the tile shows it,
        // a little inside its edges.
        auto screenX = [&](int col) { return x + col * (w - 1) / kWidth; };
        // The reverse of the tool's mapping, from picture row to screen position. In a tile 121
        // high, row 156 is drawn 156 * 120 / 240 = 78 pixels below the top.
        auto screenY = [&](int row) { return y + row * (h - 1) / kHeight; };
        // Six picture pixels are left on every side, so the box frames columns 246 to 294 and rows
        // 156 to 194, all of them red.
        const QPoint from(screenX(kLeft + 6), screenY(kTop + 6)), to(screenX(kRight - 6), screenY(kBottom - 6));
        // Checks that the drag spans at least 20 screen pixels each way at this size before its
        // outcome is judged.
        ASSERT_GE(to.x() - from.x(), 20);
        ASSERT_GE(to.y() - from.y(), 20);
        QWidget* screen = m_pDlg->Screen();
        QTest::mousePress(screen, Qt::LeftButton, {}, from);
        QTest::mouseMove(screen, to);
        QTest::mouseRelease(screen, Qt::LeftButton, {}, to);
        Flush();
        ASSERT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);
        int pw = 0, ph = 0;
        const double share = redShare(Shown(pw, ph));
        const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
        std::filesystem::create_directories(folder);
        screen->grab().save(QString::fromStdString(folder + "/sarnek-zoom-rect-" + std::to_string(percent) + ".png"));
        // The block fills 3000 of 84480 pixels, under 4 percent, so a share above 0.9 needs a zoom
        // on the right spot. A box mapped without the row flip would land on grey.
        EXPECT_GT(share, 0.9) << "the zoom shows another area than the box framed";
    }

    // Four tiles: neither the box nor a right click zooms.
    ASSERT_EQ(m_pDlg->ShowFourTiles(0), 1);
    // The count is taken after the change of layout and compared with itself, so the test does not
    // depend on whether that change kept the earlier step.
    const std::size_t steps = m_pDlg->ImageEdit().Steps().size();
    m_pDlg->SetZoomRect(win::RECT{10, 10, 100, 100});
    m_pDlg->OnScreenMessage(WM_SCREEN_ZOOMRECT, 0, 0);
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(50, 50));
    Flush();
    EXPECT_EQ(m_pDlg->ImageEdit().Steps().size(), steps);
    EXPECT_EQ(m_pDlg->DigitalZoomLevel(), 0);
}

TEST_F(ImageToolsTest, AnHourClickHandsTheNewCamerasPictureToTheTools)
{
    const auto first = ShowPattern();
    // Camera 2 has a picture of its own, of the same size.
    std::vector<win::BYTE> second = first;
    // Inverting makes every byte differ, since no whole number equals 255 minus itself. The two
    // cameras' pictures therefore cannot be confused.
    for (win::BYTE& b : second)
        b = static_cast<win::BYTE>(255 - b);
    auto info = Time(2024, 5, 17, 10, 0, 4);
    // Fired by hand because Picture always sends to camera 0; the index 1 here is the second
    // camera.
    m_pNet->FireSearch(0, STATEDEFINE_DATA_IMAGE, 1, info.data(), 14, kWidth, kHeight, second.data(),
                       static_cast<int>(second.size()), nullptr, nullptr, nullptr, 0, 'D', 0);
    Flush();
    Click("ID_IMGTOOL");
    Click("ID_IMGTOOL_SHARPEN");
    ASSERT_EQ(m_pDlg->Edited(), 1);
    ASSERT_EQ(m_pDlg->ImageEdit().Steps().size(), 1u);

    // Camera 2's hour row, then Cancel before its first picture came.
    m_pDlg->OnHourClicked(1, 10);
    ASSERT_EQ(m_pDlg->SelectedCamera(), 1);
    EXPECT_TRUE(m_pDlg->ImageEdit().Steps().empty()) << "camera 1's steps were dropped";
    // The tools now start from the second camera's picture, although the last edit was made on the
    // first camera's.
    EXPECT_EQ(std::vector<win::BYTE>(m_pDlg->ImageEdit().Base(), m_pDlg->ImageEdit().Base() + second.size()), second);
    Click("ID_IMGTOOL_CANCEL");
    int w = 0, h = 0;
    // Cancel rebuilds the view from the base picture, so a base left over from the first camera
    // would show up here.
    EXPECT_EQ(m_pDlg->CameraPicture(1, w, h), second) << "camera 1's picture was played into camera 2";

    // A still saved now holds camera 2's own picture.
    const std::string path = testsupport::Root() + "/b.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    Click("ID_SAVEAS");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ImageToolsTest, ARedrawKeepsTheDigitalZoomAndItsText)
{
    ShowPattern();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pDlg->Screen()->GetTileRect(0, x, y, w, h));
    // The click is a third of the way in, off the centre, so a redraw must also keep the chosen
    // spot and not just the level.
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(x + w / 3, y + h / 3));
    Flush();
    ASSERT_EQ(m_pDlg->DigitalZoomLevel(), 1);
    int pw = 0, ph = 0;
    const auto zoomed = Shown(pw, ph);
    // The text is one higher than the level: level 1 reads 2 X and level 2 reads 3 X.
    EXPECT_EQ(m_pDlg->Screen()->LastRightText(0), "2 X");

    // The caption switch redraws every tile: the view stays zoomed once,
    // with its zoom text, whichever way the switch goes.
    for (int i = 0; i < 2; ++i) {
        m_pDlg->ToggleCaption();
        // Zooming the already zoomed bytes again would alter them, so equality shows that the
        // redraw starts from the full picture.
        EXPECT_EQ(Shown(pw, ph), zoomed) << i;
        EXPECT_EQ(m_pDlg->Screen()->LastRightText(0), "2 X") << i;
    }
    QTest::mouseClick(m_pDlg->Screen(), Qt::RightButton, {}, QPoint(x + w / 3, y + h / 3));
    Flush();
    ASSERT_EQ(m_pDlg->DigitalZoomLevel(), 2);
    const auto closer = Shown(pw, ph);
    // Repeated at level 2, where the window is smaller, with one switch of the caption.
    m_pDlg->ToggleCaption();
    EXPECT_EQ(Shown(pw, ph), closer);
    EXPECT_EQ(m_pDlg->Screen()->LastRightText(0), "3 X");
}

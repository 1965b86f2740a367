// The camera page's picture section offscreen with real clicks and real
// sources: the simulated capture board in a local start, recorder-sim's
// shared-memory pictures in an embedded start and its live channels over the
// network in a remote start. What the user sees is checked on grabs of the
// picture window.

#include "CameraPage.h"

#include "ClipGenerator.h"
#include "DevicesTestSupport.h"
#include "HarnixTestSupport.h"
#include "MotionDetector.h"
#include "Quellan.h"
#include "SettingApp.h"
#include "SimHarness.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SkinSlider.h"
#include "TempRoot.h"
#include "VideoPreviewWnd.h"
#include "WebcamDriver.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using devicestest::CBoardFolder;
using harnixtest::CModalDriver;

constexpr const char* kSettings = "drives/c/windows/cressikcam.dat";
const std::string kCap120 = OSTREL_BIN_DIR "/libPelzar_Cap120.so";

std::string Settings()
{
    return "[SYSTEM]\r\nBD_CHANNEL=4\r\nBD_TYPE=2\r\nBD_TYPE_SUB=0\r\nIMAGE_FORMAT=0\r\nVideoSort=0\r\n"
           "EnableResolutions1=0,1,5\r\nEnableResolutionStrings1=0,0,0\r\n"
           "[Camera1]\r\nUSE=1\r\nBright=100\r\nContrast=110\r\nSaturationU=120\r\nSaturationV=120\r\nHue=130\r\n"
           "DBright=128\r\nDContrast=129\r\nDSaturation=130\r\nDHue=131\r\nMD_Value=10\r\nMD_Percent=30\r\n"
           "MD_Compare=0\r\nMD_Count=1\r\nMD_POS1=20,20,120,100\r\nMotion_Event=1\r\n"
           "[Camera2]\r\nUSE=1\r\n[Camera3]\r\nUSE=1\r\n[Camera4]\r\nUSE=0\r\n";
}

class CameraPagePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nChannelCount = 4;
        theApp.m_strUser = "installer";
        testsupport::WriteFile(kSettings, Settings());
        Quellan_SetDataRootForTesting(testsupport::Root().c_str());
    }
    void TearDown() override
    {
        m_page.reset();
        Quellan_SetDataRootForTesting(nullptr);
        harnixtest::ResetApp();
    }

    CCameraPage& Open(int startMode)
    {
        theApp.m_nStartMode = startMode;
        m_page = std::make_unique<CCameraPage>();
        m_page->SetBoardStopPauses(0, 0);
        m_page->OnInitDialog();
        m_page->show();
        (void)QTest::qWaitForWindowExposed(m_page.get());
        return *m_page;
    }

    void Click(int id)
    {
        QWidget* control = m_page->Control(id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(control->isEnabled()) << id;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, control->height() / 2));
    }
    bool Enabled(int id) const
    {
        QWidget* control = m_page->Control(id);
        return control && control->isEnabled();
    }
    bool Checked(int id) const
    {
        auto* button = qobject_cast<CSkinButton*>(m_page->Control(id));
        return button && button->GetCheck() == BST_CHECKED;
    }
    CSkinSlider* SliderOf(int id) const { return qobject_cast<CSkinSlider*>(m_page->Control(id)); }
    std::string LabelOf(int id) const
    {
        auto* label = qobject_cast<CSkinLabel*>(m_page->Control(id));
        return label ? label->GetText() : "<none>";
    }
    // Waits until the picture window was given `count` more pictures: what a
    // step that needs the pictures to flow for a while waits for.
    bool WaitForPictures(int count) const
    {
        CVideoPreviewWnd* preview = m_page->GetPreview();
        const long long start = preview->GetPaintCounts().llGiven;
        return harnixtest::WaitUntil([&] { return preview->GetPaintCounts().llGiven >= start + count; });
    }
    // The colour most of the picture window's middle shows.
    QColor Middle() const
    {
        CVideoPreviewWnd* preview = m_page->GetPreview();
        const QImage shown = preview->grab().toImage();
        return QColor(shown.pixel(shown.width() / 2, shown.height() / 2));
    }

    std::unique_ptr<CCameraPage> m_page;
};

TEST_F(CameraPagePictureTest, BoardPictureColoursAndMotionControlsInALocalStart)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nLost=3\nBoardCode=14\nFormat=0\n");
    CModalDriver driver;  // answers a message should one come
    CCameraPage& page = Open(START_MODE_MANUAL);
    EXPECT_EQ(page.GetPreview(), nullptr) << "no picture window outside the picture section";
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_EQ(page.GetCurrentSection(), 3);
    ASSERT_NE(page.GetPreview(), nullptr);
    EXPECT_EQ(page.GetBoardState(), 2) << "the boards capture while the section is shown";
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }))
        << "the board's pictures reach the picture window";

    // The record's values on the sliders and labels.
    EXPECT_EQ(SliderOf(CCameraPage::IDC_BRIGHT)->GetPos(), 100);
    EXPECT_EQ(LabelOf(CCameraPage::IDC_HUE_TEXT), "130");
    EXPECT_EQ(SliderOf(CCameraPage::IDC_MD_VALUE)->GetPos(), 90) << "MD_Value 10 shows 90";
    EXPECT_EQ(LabelOf(CCameraPage::IDC_MD_VALUE_TEXT), "90");
    EXPECT_EQ(LabelOf(CCameraPage::IDC_MD_PERCENT_TEXT), "70");
    EXPECT_TRUE(Enabled(CCameraPage::IDC_BRIGHT)) << "a board camera's colours are live in a local start";
    EXPECT_TRUE(Checked(CCameraPage::IDC_AREAS));
    EXPECT_TRUE(Enabled(CCameraPage::IDC_DRAW_AREAS));
    EXPECT_TRUE(Enabled(CCameraPage::IDC_MOTION_ACTIONS)) << "Motion_Event 1";

    // Slider 5103 to 0 stores 100.
    SliderOf(CCameraPage::IDC_MD_VALUE)->SetPos(0);
    page.OnHScroll(CCameraPage::IDC_MD_VALUE, SB_THUMBPOSITION, 0);
    EXPECT_EQ(page.GetCameraRecords()[0].nMdValue, 100);
    EXPECT_EQ(LabelOf(CCameraPage::IDC_MD_VALUE_TEXT), "0");
    SliderOf(CCameraPage::IDC_SATURATION)->SetPos(77);
    page.OnHScroll(CCameraPage::IDC_SATURATION, SB_THUMBPOSITION, 77);
    EXPECT_EQ(page.GetCameraRecords()[0].nSaturationU, 77);
    EXPECT_EQ(page.GetCameraRecords()[0].nSaturationV, 77);
    EXPECT_EQ(LabelOf(CCameraPage::IDC_SATURATION_TEXT), "77");

    // Default colours: the record takes its defaults.
    Click(CCameraPage::IDC_DEFAULT_COLOUR);
    EXPECT_EQ(page.GetCameraRecords()[0].nBright, 128);
    EXPECT_EQ(SliderOf(CCameraPage::IDC_HUE)->GetPos(), 131);

    // The motion test: settings controls off, cells shown on the picture.
    Click(CCameraPage::IDC_SHOW_CELLS);
    Click(CCameraPage::IDC_MOTION_TEST);
    EXPECT_TRUE(page.GetPreview()->GetFlags() & CVideoPreviewWnd::FLAG_DETECTION);
    // What the corners say while motion is found.
    EXPECT_EQ(page.GetPreview()->GetWindowText(), "Motion detected");
    for (int id : {int(CCameraPage::IDC_CAMERA_FIRST), int(CCameraPage::IDC_SECTION1), int(CCameraPage::IDC_APPLY),
                   int(CCameraPage::IDC_WHOLE), int(CCameraPage::IDC_DRAW_AREAS), int(CCameraPage::IDC_BRIGHT),
                   int(CCameraPage::IDC_DRAW_MASKS), int(CCameraPage::IDC_PTZ_SETUP),
                   int(CCameraPage::IDC_MOTION_ACTIONS)})
        EXPECT_FALSE(Enabled(id)) << id << " while the test runs";
    ASSERT_TRUE(WaitForPictures(5)) << "pictures go through the test";
    const QImage during = page.GetPreview()->grab().toImage();
    EXPECT_FALSE(during.isNull());
    during.save(QString::fromStdString(testsupport::Root() + "/picture-section.png"));

    // Switching camera ends the test.
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 1, BN_CLICKED);
    EXPECT_EQ(page.GetCurrentCamera(), 1);
    EXPECT_FALSE(Checked(CCameraPage::IDC_MOTION_TEST));
    EXPECT_FALSE(page.GetPreview()->GetFlags() & CVideoPreviewWnd::FLAG_DETECTION);
    EXPECT_TRUE(Enabled(CCameraPage::IDC_SECTION1));
    EXPECT_EQ(page.GetCameraRecords()[0].nMdCount, 1) << "camera 1 keeps its stored area";
    EXPECT_NEAR(page.GetCameraRecords()[0].mdAreas[0].left, 20, 4);
    EXPECT_NEAR(page.GetCameraRecords()[0].mdAreas[0].bottom, 100, 4);

    // Leaving the section closes the boards.
    Click(CCameraPage::IDC_SECTION1);
    EXPECT_EQ(page.GetBoardState(), 0);
    EXPECT_FALSE(page.IsLiveRunning());
    EXPECT_EQ(page.GetCameraRecords()[0].nMdValue, 100) << "the record keeps the section's edits";
}

// The board's pictures in each format the installation can be set up for
// (the settings file's IMAGE_FORMAT, with no board configuration naming
// one): every picture passes the size check, the picture window shows the
// first camera's colour bars, and the motion controls come alive. The
// format the demo data root uses is kept as a screenshot, with an area drawn.
TEST_F(CameraPagePictureTest, EveryImageFormatShowsTheBoardsColourBars)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}, {OSTREL_BIN_DIR "/libTessik.so", "libTessik.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=14\n");
    for (int format : {0, 1, 2}) {
        SCOPED_TRACE("IMAGE_FORMAT=" + std::to_string(format));
        m_page.reset();
        std::string settings = Settings();
        settings.replace(settings.find("IMAGE_FORMAT=0"), 14, "IMAGE_FORMAT=" + std::to_string(format));
        testsupport::WriteFile(kSettings, settings);
        CModalDriver driver;
        CCameraPage& page = Open(START_MODE_MANUAL);
        Click(CCameraPage::IDC_SECTION3);
        ASSERT_NE(page.GetPreview(), nullptr);
        ASSERT_TRUE(harnixtest::WaitUntil(
            [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }))
            << "the board's pictures reach the picture window";
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return Enabled(CCameraPage::IDC_DRAW_AREAS); }));
        EXPECT_TRUE(Enabled(CCameraPage::IDC_MOTION_TEST));
        EXPECT_TRUE(Enabled(CCameraPage::IDC_AREAS_CLEAR));
        ASSERT_TRUE(WaitForPictures(5));
        EXPECT_EQ(page.GetDroppedFrames(), 0) << "every picture has the bytes its size needs";
        EXPECT_TRUE(driver.MessageTexts().empty());

        // The top rows: eight stripes across (camera 1 at brightness 100).
        // Format 1 carries brightness only, so its stripes are greys.
        const QImage shown = page.GetPreview()->grab().toImage();
        auto stripe = [&shown](int k) {
            return QColor(shown.pixel(shown.width() * (2 * k + 1) / 16, shown.height() / 10));
        };
        const QColor white = stripe(0), yellow = stripe(1), black = stripe(7);
        EXPECT_GT(white.red(), 190);
        EXPECT_GT(white.blue(), 190);
        EXPECT_LT(black.red() + black.green() + black.blue(), 120);
        if (format == 1) {
            EXPECT_NEAR(yellow.red(), yellow.blue(), 24) << "grey";
            EXPECT_GT(yellow.red(), 150);
        } else {
            EXPECT_GT(yellow.red(), 190);
            EXPECT_GT(yellow.green(), 190);
            EXPECT_LT(yellow.blue(), 60);
        }
        if (format != 2)
            continue;
        Click(CCameraPage::IDC_AREAS_CLEAR);
        Click(CCameraPage::IDC_DRAW_AREAS);
        CVideoPreviewWnd* preview = page.GetPreview();
        QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(preview->width() / 4, preview->height() / 3));
        QTest::mouseMove(preview, QPoint(preview->width() * 3 / 4, preview->height() * 3 / 4));
        QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier,
                            QPoint(preview->width() * 3 / 4, preview->height() * 3 / 4));
        EXPECT_GT(preview->CountZoneRects(), 0);
        ASSERT_TRUE(WaitForPictures(2)) << "a picture under the area";
        QDir().mkpath(OSTREL_BIN_DIR "/../screenshots");
        EXPECT_TRUE(page.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-picture-section.png"));
    }
}

// Camera 4 is not in use: picked in the picture section it shows its logo
// and then white; the logo of each video sort is shipped beside the program.
TEST_F(CameraPagePictureTest, ACameraNotInUseShowsWhite)
{
    for (const char* logo : {"/rlogo0.bmp", "/rlogo1.bmp"}) {
        const QImage picture(QString::fromUtf8(OSTREL_BIN_DIR) + QString::fromUtf8(logo));
        EXPECT_FALSE(picture.isNull()) << logo;
    }
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_NE(page.GetPreview(), nullptr);
    Click(CCameraPage::IDC_CAMERA_FIRST + 3);
    EXPECT_EQ(page.GetPreview()->GetPaintMode(), CVideoPreviewWnd::MODE_COLOUR);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Middle() == QColor(Qt::white); }));
    // Camera 1 is in use, but no board delivers in this folder: its logo,
    // not the white camera 4 left.
    Click(CCameraPage::IDC_CAMERA_FIRST);
    EXPECT_EQ(page.GetPreview()->GetPaintMode(), CVideoPreviewWnd::MODE_LOGO);
}

TEST_F(CameraPagePictureTest, WholePictureStoresTheAreasFirstAndDisablesDrawing)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=14\nFormat=0\n");
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    Click(CCameraPage::IDC_SECTION3);
    // Areas snap to the cells of a picture's size: wait for one.
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Enabled(CCameraPage::IDC_DRAW_AREAS); }));
    // Clicking the checked "areas" switch again changes nothing.
    Click(CCameraPage::IDC_AREAS);
    EXPECT_TRUE(Checked(CCameraPage::IDC_AREAS));
    EXPECT_FALSE(Checked(CCameraPage::IDC_WHOLE));
    EXPECT_TRUE(Enabled(CCameraPage::IDC_AREAS_CLEAR));

    // An area drawn by mouse, then the whole picture: the area reaches the
    // record before drawing is switched off.
    Click(CCameraPage::IDC_AREAS_CLEAR);
    Click(CCameraPage::IDC_DRAW_AREAS);
    CVideoPreviewWnd* preview = page.GetPreview();
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QTest::mouseMove(preview, QPoint(150, 120));
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    ASSERT_GT(preview->CountZoneRects(), 0);
    Click(CCameraPage::IDC_WHOLE);
    const tagCAMERASETUP& cam = page.GetCameraRecords()[0];
    EXPECT_EQ(cam.nMdCompare, 1);
    EXPECT_GE(cam.nMdCount, 1);
    EXPECT_GT(cam.mdAreas[0].right, cam.mdAreas[0].left);
    EXPECT_EQ(cam.nMdBase[0], preview->width());
    for (int id : {int(CCameraPage::IDC_DRAW_AREAS), int(CCameraPage::IDC_AREAS_WHOLE),
                   int(CCameraPage::IDC_AREAS_CLEAR)})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Checked(CCameraPage::IDC_DRAW_AREAS));
}

// The stored areas of a camera the user drew nothing on survive whatever
// the picture window shows meanwhile: the motion test's cells, a camera
// switch, leaving the section.
TEST_F(CameraPagePictureTest, StoredAreasSurviveTheMotionTestAndCameraSwitches)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=14\nFormat=0\n");
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }));
    // Once areas were edited the window snaps them to the detector's cells
    // when a camera is handed to it: the area may move to the nearest cell
    // edge, never vanish.
    const auto storedArea = [&](const char* when) {
        const tagCAMERASETUP& cam = page.GetCameraRecords()[0];
        EXPECT_EQ(cam.nMdCount, 1) << when;
        EXPECT_NEAR(cam.mdAreas[0].left, 20, 4) << when;
        EXPECT_NEAR(cam.mdAreas[0].top, 20, 4) << when;
        EXPECT_NEAR(cam.mdAreas[0].right, 120, 4) << when;
        EXPECT_NEAR(cam.mdAreas[0].bottom, 100, 4) << when;
    };
    EXPECT_EQ(page.GetCameraRecords()[0].mdAreas[0].left, 20) << "the file's first area is MD_POS1";

    Click(CCameraPage::IDC_SHOW_CELLS);
    Click(CCameraPage::IDC_MOTION_TEST);
    ASSERT_TRUE(WaitForPictures(5)) << "pictures go through the test";
    storedArea("the test started");
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 1, BN_CLICKED);
    ASSERT_EQ(page.GetCurrentCamera(), 1);
    storedArea("switched camera during the test");
    EXPECT_EQ(page.GetCameraRecords()[1].nMdCount, 0) << "camera 2 had no areas and gets none";

    // Back, the test again, then out of the section while it runs.
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST, BN_CLICKED);
    ASSERT_EQ(page.GetCurrentCamera(), 0);
    storedArea("back on camera 1");
    Click(CCameraPage::IDC_MOTION_TEST);
    ASSERT_TRUE(WaitForPictures(5)) << "pictures go through the test";
    page.OnCommand(CCameraPage::IDC_SECTION1, BN_CLICKED);
    ASSERT_EQ(page.GetCurrentSection(), 1);
    storedArea("left the section during the test");
    Click(CCameraPage::IDC_SECTION3);
    storedArea("the section again");
    Click(CCameraPage::IDC_APPLY);
    storedArea("applied");
    const std::string file = testsupport::ReadFile(kSettings);
    EXPECT_NE(file.find("MD_Count=1"), std::string::npos);
    EXPECT_NE(file.find("MD_POS1="), std::string::npos);
}

TEST_F(CameraPagePictureTest, FrameSinkChecksWhatItIsGiven)
{
    CBoardFolder folder({});  // no board: the section works without one
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_NE(page.GetPreview(), nullptr);
    EXPECT_EQ(page.GetBoardState(), 0);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));

    // A top-down picture: red on top, green below.
    const int w = 8;
    const int stride = w * 3;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(stride * 4), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x)
            picture[static_cast<std::size_t>(y * stride + x * 3 + (y < 2 ? 2 : 1))] = 255;
    page.OnFrame(0, 0, w, -4, picture.data(), static_cast<int>(picture.size()), 0);
    QCoreApplication::processEvents();
    const QImage shown = page.GetPreview()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, 10)), QColor(255, 0, 0)) << "row 0 on top";
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() - 10)), QColor(0, 255, 0));
    EXPECT_EQ(page.GetNoPicture(), 0);

    // Claims more than it holds, a camera beyond the channels, no picture:
    // none is read, the window turns blue.
    page.OnFrame(0, 0, 352, -288, picture.data(), static_cast<int>(picture.size()), 0);
    EXPECT_EQ(Middle(), QColor(0, 0, 255));
    EXPECT_EQ(page.GetNoPicture(), 1);
    EXPECT_GE(page.GetDroppedFrames(), 1);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !Enabled(CCameraPage::IDC_MOTION_TEST); }))
        << "no picture: the watcher turns the test off";
    EXPECT_FALSE(Enabled(CCameraPage::IDC_DRAW_MASKS));
    page.OnFrame(0, 0, w, -4, picture.data(), static_cast<int>(picture.size()), 0);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Enabled(CCameraPage::IDC_MOTION_TEST); }));
    EXPECT_TRUE(Enabled(CCameraPage::IDC_DRAW_MASKS));

    // Another camera's picture while the current one is off shows the logo.
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 3, BN_CLICKED);
    page.OnFrame(0, 0, w, -4, picture.data(), static_cast<int>(picture.size()), 0);
    EXPECT_EQ(page.GetPreview()->GetPaintMode(), CVideoPreviewWnd::MODE_LOGO);
}

TEST_F(CameraPagePictureTest, SharedMemoryPicturesInAnEmbeddedStart)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start("[Recorder]\nCameraCount=4\nLiveWidth=352\nLiveHeight=288\n"
                          "[SharedPicture]\nFps=20\nState1=1\n",
                          error))
        << error;
    CCameraPage& page = Open(START_MODE_EMBEDDED);
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_NE(page.GetPreview(), nullptr);
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }))
        << "the recorder's newest picture of camera 1";
    EXPECT_FALSE(Enabled(CCameraPage::IDC_BRIGHT)) << "a board camera's colours are not set from here";
    EXPECT_FALSE(Enabled(CCameraPage::IDC_DEFAULT_COLOUR));
    page.GetPreview()->grab().save(QString::fromStdString(testsupport::Root() + "/embedded.png"));

    // Camera 2 has no picture at the recorder: blue, and the test is off.
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 1, BN_CLICKED);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return page.GetNoPicture() == 1; }));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !Enabled(CCameraPage::IDC_MOTION_TEST); }));
    EXPECT_EQ(Middle(), QColor(0, 0, 255));

    Click(CCameraPage::IDC_SECTION1);
    EXPECT_FALSE(page.IsLiveRunning()) << "the reader ended with the section";
}

TEST_F(CameraPagePictureTest, RemoteStartShowsTheRecordersPicturesAndCameraOnesColours)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::BasicConfig(), error)) << error;
    theApp.m_strSiteAddress = "127.0.0.1";
    theApp.m_nPort1 = sim.Port();
    theApp.m_strUser = "admin";
    theApp.m_strPassword = "s3cret";
    CCameraPage& page = Open(START_MODE_REMOTE);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return page.GetNetwork() != nullptr; })) << "connected after 100 ms";
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_TRUE(harnixtest::WaitUntil(
        [&] { return page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE; }))
        << "live pictures over the network";
    EXPECT_FALSE(Enabled(CCameraPage::IDC_PTZ_USE));
    EXPECT_FALSE(Enabled(CCameraPage::IDC_BRIGHT));
    page.GetPreview()->grab().save(QString::fromStdString(testsupport::Root() + "/remote.png"));

    // Leaving the section stops the channels and waits a second.
    QElapsedTimer clock;
    clock.start();
    Click(CCameraPage::IDC_SECTION1);
    EXPECT_GE(clock.elapsed(), 1000);
}

TEST_F(CameraPagePictureTest, RemoteStartWithARefusedSiteSays581Once)
{
    theApp.m_strSiteAddress = "";
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_REMOTE);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));
    EXPECT_EQ(driver.MessageTexts().front(), Vinchar_GetText(581, 1));
    Click(CCameraPage::IDC_SECTION3);
    harnixtest::WatchFor(300);  // no second message comes
    EXPECT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(page.GetPreview()->GetPaintMode(), CVideoPreviewWnd::MODE_LOGO);
}


TEST_F(CameraPagePictureTest, WebCameraPicturesStopTheNoSignalTimer)
{
    std::string settings = Settings();
    settings.replace(settings.find("IMAGE_FORMAT=0"), 14, "IMAGE_FORMAT=0\r\nHybrid_use=1");
    settings.replace(settings.find("[Camera2]\r\n"), 11, "[Camera2]\r\nTYPE=3\r\nWeb_Resolution=1\r\n");
    settings += "[CameraEx2]\r\nKEY1=moving\r\n";
    testsupport::WriteFile(kSettings, settings);
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}, {OSTREL_BIN_DIR "/libMorvane.so", "libMorvane.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=14\nFormat=0\n");
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    ASSERT_TRUE(page.GetWebcamDriver() && page.GetWebcamDriver()->IsLoaded());
    Click(CCameraPage::IDC_SECTION3);
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 1, BN_CLICKED);
    EXPECT_TRUE(page.IsNoSignalTimerActive()) << "a web camera has three seconds to answer";
    ASSERT_TRUE(harnixtest::WaitUntil([&] {
        return !page.IsNoSignalTimerActive() &&
               page.GetPreview()->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE;
    })) << "the test camera's pictures";
    EXPECT_TRUE(driver.Messages().empty());
    page.GetPreview()->grab().save(QString::fromStdString(testsupport::Root() + "/webcam.png"));
}

} // namespace

namespace {

TEST_F(CameraPagePictureTest, AVideoFileCameraIsDrawnByTheLibraryAndHiddenWhenLeft)
{
    tagCLIPPLAN plan;
    plan.nFrames = 12;
    plan.nFps = 25;
    CClipGenerator generator;
    std::string error;
    std::filesystem::create_directories(testsupport::Root() + "/drives/d/clips");
    ASSERT_TRUE(generator.Generate(plan, testsupport::Root() + "/drives/d/clips/door.clp", error)) << error;
    std::string settings = Settings();
    settings.replace(settings.find("IMAGE_FORMAT=0"), 14, "IMAGE_FORMAT=0\r\nHybrid_use=1");
    settings.replace(settings.find("[Camera2]\r\n"), 11, "[Camera2]\r\nTYPE=4\r\n");
    settings += "[CameraEx2]\r\nKEY1=d:\\clips\\door.clp\r\n";
    testsupport::WriteFile(kSettings, settings);
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}, {OSTREL_BIN_DIR "/libMorvane.so", "libMorvane.so"}});
    // Camera 1 has no signal: its picture window is blue unless something else draws there.
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nLost=1\nBoardCode=14\nFormat=0\n");
    CModalDriver driver;
    CCameraPage& page = Open(START_MODE_MANUAL);
    ASSERT_TRUE(page.GetWebcamDriver() && page.GetWebcamDriver()->IsLoaded());
    Click(CCameraPage::IDC_SECTION3);
    const QColor blue(0, 0, 255);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Middle() == blue; })) << "camera 1 has no signal";

    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST + 1, BN_CLICKED);
    CVideoPreviewWnd* preview = page.GetPreview();
    const long long before = preview->GetPaintCounts().llGiven;
    ASSERT_TRUE(harnixtest::WaitUntil([&] {
        return preview->GetPaintMode() == CVideoPreviewWnd::MODE_PICTURE &&
               preview->GetPaintCounts().llGiven >= before + 15;
    })) << "the library draws the clip into the picture window";
    EXPECT_FALSE(page.IsNoSignalTimerActive()) << "the file camera said it is connected";
    const QImage first = preview->grab().toImage();
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return preview->grab().toImage() != first; })) << "a moving picture";
    EXPECT_NE(Middle(), blue);
    harnixtest::SaveScreenshot(*preview, "camera_page_video_file.png");

    // Back to camera 1: the file camera stops drawing over its blue.
    page.OnCommand(CCameraPage::IDC_CAMERA_FIRST, BN_CLICKED);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Middle() == blue; }));
    const long long left = preview->GetPaintCounts().llGiven;
    harnixtest::WatchFor(300);  // a look for pictures that must not come
    EXPECT_EQ(preview->GetPaintCounts().llGiven, left) << "nothing drawn for the camera left";
    EXPECT_EQ(Middle(), blue);

    // Out of the section and in again on camera 1: nothing is drawn for the
    // file camera.
    Click(CCameraPage::IDC_SECTION1);
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return Middle() == blue; }));
    const long long again = page.GetPreview()->GetPaintCounts().llGiven;
    harnixtest::WatchFor(300);  // a look for pictures that must not come
    EXPECT_EQ(page.GetPreview()->GetPaintCounts().llGiven, again);
    EXPECT_EQ(Middle(), blue);
    EXPECT_TRUE(driver.Messages().empty());
}

} // namespace

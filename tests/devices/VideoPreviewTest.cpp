// The picture window with real mouse drags: zones snapped to the detector's
// cells, a drag from right to left, edit mode 0 and a missing edit flag
// changing nothing, a sixth mask refused with text 593, the banded counts,
// and pictures drawn from both row orders.

#include "VideoPreviewWnd.h"

#include "DisplayDriver.h"
#include "SettingUtility.h"
#include "TempRoot.h"

#include "HarnixTestSupport.h"
#include "MotionDetector.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using harnixtest::CModalDriver;

// The fixture puts a real preview inside a host window and connects it to a motion detector
// configured for 352 x 288 pictures, so a drag passes through Qt's mouse events, the snapping and
// the zone list. The member order matters: members are destroyed in reverse, so the preview goes
// before the window that was given as its parent, and Qt must not find a member among the children
// it deletes.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        // The zone base has the same 360 x 288 size as the preview created below.
        m_settings.nMdBase[0] = 360;
        m_settings.nMdBase[1] = 288;
        m_window.resize(400, 320);
        ASSERT_TRUE(m_preview.Create({10, 10, 10 + 360, 10 + 288}, &m_window, 1242, 16, 0, 0, 0, 0, nullptr, 0,
                                     win::RGB(255, 0, 0), win::RGB(0, 255, 0), win::RGB(0, 255, 0)));
        // The detector is given the address of m_area, so the rectangle is filled in before the
        // detector is built. A one-pixel border on each side takes 360 x 288 down to 358 x 286.
        m_area = m_preview.ClientRect();  // 358 x 286
        m_detector = std::make_unique<CMotionDetector>(win::TRUE, &m_settings, &m_area);
        m_detector->Configure(2, 352, 288, nullptr);
        m_preview.SetMotionDetector(m_detector.get());
        m_preview.show();
        m_window.show();
        // Each test starts with an empty zone list and with the whole-picture flag off.
        m_preview.SetZones(win::FALSE, 0, nullptr, win::TRUE);
    }
    void TearDown() override { Vinchar_UnloadSkin(); }

    // A drag in client coordinates (the window's border is one pixel).
    void Drag(QPoint from, QPoint to)
    {
        // Widget coordinates include the border, so client point (100, 90) is pressed at (101,
        // 91).
        QTest::mousePress(&m_preview, Qt::LeftButton, Qt::NoModifier, from + QPoint(1, 1));
        QTest::mouseMove(&m_preview, to + QPoint(1, 1));
        QTest::mouseRelease(&m_preview, Qt::LeftButton, Qt::NoModifier, to + QPoint(1, 1));
    }

    tagCAMERASETUP m_settings{};
    QWidget m_window;
    CVideoPreviewWnd m_preview;
    win::RECT m_area{};
    std::unique_ptr<CMotionDetector> m_detector;
};

} // namespace

TEST_F(PreviewTest, DragsSnapToCellsInEitherDirection)
{
    m_preview.SetEditMode(CVideoPreviewWnd::EDIT_ZONES);
    m_preview.EnableEditing();
    Drag({100, 90}, {20, 30});  // right to left, bottom to top
    ASSERT_EQ(m_preview.CountZoneRects(), 1);
    win::RECT zone{};
    ASSERT_EQ(m_preview.GetZones(1, &zone), 1);
    // The names tell which cell corner was asked for, not where it ends up. The press at (100, 90)
    // is the lower right end of this drag, so its cell's top-left corner becomes the zone's right
    // and bottom, and the release supplies left and top.
    int topLeft[2] = {-1, -1};
    int bottomRight[2] = {-1, -1};
    m_detector->SnapPoint(100, 90, topLeft, win::TRUE);
    m_detector->SnapPoint(20, 30, bottomRight, win::FALSE);
    EXPECT_LT(zone.left, zone.right) << "a rectangle whatever the direction";
    EXPECT_LT(zone.top, zone.bottom);
    EXPECT_EQ(zone.right, topLeft[0]) << "the press snapped to its cell's top-left";
    EXPECT_EQ(zone.bottom, topLeft[1]);
    EXPECT_EQ(zone.left, bottomRight[0]) << "the release to its cell's bottom-right";
    EXPECT_EQ(zone.top, bottomRight[1]);

    // A second drag overlapping at a corner: three banded rectangles.
    Drag({60, 60}, {150, 150});
    // Before snapping, the first zone covers x 20 to 100 and y 30 to 90, the second 60 to 150 both
    // ways. Cut into horizontal bands, their union is x 20 to 100 above y 60, x 20 to 150 down to
    // y 90, and x 60 to 150 below that.
    EXPECT_EQ(m_preview.CountZoneRects(), 3);
    win::RECT zones[3];
    EXPECT_EQ(m_preview.GetZones(2, zones), -1) << "more than the room";
    EXPECT_EQ(m_preview.GetZones(3, zones), 3);

    // A release outside the client area drops the drag.
    Drag({200, 200}, {500, 500});
    // The client area is 358 x 286, so (500, 500) lies outside it, and the zones from the two
    // earlier drags stay as they were.
    EXPECT_EQ(m_preview.CountZoneRects(), 3);
}

TEST_F(PreviewTest, NoEditingChangesNothing)
{
    // Mode and edit flag are tested apart: first the flag is set with mode 0, then the zone mode
    // is set with the flag cleared. Either one alone must leave the list empty.
    m_preview.SetEditMode(0);
    m_preview.EnableEditing();
    Drag({10, 10}, {100, 100});
    EXPECT_EQ(m_preview.CountZoneRects(), 0);
    m_preview.SetEditMode(CVideoPreviewWnd::EDIT_ZONES);
    m_preview.EndEditing();
    Drag({10, 10}, {100, 100});
    EXPECT_EQ(m_preview.CountZoneRects(), 0) << "without the edit flag no drag starts";
}

TEST_F(PreviewTest, ASixthMaskIsRefusedWith593)
{
    m_preview.SetEditMode(CVideoPreviewWnd::EDIT_MASKS);
    m_preview.EnableEditing();
    // The masks start 60 pixels apart and are 30 wide: 10 to 40, 70 to 100, and so on up to 250 to
    // 280. The gaps keep them five separate rectangles.
    for (int i = 0; i < 5; ++i)
        Drag({10 + i * 60, 10}, {40 + i * 60, 40});
    int count = 0;
    win::RECT list[CVideoPreviewWnd::kMaskList] = {};
    win::RECT rects[30];
    EXPECT_EQ(m_preview.GetMasks(30, rects, &count, list), 5);
    EXPECT_EQ(count, 5);
    // The driver has to exist before the sixth drag, because the refusal raises a message that it
    // must collect.
    CModalDriver driver;
    Drag({10, 100}, {40, 130});
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));
    EXPECT_EQ(driver.MessageTexts().front(), Vinchar_GetText(593, 1));
    EXPECT_EQ(m_preview.GetMasks(30, rects, &count, list), 5) << "the sixth was not drawn";
}

TEST_F(PreviewTest, WholePictureLeavesNoZones)
{
    const win::RECT zone{0, 0, 100, 100};
    // The whole-picture flag wins over the rectangle passed with it, so the count is 0 although
    // one zone was given.
    m_preview.SetZones(win::TRUE, 1, &zone, win::FALSE);
    EXPECT_EQ(m_preview.CountZoneRects(), 0);
    // The last argument asks for exact coordinates. Without snapping the right edge comes back as
    // 100, not as a cell border.
    m_preview.SetZones(win::FALSE, 1, &zone, win::TRUE);
    win::RECT out{};
    ASSERT_EQ(m_preview.GetZones(1, &out), 1);
    EXPECT_EQ(out.right, 100) << "exact keeps the rectangle";
}

TEST_F(PreviewTest, PicturesInBothRowOrders)
{
    // A 4 x 2 picture: the first row in memory red, the second blue.
    const int w = 4;
    // A row is 4 x 3 = 12 bytes, already a multiple of four, so the rows need no padding and the
    // picture takes 24 bytes.
    std::vector<win::BYTE> picture(static_cast<std::size_t>(w) * 2 * 3);
    for (int x = 0; x < w; ++x) {
        picture[static_cast<std::size_t>(x) * 3 + 2] = 255;           // row 0: red (BGR)
        picture[static_cast<std::size_t>(w + x) * 3 + 0] = 255;       // row 1: blue
    }
    m_preview.SetPicture(w, -2, picture.data(), static_cast<int>(picture.size()), 0);  // top-down
    // The paint event has to be delivered before the window is grabbed.
    QApplication::processEvents();
    QImage shown = m_preview.grab().toImage();
    // The two rows are stretched over the client height, about 143 lines each, so y = 20 falls
    // well inside the upper one.
    EXPECT_EQ(QColor(shown.pixel(100, 20)), QColor(255, 0, 0)) << "top-down: the first row on top";
    // The same bytes are passed again and just the sign of the height changes, so the colour at
    // the top must turn from red to blue.
    m_preview.SetPicture(w, 2, picture.data(), static_cast<int>(picture.size()), 0);  // bottom-up
    QApplication::processEvents();
    shown = m_preview.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(100, 20)), QColor(0, 0, 255)) << "bottom-up: the first row at the bottom";
    EXPECT_EQ(m_preview.GetPaintMode(), CVideoPreviewWnd::MODE_PICTURE);

    // The height and width call for 24 bytes but the stated size is 5, so the size argument alone
    // marks this picture as too short.
    m_preview.SetPicture(w, 2, picture.data(), 5, 0);  // claims fewer bytes than it needs
    m_preview.FillColour(win::RGB(0, 0, 255));
    QApplication::processEvents();
    EXPECT_EQ(QColor(m_preview.grab().toImage().pixel(100, 100)), QColor(0, 0, 255));
}

TEST(PreviewCreate, DrawKindsOfTheDisplayLibraryFail)
{
    SetModulePathForTesting((testsupport::Root() + "/harnix").c_str());  // a folder without the library
    CVideoPreviewWnd preview;
    // The fifth argument selects the draw kind. The fixture's kind 0 is created without a library
    // folder, while kind 1 must fail here; the null parent is not the cause, since a kind 1 window
    // with no parent is created further down.
    EXPECT_FALSE(preview.Create({0, 0, 100, 100}, nullptr, 1242, 16, 1, 0, 0, 0, nullptr, 0, 0, 0, 0));
    EXPECT_FALSE(preview.IsCreated());
    EXPECT_FALSE(preview.isVisible());
    SetModulePathForTesting(nullptr);
}

namespace {

// A program folder holding one build of the display library, or none.
class CDisplayFolder {
public:
    // An empty name copies nothing but also removes nothing, so a library left in the folder by an
    // earlier object would still be found.
    explicit CDisplayFolder(const std::string& library)
    {
        const std::string bin = testsupport::Root() + "/bin";
        std::filesystem::create_directories(bin);
        if (!library.empty())
            std::filesystem::copy_file(library, bin + "/libTessik.so", std::filesystem::copy_options::overwrite_existing);
        // The path names a program file inside the folder; that file is not created here.
        SetModulePathForTesting((bin + "/harnix").c_str());
    }
    // Just the path is reset; the folder and its library stay on disk. A preview declared after
    // this object is destroyed first, while the path is still set.
    ~CDisplayFolder() { SetModulePathForTesting(nullptr); }
};

} // namespace

TEST(DisplayDriver, OpenRecordBytes)
{
    const DISPLAYOPENBYTES bytes = DisplayOpenBytes(0x1234, 16, 1, 0);
    const std::uint32_t golden[16] = {0, 3, 0x1234, 0, 1, 0x100010, 704, 480, 0, 16, 0xFF0000, 1, 6, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), golden, 64), 0);
    // Byte 36 is the low byte of word 9, which holds 16 in the first record. With 32 as the second
    // argument and 1 as the last it becomes 33. Byte 48 starts word 12, which drops from 6 to 0
    // with these arguments.
    EXPECT_EQ(DisplayOpenBytes(1, 32, 0, 1)[36], 33);
    EXPECT_EQ(DisplayOpenBytes(1, 32, 0, 1)[48], 0);
}

TEST(DisplayDriver, DrawKindsThroughTheLibrary)
{
    {
        // Each block has its own folder object and preview, so one draw kind is finished before
        // the next starts.
        CDisplayFolder folder(OSTREL_BIN_DIR "/libTessik.so");
        QWidget window;
        window.resize(200, 200);
        CVideoPreviewWnd preview;
        ASSERT_TRUE(preview.Create({0, 0, 102, 102}, &window, 1242, 16, 2, 0, 0, 0, nullptr, 0, 0, 0, 0));
        preview.show();
        window.show();
        std::vector<win::BYTE> picture(4 * 2 * 3, 0);
        for (int x = 0; x < 4; ++x) {
            picture[static_cast<std::size_t>(x) * 3 + 2] = 255;      // row 0 red, rows top-down
            picture[static_cast<std::size_t>(4 + x) * 3 + 0] = 255;  // row 1 blue
        }
        preview.SetPicture(4, -2, picture.data(), static_cast<int>(picture.size()), 2);
        QApplication::processEvents();
        const QImage shown = preview.grab().toImage();
        // The client area is 100 lines high and each picture row fills about 50, so y = 10 samples
        // the first row and y = 90 the second.
        EXPECT_EQ(QColor(shown.pixel(50, 10)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(shown.pixel(50, 90)), QColor(0, 0, 255));
    }
    {
        CDisplayFolder folder(OSTREL_BIN_DIR "/libTessik.so");
        CVideoPreviewWnd preview;
        ASSERT_TRUE(preview.Create({0, 0, 102, 102}, nullptr, 1242, 16, 1, 0, 0, 0, nullptr, 0, 0, 0, 0));
        // Packed 4:2:2 takes two bytes a pixel, so 4 x 2 pixels need 16 bytes.
        std::vector<win::BYTE> grey(4 * 2 * 2);
        for (std::size_t i = 0; i < grey.size(); i += 2) {
            grey[i] = 128;      // U or V: no colour
            grey[i + 1] = 126;  // Y
        }
        preview.SetPicture(4, 2, grey.data(), static_cast<int>(grey.size()), 1);
        QApplication::processEvents();
        const QColor c(preview.grab().toImage().pixel(50, 50));
        EXPECT_EQ(c.red(), c.blue()) << "packed 4:2:2 grey stays grey";
        // The limit holds for either usual luma range: 126 stays 126 at full range and becomes
        // about 128 at video range.
        EXPECT_GT(c.red(), 100);
    }
    for (const std::string& library : {std::string(), std::string(OSTREL_BIN_DIR "/../lib-variants/tessik-nodeflate/libTessik.so")}) {
        // The blocks above left a working library in this folder. Without the removal the first
        // case, which copies nothing, would find it and Create could succeed.
        std::filesystem::remove_all(testsupport::Root() + "/bin");
        CDisplayFolder folder(library);
        CVideoPreviewWnd preview;
        EXPECT_FALSE(preview.Create({0, 0, 102, 102}, nullptr, 1242, 16, 2, 0, 0, 0, nullptr, 0, 0, 0, 0))
            << "without a usable display library: " << library;
        EXPECT_FALSE(preview.IsCreated());
    }
}

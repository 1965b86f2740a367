// The calendar control in an in-process host: created by ProgID through the
// registry and its shared object, activated over the plain container, and
// clicked for real.

#include "AxContainer.h"
#include "CalendarModel.h"
#include "ControlsSupport.h"
#include "FontDisp.h"
#include "LayoutCheck.h"
#include "PropertyBag.h"
#include "TempRoot.h"
#include "ZandrikIds.h"
#include "ZandrikTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

using namespace win;
using namespace controlstest;
using namespace zandrik;

namespace {

// mkpath creates missing parent folders and also succeeds when the folder is already there, so
// tests can call this in any order.
std::string ScreenshotPath(const char* name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR) + QStringLiteral("/../screenshots");
    QDir().mkpath(folder);
    return (folder + "/" + name).toStdString();
}

// SetUp registers the controls but leaves Open to the test, because one test has to register a
// copied control between the two. Tests then drive the control with command lines or real mouse
// events, and judge it by m_lines, by properties read back or by the pixels of a grab.
class CalendarHostTest : public ::testing::Test {
protected:
    // A fatal failure inside RegisterControls makes the framework skip the test body, but TearDown
    // still runs.
    void SetUp() override { RegisterControls(); }

    // Creates container and control, loading the bag file when one is named, and waits for the
    // window to be exposed so that clicks and grabs meet a real one. An ASSERT that fails here
    // leaves this function, not the calling test. On normal return m_lines is empty, so lines
    // written during creation do not mix with those a test compares.
    void Open(const std::string& bag = {})
    {
        m_container = std::make_unique<axhost::CAxContainer>();
        // The hook captures the fixture and writes to m_lines. TearDown resets the container while
        // m_lines still lives; plain member destruction would take m_lines first, since it is
        // declared after m_container.
        m_container->output = [this](const std::string& line) { m_lines.push_back(line); };
        m_container->show();
        std::string error;
        ASSERT_TRUE(m_container->Create(kProgId, bag, &error)) << error;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_container.get()));
        QApplication::processEvents();
        m_lines.clear();
    }
    void TearDown() override
    {
        // Null when the test stopped before Open.
        if (m_container)
            m_container->Destroy();
        m_container.reset();
    }
    IDispatch* Control() { return m_container->Control(); }
    QWidget* Window() { return m_container->ControlWindow(); }

    // Converts in place, so the short BackStyle and a 32-bit colour both come back as a LONG. A
    // VT_I4 owns no memory, so v needs no clearing. Callers that compare colours as unsigned cast
    // the result to DWORD.
    LONG GetI4(DISPID id)
    {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(DispGet(Control(), id, &v), S_OK);
        EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
        return v.lVal;
    }

    // The layout the control draws with, from its own font and sizes.
    tagCALLAYOUT Layout()
    {
        VARIANT font;
        VariantInit(&font);
        EXPECT_EQ(DispGet(Control(), DISPID_Font, &font), S_OK);
        // The description has to be filled before VariantClear, which gives back the reference to
        // the font object.
        tagFONTDESCLITE desc;
        EXPECT_TRUE(ReadFontDisp(font.pdispVal, &desc));
        VariantClear(&font);
        // Both closures hold their own copy of the metrics, so they stay valid after this lambda
        // has returned. The length is passed to fromUtf8 because a string_view need not end in a
        // null.
        auto measure = [](const QFont& f) {
            QFontMetrics fm(f);
            return tagTEXTMEASURE{[fm](std::string_view s) { return fm.horizontalAdvance(QString::fromUtf8(s.data(), int(s.size()))); },
                                  [fm](std::string_view) { return fm.height(); }};
        };
        // Month and day text share the face of the Font property but take their size from their
        // own properties and their weight from here. cySize counts ten-thousandths of a point, so
        // a size of 12 becomes 120000.
        tagFONTDESCLITE month = desc, day = desc;
        month.cySize = GetI4(DISPID_MonthFontSize) * 10000LL;
        month.sWeight = 700;
        day.cySize = GetI4(DISPID_DayFontSize) * 10000LL;
        day.sWeight = 400;
        return ComputeLayout(Window()->width(), Window()->height(), measure(QFontOf(month)), measure(QFontOf(day)));
    }

    // The year and month must be those the control is showing, since the grid is computed here and
    // not asked of the control. For February 2004 and day 20 the loop stops at cell 19 and clicks
    // its middle.
    void ClickCellOfDay(int year, int month, int day, Qt::MouseButton button = Qt::LeftButton)
    {
        const tagCALGRID g = ComputeGrid(year, month);
        const tagCALLAYOUT L = Layout();
        for (int i = 0; i < 42; ++i) {
            // The number alone is not enough: the grid of February 2004 holds a 10 in cell 9 and
            // again in cell 38, where it is 10 March.
            if (g.month[i] == CellMonth::Shown && g.nDay[i] == day) {
                const RECT& c = L.cells[i];
                QTest::mouseClick(Window(), button, Qt::NoModifier, QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2));
                return;
            }
        }
        FAIL() << "no cell for day " << day;
    }

    // True as soon as one pixel is clearly red, so thin or smoothed digits count. The right and
    // bottom edges are exclusive, and the image must start at the control's own corner because the
    // rectangle is in layout coordinates.
    bool RedIn(const QImage& face, const RECT& r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const QColor c = face.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    }

    std::unique_ptr<axhost::CAxContainer> m_container;
    std::vector<std::string> m_lines;
};

} // namespace

TEST_F(CalendarHostTest, ADayClickRaisesClickAndSetsTheDay)
{
    Open();
    ASSERT_TRUE(m_container->RunLine("put DateValue2 \"20040215\""));
    // The put reports a change of its own, which must not be counted with the click's.
    m_lines.clear();
    ClickCellOfDay(2004, 2, 20);
    // The order matters: the change is announced before the event is raised, so an event handler
    // already finds the new day.
    EXPECT_EQ(m_lines, (std::vector<std::string>{"changed DateValue", "event Click()"}));
    EXPECT_EQ(GetI4(DISPID_DD), 20);
    EXPECT_EQ(GetI4(DISPID_MM), 2);
    // The day index starts at 0, so 19 marks day 20. From here on the test only prepares and saves
    // a picture.
    m_container->RunLine("call SetExistDay 19 1");
    m_container->RunLine("call Redraw");
    QApplication::processEvents();
    m_container->grab().save(QString::fromStdString(ScreenshotPath("zandrik-data-days-framed.png")));
}

TEST_F(CalendarHostTest, TheArrowsMoveTheMonthAcrossTheYear)
{
    Open();
    // January is chosen so that a single step back has to change the year as well.
    ASSERT_TRUE(m_container->RunLine("put DateValue2 \"20040115\""));
    m_lines.clear();
    const tagCALLAYOUT L = Layout();
    // The average of the three corners lies inside the triangle. With corners (164,16), (182,10)
    // and (182,22) it gives (176,16).
    auto centre = [](const POINT* t) { return QPoint((t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3); };
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, centre(L.leftArrow));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"changed DateValue", "event MonthClick(2003, 12)"}));
    EXPECT_EQ(GetI4(DISPID_YY), 2003);
    EXPECT_EQ(GetI4(DISPID_MM), 12);
    m_lines.clear();
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, centre(L.rightArrow));
    // The same layout serves for the later clicks, because it depends on window size and fonts and
    // not on the month shown.
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, centre(L.rightArrow));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"changed DateValue", "event MonthClick(2004, 1)", "changed DateValue",
                                                 "event MonthClick(2004, 2)"}));
    QApplication::processEvents();
    m_container->grab().save(QString::fromStdString(ScreenshotPath("zandrik-after-month-arrow.png")));
}

TEST_F(CalendarHostTest, TheRightButtonDoesNothing)
{
    Open();
    ASSERT_TRUE(m_container->RunLine("put DateValue2 \"20040215\""));
    m_lines.clear();
    ClickCellOfDay(2004, 2, 20, Qt::RightButton);
    // Neither a change nor an event is reported. A right click goes to the property pages instead,
    // which RightClickOrDoubleClickOpensThePropertyPages checks.
    EXPECT_TRUE(m_lines.empty());
    EXPECT_EQ(GetI4(DISPID_DD), 15);
}

TEST_F(CalendarHostTest, ADataDayIsDrawnRedAndAPlainDayIsNot)
{
    Open();
    ASSERT_TRUE(m_container->RunLine("put DateValue2 \"20040215\""));
    ASSERT_TRUE(m_container->RunLine("call SetExistDay 9 1"));
    ASSERT_TRUE(m_container->RunLine("call Redraw"));
    QApplication::processEvents();
    // The control's window is grabbed, not the container, so image and layout coordinates agree.
    const QImage face = Window()->grab().toImage();
    const tagCALLAYOUT L = Layout();
    const tagCALGRID g = ComputeGrid(2004, 2);
    // Day 10 is cell 9 (the month starts on a Sunday), day 11 cell 10.
    ASSERT_EQ(g.nDay[9], 10);
    EXPECT_TRUE(RedIn(face, L.cells[9]));
    EXPECT_FALSE(RedIn(face, L.cells[10]));
    // Clicked, it stays red.
    ClickCellOfDay(2004, 2, 10);
    // Lets a repaint still in the queue happen before the second grab.
    QApplication::processEvents();
    EXPECT_TRUE(RedIn(Window()->grab().toImage(), L.cells[9]));
}

TEST_F(CalendarHostTest, SeeThroughShowsTheContainersBackground)
{
    Open();
    EXPECT_EQ(GetI4(DISPID_BackStyle), 1);  // no calendar.bmp beside the built control
    QApplication::processEvents();
    const QImage all = m_container->grab().toImage();
    const QRect r = axhost::CAxContainer::kControlRect;
    // Points of the face that no text or arrow covers.
    for (QPoint p : {QPoint(2, r.height() - 2), QPoint(r.width() - 3, r.height() - 3), QPoint(3, 3)}) {
        // BackgroundAt works in container coordinates, and so does the grab of the whole
        // container, so the point is moved by the control's corner.
        const QPoint at = r.topLeft() + p;
        // The mask drops the alpha byte and leaves red, green and blue to compare.
        EXPECT_EQ(all.pixel(at) & 0xFFFFFF, axhost::CAxContainer::BackgroundAt(at.x(), at.y()) & 0xFFFFFF)
            << p.x() << "," << p.y();
    }
    all.save(QString::fromStdString(ScreenshotPath("zandrik-see-through.png")));
}

TEST_F(CalendarHostTest, TheContainerIsOnePlainNeutralColour)
{
    Open();
    QApplication::processEvents();
    const QImage all = m_container->grab().toImage();
    // This one pixel is the reference for the greyness checks and for the comparison of the other
    // points.
    const QRgb under = all.pixel(2, 2);
    // Grey: no channel far from the others, and dark enough that the
    // calendar's light day numbers stand out.
    EXPECT_LE(std::abs(qRed(under) - qBlue(under)), 8);
    // Both checks measure against blue, so red and green can be up to 16 apart.
    EXPECT_LE(std::abs(qGreen(under) - qBlue(under)), 8);
    EXPECT_LT(qGray(under), 96);
    const QRect r = axhost::CAxContainer::kControlRect;
    // The last two points lie inside the control. They match because the control is see-through
    // here and lets the container's colour show.
    for (QPoint at : {QPoint(9, 9), QPoint(all.width() - 3, all.height() - 3), QPoint(r.right() + 5, 40),
                      r.topLeft() + QPoint(3, 3), r.topLeft() + QPoint(r.width() - 3, r.height() - 3)})
        EXPECT_EQ(all.pixel(at), under) << at.x() << "," << at.y();
}

TEST_F(CalendarHostTest, RightClickOrDoubleClickOpensThePropertyPages)
{
    Open();
    ASSERT_EQ(m_container->InPlace()->GetPropertyFrame(), nullptr);
    QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // Waiting with the event loop running allows the frame to open from a queued event, and stops
    // with a failure after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_container->InPlace()->GetPropertyFrame() != nullptr; }, 5000));
    QWidget* frame = m_container->InPlace()->GetPropertyFrame();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("OstrelCalc Properties"));
    frame->close();
    // Once this holds, the old frame pointer must not be used, which is why it is fetched again
    // after the double click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_container->InPlace()->GetPropertyFrame() == nullptr; }, 5000));

    QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_container->InPlace()->GetPropertyFrame() != nullptr; }, 5000));
    // The control has nothing to set, and its frame says so rather than
    // opening empty.
    frame = m_container->InPlace()->GetPropertyFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* said = frame->findChild<QLabel*>(QStringLiteral("NoSettings"));
    ASSERT_NE(said, nullptr) << "the property frame opens empty";
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->text(), QStringLiteral("OstrelCalc has no settings."));
    testsupport::SaveShot(*frame, QStringLiteral("calendar-properties.png"));
    // A plain left click opens nothing.
    m_container->InPlace()->GetPropertyFrame()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_container->InPlace()->GetPropertyFrame() == nullptr; }, 5000));
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Here there is no condition to wait for. The second round delivers what the first may have
    // queued, so a frame opened late would still be noticed.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(m_container->InPlace()->GetPropertyFrame(), nullptr);
}

TEST_F(CalendarHostTest, OpaqueWithThePictureBesideACopiedControl)
{
    // A copy of the control with a picture beside it, registered from there.
    const std::string folder = testsupport::Root() + "/ocx";
    QDir().mkpath(QString::fromStdString(folder));
    // QFile::copy refuses to overwrite, so the target must not exist yet.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ZandrikPath()), QString::fromStdString(folder + "/libzandrik.so")));
    QImage picture(240, 200, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // Stripes one pixel high in rows 0, 20, up to 180 reveal scaling or a vertical shift: row 180
    // must be striped, while row 197 must have the plain colour.
    for (int y = 0; y < 200; y += 20)
        for (int x = 0; x < 240; ++x)
            picture.setPixelColor(x, y, QColor(200, 40, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/calendar.bmp"), "BMP"));
    // SetUp has already registered the built control, so this has to follow it and precede Open
    // for the copy to be the one created. The next test's SetUp registers the built one again.
    ASSERT_EQ(CallRegistrationExport(folder + "/libzandrik.so", "DllRegisterServer"), S_OK);
    Open();
    // With no bag given, the picture beside the library makes the control start opaque; without
    // one it starts at 1.
    EXPECT_EQ(GetI4(DISPID_BackStyle), 0);
    QApplication::processEvents();
    const QImage face = Window()->grab().toImage();
    EXPECT_EQ(face.pixelColor(2, 199 - 2), QColor(10, 200, 30));
    EXPECT_EQ(face.pixelColor(5, 180), QColor(200, 40, 200));
    m_container->grab().save(QString::fromStdString(ScreenshotPath("zandrik-opaque-picture.png")));
}

TEST_F(CalendarHostTest, SelectedColorOfANewControlAndOfABagWithoutIt)
{
    Open();
    EXPECT_EQ(static_cast<DWORD>(GetI4(DISPID_SelectedColor)), 0xFF0000u);
    m_container->Destroy();
    // The date counts days from 30 December 1899: 37987 is 1 January 2004, and 45 days more give
    // 15 February. SelectedColor is left out on purpose.
    testsupport::WriteFile("bag.txt", "# property bag 1\nDateColor=i4:255\nBackStyle=i4:70000\nDateValue=date:38032\n");
    Open(testsupport::Root() + "/bag.txt");
    // A missing entry does not fall back to the colour of a new control, 0xFF0000; loading has a
    // default of its own.
    EXPECT_EQ(static_cast<DWORD>(GetI4(DISPID_SelectedColor)), 0xFFFFFFu);
    EXPECT_EQ(GetI4(DISPID_DateColor), 255);
    EXPECT_EQ(GetI4(DISPID_BackStyle), 1);  // out of range for a short: the default
    EXPECT_EQ(GetI4(DISPID_YY), 2004);
    EXPECT_EQ(GetI4(DISPID_MM), 2);
    EXPECT_EQ(GetI4(DISPID_DD), 15);
}

TEST_F(CalendarHostTest, TheBagRoundTripKeepsEveryPersistedProperty)
{
    Open();
    // BackStyle is set to 0 because a control without a picture starts at 1, so a 0 read later
    // must come from the file. ParentWnd and the data day are set to show that they are not saved.
    for (const char* line : {"put DateValue2 \"20050317\"", "put DateColor 0x123456", "put YearColor 0x654321",
                             "put ArrowColor 0x0000FF", "put SelectedColor 0x00FF00", "put BackStyle i2:0",
                             "put BackColor 0x202020", "put MonthFontSize i2:12", "put DayFontSize i2:9",
                             "putref Font \"Courier New\" 11 bold", "put ParentWnd 77", "call SetExistDay 3 1"})
        ASSERT_TRUE(m_container->RunLine(line)) << line;
    const std::string bag = testsupport::Root() + "/saved.txt";
    ASSERT_TRUE(m_container->RunLine("save \"" + bag + "\""));
    const std::string text = testsupport::ReadFile("saved.txt");
    EXPECT_EQ(text.find("ParentWnd"), std::string::npos);
    EXPECT_EQ(text.find("ExistDay"), std::string::npos);
    m_container->Destroy();
    Open(bag);
    EXPECT_EQ(GetI4(DISPID_DateColor), 0x123456);
    EXPECT_EQ(GetI4(DISPID_YearColor), 0x654321);
    EXPECT_EQ(GetI4(DISPID_ArrowColor), 0x0000FF);
    EXPECT_EQ(GetI4(DISPID_SelectedColor), 0x00FF00);
    EXPECT_EQ(GetI4(DISPID_BackStyle), 0);
    EXPECT_EQ(GetI4(DISPID_BackColor), 0x202020);
    EXPECT_EQ(GetI4(DISPID_MonthFontSize), 12);
    EXPECT_EQ(GetI4(DISPID_DayFontSize), 9);
    // The new container's window has taken the place of the 77 put before saving.
    EXPECT_EQ(GetI4(DISPID_ParentWnd), static_cast<LONG>(m_container->winId()));
    ASSERT_TRUE(m_container->RunLine("get DateValue2"));
    ASSERT_TRUE(m_container->RunLine("call GetExistDay 3"));
    // GetI4 reads the control directly and writes no line, so just these two commands appear after
    // Open's clearing.
    EXPECT_EQ(m_lines, (std::vector<std::string>{"get DateValue2 = \"20050317\"", "call GetExistDay = 0"}));
    VARIANT font;
    VariantInit(&font);
    ASSERT_EQ(DispGet(Control(), DISPID_Font, &font), S_OK);
    tagFONTDESCLITE desc;
    ASSERT_TRUE(ReadFontDisp(font.pdispVal, &desc));
    VariantClear(&font);
    EXPECT_EQ(desc.strName, "Courier New");
}

TEST_F(CalendarHostTest, TheFrameOnTheFaceIsTwoPixelsWiderAfterAClick)
{
    Open();
    ASSERT_TRUE(m_container->RunLine("put DateValue2 \"20040215\""));
    ASSERT_TRUE(m_container->RunLine("call Redraw"));
    QApplication::processEvents();
    const tagCALLAYOUT L = Layout();
    const QColor dark(64, 64, 64), light(255, 255, 255);
    // Scans the middle row of the cell and returns -1 when no pixel has exactly the dark colour.
    auto darkColumn = [&](const QImage& face, const RECT& cell) {
        // The rightmost dark column of the frame, scanning from the cell's right edge.
        const int y = (cell.top + cell.bottom) / 2;
        for (int x = cell.right - 1; x >= cell.left; --x)
            if (face.pixelColor(x, y) == dark)
                return x;
        return -1;
    };
    // Day 15 of February 2004 is cell 14, day 20 cell 19.
    QImage face = Window()->grab().toImage();
    // The frame ends 10 pixels short of the cell's right edge and that edge is exclusive, so its
    // last column is at right - 11. After a click it ends 8 short, which gives right - 9.
    EXPECT_EQ(darkColumn(face, L.cells[14]), L.cells[14].right - 11);
    EXPECT_EQ(face.pixelColor(L.cells[14].left, L.cells[14].top), light);
    ClickCellOfDay(2004, 2, 20);
    QApplication::processEvents();
    face = Window()->grab().toImage();
    EXPECT_EQ(darkColumn(face, L.cells[19]), L.cells[19].right - 9);
    EXPECT_EQ(darkColumn(face, L.cells[14]), -1);  // the repaint before the click drew no frame
}

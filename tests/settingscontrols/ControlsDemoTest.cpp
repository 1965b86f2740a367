// A demonstration page holding every later control, made from the default
// skin's control kinds inside the page shell, saved as
// screenshots/controls-demo.png; and each control's own picture from it.

#include "ControlTestSupport.h"
#include "GradientProgress.h"
#include "MaskEdit.h"
#include "NumSpinEdit.h"
#include "PieChart.h"
#include "SkinCombo.h"
#include "SkinFactory.h"
#include "SkinListCtrl.h"
#include "SkinSlider.h"
#include "TimeTableCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The page shell with its background, title and buttons, as every setup page.
class CDemoPage : public CSkinWindow {
public:
    // The page takes its size from skin item 1101, so the skin must be loaded before a page is
    // constructed; CControlsDemo::SetUp keeps that order. With the default skin this gives the 724
    // x 668 that PageWithEveryControl expects.
    CDemoPage() : CSkinWindow(nullptr, IDD_SETTING_PAGE)
    {
        win::RECT r{};
        Vinchar_GetItemRect(1101, &r, 0);
        resize(r.right - r.left, r.bottom - r.top);
    }
    // Takes ownership of a new control and hands the same pointer back, so a caller can create,
    // store and go on configuring it in one expression. A null pointer is passed through without
    // being stored. The order of the calls is the order of creation, which the destructor
    // reverses.
    template <class T>
    T* Keep(T* control)
    {
        if (control)
            m_controls.emplace_back(control);
        return control;
    }
    // Popping from the back deletes the controls in reverse order of creation, which a vector's
    // own destructor does not promise. A deleted widget takes itself off its Qt parent's child
    // list, so the QWidget destructor that runs afterwards does not delete it a second time.
    ~CDemoPage() override
    {
        // Lists delete their pieces; delete the controls before the page.
        while (!m_controls.empty())
            m_controls.pop_back();
    }

    // These eight pointers are borrowed: m_controls owns the objects. They are null until Build
    // sets them and are valid for as long as the page lives.
    CSkinCombo* combo = nullptr;
    CSkinSlider* slider = nullptr;
    CNumSpinEdit* spin = nullptr;
    CMaskEdit* date = nullptr;
    CPieChart* pie = nullptr;
    CGradientProgress* bar = nullptr;
    CTimeTableCtrl* table = nullptr;
    CSkinListCtrl* list = nullptr;

protected:
    // Draws the same skin item that gave the page its size, from the top left corner, so picture
    // and window match without scaling.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Vinchar_DrawBackground(1101, &painter, 0, 0);
    }

private:
    std::vector<std::unique_ptr<QWidget>> m_controls;
};

// Shared by Build, which gives them to the pie, and the PieChart test, which looks for them in the
// picture. Changing one here changes both sides together.
const win::COLORREF kUsed = win::RGB(0x1F, 0x84, 0xA8);
const win::COLORREF kOther = win::RGB(0xE0, 0x8A, 0x2C);
const win::COLORREF kFree = win::RGB(0xF2, 0xF5, 0xF8);

// Holds the page by pointer so that its lifetime can be fitted inside the skin's: made after the
// skin is loaded, destroyed before it is unloaded.
struct CControlsDemo : CDefaultSkinTest {
    std::unique_ptr<CDemoPage> page;

    // The skin comes first because both the page's constructor and Build read from it. The page is
    // then shown and pending events are run, since the tests ask for visibility and grab pixels
    // from a laid out window.
    void SetUp() override
    {
        CDefaultSkinTest::SetUp();
        page = std::make_unique<CDemoPage>();
        Build(*page);
        ShowAndWait(*page);
        QApplication::processEvents();
    }
    // The page goes before the skin: its controls were given pointers to the skin's bitmaps and
    // part rectangles, and its background is drawn from the skin.
    void TearDown() override
    {
        page.reset();
        CDefaultSkinTest::TearDown();
    }

    // Part numbers start at 1 in the calls here. The result points at a rectangle inside the
    // kind's shared bitmap, not at a picture of its own.
    static const win::RECT* Part(int kind, int n) { return Vinchar_GetCommonImageRect(kind, n); }

    // Fills the page from back to front. Panels and their contents are both created on the page
    // itself, so coordinates are page coordinates throughout, and Qt stacks later siblings above
    // earlier ones: a panel made after its contents would cover them.
    static void Build(CDemoPage& p)
    {
        using namespace skinfactory;
        p.Keep(MakeLabel(&p, 1205, 0, 0, 2))->SetText("Recording and schedules", win::TRUE);
        for (int id : {1201, 1202, 1203, 1204})
            p.Keep(MakeButton(&p, id, 0));
        // Both lambdas below capture these fonts by reference, which holds because they are called
        // while Build is still running.
        const win::LOGFONTA heading = gdi::MakeLogFont("Liberation Sans", 15, win::FW_BOLD);
        const win::LOGFONTA body = gdi::MakeLogFont("Liberation Sans", 14);
        // The caption sits 10, 8 inside the panel. Contents start at least 30 pixels below a
        // panel's top to leave room for it: the Recording panel begins at 66 and its first row at
        // 96.
        auto panel = [&](win::RECT r, const char* caption) {
            auto* w = p.Keep(new CSkinPanel);
            w->Create(&r, &p, 0, WS_CHILD | WS_VISIBLE | WS_BORDER);
            w->SetBackground(Vinchar_GetCommonBitmap(SKINKIND_PANEL), Part(SKINKIND_PANEL, 1));
            w->SetCaption(10, 8, caption);
            w->SetLogFont(&heading, win::TRUE);
        };
        auto label = [&](win::RECT r, const char* text) {
            auto* l = p.Keep(new CSkinLabel);
            l->Create(text, &r, &p, 0, win::FALSE, 1, 1);
            l->SetTextColor(win::RGB(0x1B, 0x24, 0x30), win::FALSE);
            l->SetLogFont(&body, win::TRUE);
        };
        panel({20, 66, 352, 252}, "Recording");
        panel({372, 66, 704, 252}, "Disk D:");
        panel({20, 262, 704, 420}, "Weekly schedule");
        panel({20, 430, 704, 610}, "Cameras");

        // Recording: combo, slider, numeric spin edit, masked date.
        label({36, 96, 130, 120}, "Mode");
        p.combo = p.Keep(new CSkinCombo);
        // The 140 pixel height includes the drop-down list, as for a Windows combo box. The closed
        // box is 24 high, as the Combo test checks, so it does not cover the slider that starts at
        // 132.
        const win::RECT combo{136, 96, 336, 236};
        p.combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, &combo, &p, 3101);
        p.combo->SetBitmaps(Vinchar_GetCommonBitmap(SKINKIND_COMBO), Part(SKINKIND_COMBO, 1), Part(SKINKIND_COMBO, 2),
                            Part(SKINKIND_COMBO, 3));
        p.combo->SetLogFont(&body, win::TRUE);
        for (const char* s : {"Continuous", "On motion", "By schedule", "Off"})
            p.combo->AddString(s);
        // Selecting by index needs the strings to be there already; index 0 is "Continuous".
        p.combo->SetCurSel(0);

        label({36, 132, 130, 157}, "Quality");
        p.slider = p.Keep(new CSkinSlider);
        // The rectangle is 25 high, matching the 25 pixel arrows and thumb that the parts test
        // requires of the skin.
        const win::RECT slider{136, 132, 336, 157};
        p.slider->Create(WS_CHILD | WS_VISIBLE | SS_NOTIFY, &slider, &p, 3010, Vinchar_GetCommonBitmap(SKINKIND_SLIDER),
                         Part(SKINKIND_SLIDER, 1), Part(SKINKIND_SLIDER, 2), Part(SKINKIND_SLIDER, 3),
                         Part(SKINKIND_SLIDER, 4));
        // The range is set before the position, so that 70 is measured against 0 to 100. The spin
        // edit below follows the same order with 30 in 1 to 365.
        p.slider->SetRange(0, 100, win::TRUE);
        p.slider->SetPos(70);

        label({36, 170, 130, 194}, "Keep (days)");
        p.spin = p.Keep(new CNumSpinEdit);
        const win::RECT spin{136, 170, 226, 194};
        p.spin->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, &spin, &p, 3008);
        p.spin->SetSpinBitmaps(Vinchar_GetCommonBitmap(SKINKIND_SPIN), Part(SKINKIND_SPIN, 1), Part(SKINKIND_SPIN, 2),
                               Part(SKINKIND_SPIN, 3), Part(SKINKIND_SPIN, 4));
        p.spin->SetLogFont(&body, win::TRUE);
        p.spin->SetRange(1, 365);
        p.spin->SetValue(30);

        label({36, 208, 130, 232}, "From");
        p.date = p.Keep(new CMaskEdit);
        const win::RECT date{136, 208, 236, 232};
        p.date->Create(&date, &p, 9217);
        // Eight digit places and two fixed dashes. The text set below holds the digits alone, so
        // the mask has to be in place first: "20240506" then reads back as "2024-05-06".
        p.date->SetMask("####-##-##", '_');
        p.date->SetLogFont(&body, win::TRUE);
        p.date->SetText("20240506");

        // Disk: pie chart and gradient bar.
        p.pie = p.Keep(new CPieChart);
        const win::RECT pie{392, 100, 492, 200};
        p.pie->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, &pie, &p, 3007);
        p.pie->AddSegment(0, kUsed);
        p.pie->SetRestColor(kFree);
        p.pie->AddSegment(0, kOther);
        // Added segments are addressed from 1 in the order they were added, so 58 goes to kUsed
        // and 17 to kOther. The remaining 100 - 58 - 17 = 25 percent shows in the rest colour,
        // which agrees with the labels beside the pie.
        p.pie->SetSegment(1, 58);
        p.pie->SetSegment(2, 17);
        label({510, 100, 690, 122}, "Recordings  58 %");
        label({510, 124, 690, 146}, "Other files  17 %");
        label({510, 148, 690, 170}, "Free  25 %  (233 GB)");
        p.bar = p.Keep(new CGradientProgress);
        const win::RECT bar{392, 214, 688, 236};
        p.bar->Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, &bar, &p, 3027);
        p.bar->SetBackgroundColor(win::RGB(0xD3, 0xDA, 0xE1));
        // BarColors returns the list itself, which allows three colours where SetBarColor takes
        // two. They make two segments of 148 pixels across the 296 pixel bar. At 75 percent the
        // fill ends at 222, halfway through the second segment, so the last colour is not reached.
        p.bar->BarColors() = {win::RGB(0x3F, 0xB6, 0xD6), win::RGB(0x1F, 0x84, 0xA8), win::RGB(0xE0, 0x46, 0x4B)};
        p.bar->SetText("%d%%", GPS_PERCENT);
        const win::LOGFONTA bold = gdi::MakeLogFont("Liberation Sans", 14, win::FW_BOLD);
        p.bar->SetLogFont(&bold, win::TRUE);
        p.bar->SetRange(0, 100);
        p.bar->SetPos(75);

        // The week: 7 days by 24 hours.
        p.table = p.Keep(new CTimeTableCtrl);
        const win::RECT table{36, 292, 688, 410};
        p.table->Create(&table, &p, 5079, 40, 20, Vinchar_GetCommonBitmap(SKINKIND_TIMETABLE),
                        Part(SKINKIND_TIMETABLE, 1), Part(SKINKIND_TIMETABLE, 2), win::RGB(255, 255, 255), 7, 24);
        p.table->SetHeaders(Vinchar_GetText(487, 1), Vinchar_GetText(488, 1));
        const win::LOGFONTA small = gdi::MakeLogFont("Liberation Sans", 11);
        p.table->SetLogFont(&small, win::TRUE);
        // Days and hours count from 0 and the upper hour is excluded, so this colours 5 x 10 = 50
        // cells, hours 8 to 17 of days 1 to 5. The next loop colours all 24 hours of day 6, and
        // day 0 stays as it was created.
        for (int day = 1; day <= 5; ++day)
            for (int hour = 8; hour < 18; ++hour)
                p.table->SetCellColor(day, hour, win::RGB(0, 255, 0));
        for (int hour = 0; hour < 24; ++hour)
            p.table->SetCellColor(6, hour, win::RGB(0xF0, 0xC0, 0x40));
        p.table->Redraw();

        // Cameras.
        p.list = p.Keep(new CSkinListCtrl);
        win::RECT list{36, 460, 688, 600};
        const int k = SKINKIND_LIST;
        // Parts 1 to 3 belong to the vertical bar and 5 to 7 to the horizontal one, 9 is the
        // header face, 10 the divider and 11 the corner. The order of the arguments must follow
        // this numbering; the parts test checks the sizes.
        p.list->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT | LVS_SHOWSELALWAYS,
                       &list, &p, 3201, Vinchar_GetCommonBitmap(k), Part(k, 1), Part(k, 2), Part(k, 3), Part(k, 4),
                       Part(k, 5), Part(k, 6), Part(k, 7), Part(k, 8), Part(k, 9), Part(k, 10), Part(k, 11));
        const win::LOGFONTA rows = gdi::MakeLogFont("Liberation Sans", 13);
        p.list->SetLogFont(&rows, win::TRUE);
        p.list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // The five widths add up to 650 in a list 652 wide. Once a 15 pixel vertical bar is taken
        // off, 637 are left, too few for the columns. PageWithEveryControl expects the corner
        // between the two bars to be visible, so narrower columns could break it.
        p.list->InsertColumn(0, "Camera", LVCFMT_LEFT, 170);
        p.list->InsertColumn(1, "Source", LVCFMT_LEFT, 150);
        p.list->InsertColumn(2, "Frames/s", LVCFMT_RIGHT, 90);
        p.list->InsertColumn(3, "Recording", LVCFMT_LEFT, 150);
        p.list->InsertColumn(4, "Audio", LVCFMT_LEFT, 90);
        const char* names[] = {"Front door", "Lobby", "Parking east", "Parking west", "Loading bay", "Server room",
                               "Stairs A", "Stairs B"};
        // The count must match the names above. A row is inserted before its other columns are
        // filled. The remainders vary the rows: 0, 3 and 6 are network servers, even rows record
        // continuously, and rows 0 and 4 have audio.
        for (int i = 0; i < 8; ++i) {
            p.list->InsertItem(i, names[i]);
            p.list->SetItemText(i, 1, i % 3 ? "Capture board" : "Network server");
            p.list->SetItemText(i, 2, std::to_string(30 - 2 * i).c_str());
            p.list->SetItemText(i, 3, i % 2 ? "On motion" : "Continuous");
            p.list->SetItemText(i, 4, i % 4 ? "-" : "Input 1");
        }
        // The second argument is the mask of the bits to change, the first their new values. The
        // List test looks for this row, "Lobby", by the same index 1.
        p.list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
};

// qGray weighs green most and blue least. The rest colour of the pie, F2F5F8, gives 244 and counts
// as light; kUsed, 1F84A8, gives 102 and does not.
bool IsLight(QRgb c)
{
    return qGray(c) > 170;
}

} // namespace

TEST_F(CDefaultSkinTest, ControlKindPartsLieTheWayTheControlsUseThem)
{
    // A part the skin lacks gives an invalid QSize, which is empty and has width -1, so the
    // expectations fail with a message instead of reading through a null pointer.
    auto size = [](int kind, int n) {
        const win::RECT* r = Vinchar_GetCommonImageRect(kind, n);
        return r ? QSize(r->right - r->left, r->bottom - r->top) : QSize();
    };
    // Slider: arrows and thumb 25 along the axis.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(size(SKINKIND_SLIDER, n).width(), 25) << n;
    // List: the vertical bar's parts stand, the horizontal bar's lie, the
    // divider is the 2-pixel strip the header draws, the corner is square.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(size(SKINKIND_LIST, n), QSize(15, 25)) << n;
        // Adding 4 turns a vertical bar part into its horizontal counterpart, with width and
        // height exchanged.
        EXPECT_EQ(size(SKINKIND_LIST, n + 4), QSize(25, 15)) << n + 4;
    }
    EXPECT_EQ(size(SKINKIND_LIST, 10).width(), 2);
    EXPECT_EQ(size(SKINKIND_LIST, 11), QSize(15, 15));
    // Combo: the 17 x 22 arrow box, its mask of the same size.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(size(SKINKIND_COMBO, n), QSize(17, 22)) << n;
    // Spin halves and the time table's two title pictures.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(size(SKINKIND_SPIN, n).width(), 16) << n;
    EXPECT_FALSE(size(SKINKIND_TIMETABLE, 1).isEmpty());
    EXPECT_FALSE(size(SKINKIND_TIMETABLE, 2).isEmpty());
    EXPECT_FALSE(size(SKINKIND_PANEL, 1).isEmpty());
    // The combo's and header's pictures are light: their text is black.
    const QImage& kinds = *Vinchar_GetCommonBitmap(SKINKIND_LIST);
    // Part rectangles are positions in the kind's whole bitmap, so the sample point is added to
    // left and top. It lies some pixels inside to miss the edges.
    const win::RECT* face = Vinchar_GetCommonImageRect(SKINKIND_LIST, 9);
    EXPECT_TRUE(IsLight(kinds.pixel(face->left + 10, face->top + 8)));
    const QImage& titles = *Vinchar_GetCommonBitmap(SKINKIND_TIMETABLE);
    const win::RECT* row = Vinchar_GetCommonImageRect(SKINKIND_TIMETABLE, 1);
    EXPECT_TRUE(IsLight(titles.pixel(row->left + 10, row->top + 10)));
}

TEST_F(CControlsDemo, PageWithEveryControl)
{
    const QImage shot = Shoot(*page, QStringLiteral("controls-demo.png"));
    EXPECT_EQ(shot.size(), QSize(724, 668));
    // Work areas stay light under the dark title bar.
    EXPECT_FALSE(IsLight(shot.pixel(360, 20)));
    // The point is inside the Recording panel, left of the labels that start at 36; the dark point
    // before it lies above the panels, which start at 66.
    EXPECT_TRUE(IsLight(shot.pixel(30, 90)));
    // Every control shows where it was put.
    for (QWidget* w : std::initializer_list<QWidget*>{page->combo, page->slider, page->spin, page->date, page->pie,
                                                      page->bar, page->table, page->list})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(page->list->GetVerticalBar()->isVisible());
    EXPECT_TRUE(page->list->GetCorner()->isVisible());
}

TEST_F(CControlsDemo, Combo)
{
    const QImage shot = Shoot(*page->combo, QStringLiteral("control-combo.png"));
    EXPECT_EQ(shot.height(), 24);
    EXPECT_EQ(PixelAt(shot, 0, 0), 0u);        // the black frame
    EXPECT_EQ(PixelAt(shot, 3, 20), 0xFFFFFFu);  // the white field
    // The arrow from the pictures, not the painted red box.
    EXPECT_NE(PixelAt(shot, shot.width() - 12, 6), 0xFF0000u);
}

TEST_F(CControlsDemo, Slider)
{
    const QImage shot = Shoot(*page->slider, QStringLiteral("control-slider.png"));
    const int thumb = page->slider->GetThumbOffset();
    const QImage& kinds = *Vinchar_GetCommonBitmap(SKINKIND_SLIDER);
    const win::RECT* part = Part(SKINKIND_SLIDER, 3);
    // Offset 12, 12 is the middle of the 25 pixel thumb. The same point is read from the skin's
    // part 3, so the check follows both the thumb's position and the skin's artwork. The mask
    // drops alpha, as PixelAt does on the other side.
    EXPECT_EQ(PixelAt(shot, thumb + 12, 12), kinds.pixel(part->left + 12, part->top + 12) & 0xFFFFFF);
    EXPECT_EQ(PixelAt(shot, 0, 0), Rgb(SKIN_FRAME_COLOR));
}

TEST_F(CControlsDemo, NumericSpinEdit)
{
    const QImage shot = Shoot(*page->spin, QStringLiteral("control-spinedit.png"));
    EXPECT_EQ(page->spin->GetEdit()->GetWindowText(), "30");
    // Counts back 16 pixels from the right edge, the width of the spin halves.
    EXPECT_EQ(PixelAt(shot, shot.width() - 16, 0), Rgb(SKIN_FRAME_COLOR));
}

TEST_F(CControlsDemo, MaskedDate)
{
    Shoot(*page->date, QStringLiteral("control-date.png"));
    EXPECT_EQ(page->date->GetWindowText(), "2024-05-06");
}

TEST_F(CControlsDemo, PieChart)
{
    const QImage shot = Shoot(*page->pie, QStringLiteral("control-pie-default.png"));
    // Measured clockwise from twelve o'clock around the centre 50, 50, the three points lie at
    // about 14, 70 and 89 percent: inside 0 to 58, 58 to 75 and the rest.
    EXPECT_EQ(PixelAt(shot, 75, 30), Rgb(kUsed));
    EXPECT_EQ(PixelAt(shot, 22, 60), Rgb(kOther));  // 58..75 %
    EXPECT_EQ(PixelAt(shot, 30, 25), Rgb(kFree));
}

TEST_F(CControlsDemo, GradientBar)
{
    const QImage shot = Shoot(*page->bar, QStringLiteral("control-gradient.png"));
    EXPECT_EQ(PixelAt(shot, 0, 1), Rgb(win::RGB(0x3F, 0xB6, 0xD6)));
    // The bar is 296 wide and filled up to 222, so this column is plain background. Row 1 stays
    // above the percent text.
    EXPECT_EQ(PixelAt(shot, shot.width() - 2, 1), Rgb(win::RGB(0xD3, 0xDA, 0xE1)));  // past 75 %
}

TEST_F(CControlsDemo, TimeTable)
{
    const QImage shot = Shoot(*page->table, QStringLiteral("control-timetable.png"));
    EXPECT_EQ(page->table->GetCellColor(1, 9), static_cast<int>(win::RGB(0, 255, 0)));
    // Day 2, hour 10 is in the green block. The model's rectangle is moved by 1 to reach picture
    // coordinates, and 3 more pixels step away from the cell's edge.
    const win::RECT cell = page->table->Model().Cell(2, 10).rc;
    EXPECT_EQ(PixelAt(shot, 1 + cell.left + 3, 1 + cell.top + 3), 0x00FF00u);
    // The title row comes from the skin's picture.
    EXPECT_TRUE(IsLight(shot.pixel(3, 3)));
}

TEST_F(CControlsDemo, List)
{
    // The corner lies outside the list's own rectangle, so grabbing the list alone would miss the
    // bars. Both geometries are in page coordinates, which is why the page is grabbed, with one
    // more column on the left.
    QRect area = page->list->geometry().united(page->list->GetCorner()->geometry());
    area.adjust(-1, 0, 0, 0);
    const QImage shot = page->grab(area).toImage();
    EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("control-list-default.png"))));
    // Header light, rows white; the selected row shows while the list does
    // not have the focus (LVS_SHOWSELALWAYS), in the button-face grey.
    EXPECT_TRUE(IsLight(shot.pixel(60, 4)));
    const QRect selected = page->list->visualItemRect(page->list->topLevelItem(1));
    // Item rectangles are relative to the viewport. The point is mapped to the page and then moved
    // by the grabbed area's origin to become a picture position. Column 120 is still in the first
    // column, 170 wide, but past the short name, so it meets background and not letters.
    const QPoint in = page->list->viewport()->mapTo(page.get(), QPoint(120, selected.center().y())) - area.topLeft();
    EXPECT_EQ(PixelAt(shot, in.x(), in.y()), Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    // Height 4 in the viewport falls in row 0, which is not selected.
    const QPoint white = page->list->viewport()->mapTo(page.get(), QPoint(120, 4)) - area.topLeft();
    EXPECT_EQ(PixelAt(shot, white.x(), white.y()), 0xFFFFFFu);
}

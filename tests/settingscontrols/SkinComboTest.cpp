// The skinned combo box: its face in every look, the pressed rows, its
// notifications (user changes only) and the list box facade.

#include "ControlTestSupport.h"
#include "LayoutCheck.h"
#include "SkinCombo.h"
#include "SkinComboModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>

namespace {

const QRgb kArrowRed = qRgb(255, 0, 0) & 0xFFFFFF;
const QRgb kWhite = 0xFFFFFF;
const QRgb kBlack = 0x000000;

// A window with one combo at (10, 10), 120 wide, room for a list below.
struct CComboFixture : ::testing::Test {
    CControlWindow window;
    CSkinCombo* combo = nullptr;
    void SetUp() override
    {
        window.resize(200, 160);
        combo = new CSkinCombo;
        const win::RECT r{10, 10, 130, 150};
        ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, &r, &window, 3101));
        for (const char* s : {"Off", "Continuous", "Motion", "Schedule"})
            combo->AddString(s);
    }
    QPoint At(int x, int y) const { return QPoint(10 + x, 10 + y); }
};

} // namespace

TEST(SkinComboModel, FaceArrowAndPressRows)
{
    using namespace skincombo;
    const win::RECT face = FaceRect(win::RECT{0, 0, 120, 140});
    EXPECT_EQ(face.bottom, 24);
    const win::RECT arrow = ArrowBox(face);
    EXPECT_EQ(arrow.left, 103);
    EXPECT_EQ(arrow.top, 1);
    EXPECT_EQ(arrow.right, 120);
    EXPECT_EQ(arrow.bottom, 23);
    const struct {
        int y;
        bool pressed;
    } rows[] = {{0, false}, {1, true}, {12, true}, {22, true}, {23, false}};
    for (const auto& r : rows)
        EXPECT_EQ(IsArrowPress(arrow, r.y), r.pressed) << r.y;
    win::POINT t[3];
    ArrowTriangle(arrow, t);
    EXPECT_EQ(t[0].x, 106);
    EXPECT_EQ(t[0].y, 7);
    EXPECT_EQ(t[1].x, 117);
    EXPECT_EQ(t[2].x, 111);
    EXPECT_EQ(t[2].y, 17);
}

TEST_F(CComboFixture, IsAlwaysADropDownListWithATwentyFourPixelFace)
{
    EXPECT_EQ(combo->GetStyle() & 0x3u, CBS_DROPDOWNLIST);
    EXPECT_NE(combo->GetStyle() & CBS_HASSTRINGS, 0u);
    EXPECT_EQ(combo->geometry(), QRect(10, 10, 120, 24));
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(GetDlgItem(&window, 3101), combo);
}

TEST_F(CComboFixture, PaintedArrowRedThenWhiteWhilePressedAndDisabledField)
{
    combo->SetCurSel(1);
    ShowAndWait(window);
    QImage face = combo->grab().toImage();
    // Frame, white field, red arrow box with a black triangle.
    EXPECT_EQ(PixelAt(face, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(face, 60, 23), kBlack);
    EXPECT_EQ(PixelAt(face, 2, 2), kWhite);
    EXPECT_EQ(PixelAt(face, 105, 20), kArrowRed);
    EXPECT_EQ(PixelAt(face, 111, 10), kBlack);
    EXPECT_EQ(PixelAt(face, 103, 12), kBlack);  // the box's own outline
    Shoot(*combo, QStringLiteral("control-combo-painted.png"));

    // A press on the face row far left of the arrow still shows it pressed.
    Press(window, At(20, 12));
    EXPECT_TRUE(combo->IsPressed());
    face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 105, 20), kWhite);
    EXPECT_EQ(PixelAt(face, 111, 10), kBlack);
    Release(window, At(20, 12));
    EXPECT_FALSE(combo->IsPressed());
    combo->hidePopup();
    EXPECT_FALSE(combo->IsPressed());

    // A press on row 0 is not an arrow press.
    Press(window, At(20, 0));
    EXPECT_FALSE(combo->IsPressed());
    Release(window, At(20, 0));
    combo->hidePopup();

    combo->EnableCombo(win::FALSE);
    EXPECT_EQ(combo->GetBackColor(), win::RGB(160, 168, 203));
    face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 2, 2), Rgb(win::RGB(160, 168, 203)));
    EXPECT_EQ(PixelAt(face, 105, 20), kArrowRed);  // the arrow stays
    Shoot(*combo, QStringLiteral("control-combo-disabled.png"));
    combo->EnableCombo(win::TRUE);
    EXPECT_EQ(combo->GetBackColor(), win::RGB(255, 255, 255));
}

TEST_F(CComboFixture, PicturesNormalAndPressedOrNormalOnly)
{
    // Normal green, pressed blue, mask: left half shows.
    QImage skin(60, 22, QImage::Format_RGB32);
    skin.fill(Qt::white);
    {
        QPainter p(&skin);
        p.fillRect(0, 0, 17, 22, Qt::green);
        p.fillRect(20, 0, 17, 22, Qt::blue);
        p.fillRect(40, 0, 9, 22, Qt::black);
    }
    const win::RECT normal{0, 0, 17, 22}, pressed{20, 0, 37, 22}, mask{40, 0, 57, 22};
    EXPECT_TRUE(combo->SetBitmaps(&skin, &normal, &pressed, &mask));
    EXPECT_EQ(combo->GetFaceMode(), skincombo::FACE_PICTURES);
    ShowAndWait(window);
    QImage face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 105, 12), 0x00FF00u);
    EXPECT_EQ(PixelAt(face, 117, 12), kWhite);  // masked out: the field shows
    Press(window, At(50, 5));
    face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 105, 12), 0x0000FFu);
    Release(window, At(50, 5));
    combo->hidePopup();

    EXPECT_TRUE(combo->SetBitmaps(&skin, &normal, nullptr, nullptr));
    Press(window, At(50, 5));
    face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 105, 12), 0x00FF00u);
    EXPECT_EQ(PixelAt(face, 117, 12), 0x00FF00u);
    Release(window, At(50, 5));
    combo->hidePopup();

    EXPECT_FALSE(combo->SetBitmaps(&skin, nullptr, &pressed, nullptr));
    EXPECT_EQ(combo->GetFaceMode(), skincombo::FACE_PAINTED);
    face = combo->grab().toImage();
    EXPECT_EQ(PixelAt(face, 105, 20), kArrowRed);
}

TEST_F(CComboFixture, OnlyTheTopTwentyFourRowsArePainted)
{
    window.m_background = QColor(0x12, 0x34, 0x56);
    combo->resize(120, 40);
    ShowAndWait(window);
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(PixelAt(shot, 10 + 60, 10 + 23), kBlack);
    EXPECT_EQ(PixelAt(shot, 10 + 60, 10 + 30), 0x123456u);
}

TEST_F(CComboFixture, SelectionChangesAreReportedForTheUserOnly)
{
    ShowAndWait(window);
    EXPECT_EQ(combo->SetCurSel(2), 2);
    EXPECT_EQ(combo->GetWindowText(), "Motion");
    EXPECT_TRUE(window.Of('C').empty());

    // The user picks "Schedule" from the dropped list (the list ignores a
    // release that comes within a double-click time of its opening press).
    Click(window, At(60, 12));
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 20);  // the time itself is the point; longer is harmless
    const QRect item = list->visualRect(combo->model()->index(3, 0));
    QTest::mouseMove(list->viewport(), item.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QApplication::processEvents();
    EXPECT_EQ(combo->GetCurSel(), 3);
    std::vector<int> codes;
    for (const auto& r : window.Of('C'))
        if (r.nId == 3101)
            codes.push_back(r.nCode);
    // Windows leaves the order of the close-up and the change open.
    EXPECT_EQ(codes, (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE}));

    // Keys on the closed combo change the selection as the user's act too.
    window.reports.clear();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(combo->GetCurSel(), 2);
    ASSERT_EQ(window.Of('C').size(), 1u);
    EXPECT_EQ(window.Of('C')[0].nCode, CBN_SELCHANGE);
}

TEST_F(CComboFixture, ListBoxFacade)
{
    EXPECT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    EXPECT_EQ(combo->SetCurSel(9), CB_ERR);
    EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    EXPECT_EQ(combo->InsertString(1, "Alarm"), 1);
    EXPECT_EQ(combo->InsertString(-1, "Last"), 5);
    EXPECT_EQ(combo->InsertString(9, "Nowhere"), CB_ERR);
    EXPECT_EQ(combo->SetItemData(1, 77), 0);
    EXPECT_EQ(combo->GetItemData(1), 77u);
    EXPECT_EQ(combo->GetItemData(99), static_cast<win::DWORD_PTR>(CB_ERR));
    EXPECT_EQ(combo->FindStringExact(-1, "motion"), 3);
    EXPECT_EQ(combo->FindStringExact(3, "Off"), 0);  // wraps round
    EXPECT_EQ(combo->FindStringExact(-1, "Mot"), CB_ERR);
    EXPECT_EQ(combo->SelectString(-1, "sch"), 4);
    EXPECT_EQ(combo->GetLBText(4), "Schedule");
    EXPECT_EQ(combo->DeleteString(0), 5);
    EXPECT_EQ(combo->GetLBText(0), "Alarm");
    EXPECT_EQ(combo->GetItemData(0), 77u);
    combo->ResetContent();
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->GetWindowText(), "");
    EXPECT_TRUE(window.Of('C').empty());

    CSkinCombo sorted;
    const win::RECT r{10, 40, 130, 150};
    ASSERT_TRUE(sorted.Create(WS_CHILD | WS_VISIBLE | CBS_SORT, &r, &window, 3102));
    for (const char* s : {"delta", "Alpha", "charlie", "Bravo"})
        sorted.AddString(s);
    EXPECT_EQ(sorted.GetLBText(0), "Alpha");
    EXPECT_EQ(sorted.GetLBText(1), "Bravo");
    EXPECT_EQ(sorted.GetLBText(3), "delta");
}

// The dropped list shows its entries, all of them up to ten, whatever little
// room the rectangle leaves below the face; a rectangle with more room gives
// more rows.
TEST(SkinComboRows, TheListShowsItsEntriesUpToTenRowsOrTheRectanglesRoom)
{
    const struct {
        int height, entries, rows;  // rows -1: more than ten
    } cases[] = {{24, 3, 3}, {28, 5, 5}, {28, 12, 10}, {26, 60, 10}, {400, 60, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " high, " << c.entries << " entries");
        CControlWindow window;
        window.resize(200, 700);
        auto* combo = new CSkinCombo;
        const win::RECT r{10, 10, 130, 10 + c.height};
        ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, &r, &window, 3103));
        for (int i = 0; i < c.entries; ++i)
            combo->AddString(std::to_string(i + 1).c_str());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        const int rows = testsupport::ShownRows(combo);
        if (c.rows < 0)
            EXPECT_GT(rows, 10);
        else
            EXPECT_EQ(rows, c.rows);
        combo->hidePopup();
    }
}

/*
 * Tests how a skin window closes, drags and picks its fonts, with key and pointer events sent to a
 * recording window. The modal tests hand a step to RunModal, which runs it inside the window's own
 * loop, so the step has to close the window before the time limit. A window left open ends with
 * -1, which matches none of the expected results. The drag tests show the window without a loop
 * and compare its position before and after.
 */
#include "SkinButton.h"
#include "SkinEdit.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// GoogleTest builds a new fixture for each test, so controls, reports and position do not carry
// over between tests.
struct CModalFixture : ::testing::Test {
    CRecordingWindow window;
    QImage picture = testskin::Picture();

    // rect holds left, top, right and bottom: {300, 10, 340, 40} is a button 40 wide and 30 high.
    CSkinButton* AddButton(int id, win::RECT rect)
    {
        auto* b = new CSkinButton;
        b->Create("", rect, &window, id);
        b->SetBitmaps(&picture, &testskin::kNormal, &testskin::kPressed, nullptr, nullptr, nullptr, nullptr, 1);
        return b;
    }
};

} // namespace

TEST_F(CModalFixture, ButtonsCloseThroughCancelAndOk)
{
    AddButton(IDC_SKIN_CANCEL, {300, 10, 340, 40});
    AddButton(IDC_SKIN_OK, {300, 250, 380, 280});
    // The buttons are added once but the window runs three times, so closing must leave it fit to
    // be opened again.
    EXPECT_EQ(RunModal(window, [this] { Click(window, QPoint(320, 25)); }), win::IDCANCEL);
    EXPECT_EQ(RunModal(window, [this] { Click(window, QPoint(340, 265)); }), win::IDOK);
    // Tests and window code can drive the message map directly.
    EXPECT_EQ(RunModal(window, [this] { window.OnCommand(IDC_SKIN_OK, BN_CLICKED); }), win::IDOK);
}

TEST_F(CModalFixture, EnterAndEscapeNeverCloseNorReachControls)
{
    AddButton(IDC_SKIN_CANCEL, {300, 10, 340, 40});
    auto* edit = new CSkinEdit;
    const win::RECT editRect{10, 10, 200, 100};
    edit->Create(ES_MULTILINE, &editRect, &window, 3100);
    // Read inside the loop, because the window has closed by the time RunModal returns.
    bool stillOpenAfterKeys = false;
    const int result = RunModal(window, [&] {
        edit->setFocus();
        QTest::keyClick(edit->TextEdit(), Qt::Key_Escape);
        QTest::keyClick(edit->TextEdit(), Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Enter);
        QTest::keyClick(&window, Qt::Key_Escape);
        stillOpenAfterKeys = window.isVisible();
        // Letters typed after the refused keys show that the edit does take input, so the missing
        // line break is not just a dead control.
        QTest::keyClicks(edit->TextEdit(), "ab");
        window.OnCommand(IDC_SKIN_CANCEL, BN_CLICKED);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_TRUE(stillOpenAfterKeys);
    EXPECT_EQ(edit->GetWindowText(), "ab");  // no line break got in
}

TEST_F(CModalFixture, DestroyingTheWindowDestroysItsControlsOnce)
{
    struct CCounting : CRecordingWindow {
        int created = 0, destroyed = 0;
        win::BOOL OnInitDialog() override
        {
            CreateControls();
            return win::TRUE;
        }
        void CreateControls() override { ++created; }
        void DestroyControls() override { ++destroyed; }
    } w;
    EXPECT_EQ(RunModal(w, [&] { w.OnCommand(IDC_SKIN_OK, BN_CLICKED); }), win::IDOK);
    EXPECT_EQ(w.created, 1);
    EXPECT_EQ(w.destroyed, 1);
    w.DestroyWindow();
    EXPECT_EQ(w.destroyed, 1);

    CRecordingWindow owner;
    ShowAndWait(owner);
    auto* modeless = new CCounting;  // owned by its owner window once created
    EXPECT_TRUE(modeless->CreateModeless(&owner));
    EXPECT_TRUE(modeless->isVisible());
    EXPECT_TRUE(modeless->isWindow());
    EXPECT_EQ(modeless->parentWidget(), &owner);
    modeless->DestroyWindow();
    EXPECT_FALSE(modeless->isVisible());
    EXPECT_EQ(modeless->destroyed, 1);
    // The object outlives DestroyWindow. Deleting it before owner leaves scope takes it off its
    // parent's child list, so it is freed once.
    delete modeless;
}

TEST_F(CModalFixture, PressingTheBackgroundDragsButAControlDoesNot)
{
    AddButton(3001, {10, 10, 110, 40});
    window.move(100, 100);
    ShowAndWait(window);
    // Read after showing, as the platform may place the window elsewhere than asked.
    const QPoint start = window.pos();

    // Starts inside the button and ends at (90, 60), below its lower edge at 40, so leaving the
    // button must not start a drag either.
    DragBy(window, QPoint(60, 25), QPoint(30, 35));  // on the button
    EXPECT_EQ(window.pos(), start);

    DragBy(window, QPoint(200, 200), QPoint(30, 10));  // on the background
    EXPECT_EQ(window.pos(), start + QPoint(30, 10));
}

TEST(SkinWindow, AWindowWithoutTheDragHandlerStaysPut)
{
    struct CFixed : CRecordingWindow {
        bool DragsOnBackground() const override { return false; }
    } window;
    window.move(100, 100);
    ShowAndWait(window);
    const QPoint start = window.pos();
    DragBy(window, QPoint(200, 200), QPoint(30, 10));
    EXPECT_EQ(window.pos(), start);
}

TEST(SkinWindow, TemplateFonts)
{
    // Points become pixels at 96 to the inch: 12 * 96 / 72 = 16, and 8 * 96 / 72 = 10.67, rounded
    // to 11.
    EXPECT_EQ(CSkinWindow::TemplateFont(IDD_SETTING_PAGE).pixelSize(), 16);  // "Arial" 12 points
    EXPECT_EQ(CSkinWindow::TemplateFont(IDD_MAIN_MENU).pixelSize(), 11);     // "MS Sans Serif" 8 points
    const QFont system = CSkinWindow::TemplateFont(IDD_SKIN_DIALOG);
    EXPECT_EQ(system.pixelSize(), 13);
    EXPECT_EQ(system.weight(), QFont::Bold);
    CRecordingWindow w;
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.GetFont()->pixelSize(), 13);
}

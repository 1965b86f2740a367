/*
 * Drives real skin buttons in a recording window with simulated mouse and keyboard input, then
 * checks three things: the reports the window received, the state of the button and the colours on
 * screen. The fixture supplies the window, the picture and two helpers that build push buttons and
 * check or radio buttons. Each face is cut from a differently coloured part of the picture, so one
 * sampled pixel tells which face was drawn. Tests create and set up their buttons before showing
 * the window, and posted work has to be run with processEvents before its effect can be read.
 */
#include "SkinButton.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace testskin;

namespace {

// Drops the alpha byte, so an opaque 0xFF in the top bits does not make two equal colours differ.
QRgb Rgb(QRgb c)
{
    return c & 0xFFFFFF;
}

struct CButtonFixture : ::testing::Test {
    CRecordingWindow window;
    QImage picture = Picture();

    // Gives the button every face but focus, for which a null is passed. Mode 1 stretches the face
    // over the rectangle; mode 0 with a mask takes the size from the mask instead.
    CSkinButton* Push(int id, win::RECT rect, short mode = 1, bool mask = false)
    {
        auto* b = new CSkinButton;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(b->Create("", rect, &window, id));
        b->SetBitmaps(&picture, &kNormal, &kPressed, &kDisabled, mask ? &kMask : nullptr, &kHover, nullptr, mode);
        return b;
    }
    // Builds either kind with all four pictures, so a disabled box has its own look. The group
    // value ties radio buttons together.
    CSkinButton* Check(int id, win::RECT rect, int group, bool radio)
    {
        auto* b = new CSkinButton;
        EXPECT_TRUE(radio ? b->CreateRadio("Option", rect, &window, id, group)
                          : b->CreateCheckBox("Option", rect, &window, id, group));
        b->SetCheckBitmaps(&picture, &kChecked, &kUnchecked, &kCheckedDisabled, &kUncheckedDisabled, nullptr, 11,
                           nullptr);
        return b;
    }
};

} // namespace

TEST_F(CButtonFixture, ClickReportsPressReleaseThenClicked)
{
    Push(3001, {10, 10, 110, 40});
    ShowAndWait(window);
    Click(window, QPoint(60, 25));
    // The pointer first moves onto the button (action 3), then press and release.
    const std::vector<tagREPORT> expected = {{'N', 3001, NM_SKINACTION, 3},
                                             {'N', 3001, NM_SKINACTION, 1},
                                             {'N', 3001, NM_SKINACTION, 2},
                                             {'C', 3001, BN_CLICKED, 0}};
    // Comparing the whole list fixes the order as well as the content: an extra, missing or
    // swapped report fails.
    EXPECT_EQ(window.reports, expected);
}

TEST_F(CButtonFixture, ReleasedOutsideReportsReleaseButNoClick)
{
    CSkinButton* b = Push(3001, {10, 10, 110, 40});
    ShowAndWait(window);
    Press(window, QPoint(50, 25));
    EXPECT_TRUE(b->isDown());
    Move(window, QPoint(250, 200));
    EXPECT_FALSE(b->isDown());  // the pushed look follows the pointer out
    Release(window, QPoint(250, 200));
    std::vector<int> actions = window.Actions(3001);
    // How many moves come before the press is left open, so they are dropped and the checks start
    // at the press.
    while (!actions.empty() && actions.front() == BUTTONACTION_MOVED)
        actions.erase(actions.begin());  // the pointer's way onto the button
    // Fatal, since the lines below index into the list and an empty one would be read out of
    // bounds.
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions.front(), BUTTONACTION_PRESSED);
    EXPECT_EQ(actions[1], BUTTONACTION_MOVED);  // moves while pressed are reported too
    EXPECT_EQ(actions.back(), BUTTONACTION_RELEASED);
    // The release was reported as an action, but it happened off the button and so is no click.
    EXPECT_EQ(window.Clicks(3001), 0);
    EXPECT_FALSE(b->IsPressed());
}

TEST_F(CButtonFixture, DoubleClickIsASecondPress)
{
    Push(3001, {10, 10, 110, 40});
    ShowAndWait(window);
    DoubleClick(window, QPoint(30, 20));
    int presses = 0;
    for (int a : window.Actions(3001))
        presses += a == BUTTONACTION_PRESSED;
    // Both presses of the double click have to be reported, not just the first.
    EXPECT_EQ(presses, 2);
}

TEST_F(CButtonFixture, HoverShowsTheHoverFaceUntilTheMouseLeaves)
{
    CSkinButton* b = Push(3001, {10, 10, 110, 40});
    ShowAndWait(window);
    EXPECT_EQ(ShownAt(window, {60, 25}), Rgb(kRed));
    Move(window, QPoint(60, 25));
    EXPECT_TRUE(b->IsHovering());
    EXPECT_EQ(ShownAt(window, {60, 25}), Rgb(kYellow));
    // A single entry shows that entering the button was reported once and that nothing else came
    // with it.
    EXPECT_EQ(window.Actions(3001), std::vector<int>{BUTTONACTION_MOVED});
    Move(window, QPoint(300, 250));
    EXPECT_FALSE(b->IsHovering());
    EXPECT_EQ(ShownAt(window, {60, 25}), Rgb(kRed));
}

TEST_F(CButtonFixture, PressedAndDisabledFaces)
{
    CSkinButton* b = Push(3001, {10, 10, 110, 40});
    ShowAndWait(window);
    // Sets the pushed look from the program, with no mouse involved, to reach the pressed face on
    // its own.
    b->SetState(win::TRUE);
    EXPECT_EQ(ShownAt(window, {60, 25}), Rgb(kGreen));
    b->SetState(win::FALSE);
    b->setEnabled(false);
    EXPECT_EQ(ShownAt(window, {60, 25}), Rgb(kBlue));
    // A disabled button ignores the mouse, so the window hears of no click.
    Click(window, QPoint(60, 25));
    EXPECT_EQ(window.Clicks(3001), 0);
}

TEST_F(CButtonFixture, WithoutDisabledFaceADisabledButtonFillsThenShowsNormalFaded)
{
    auto* b = new CSkinButton;
    b->Create("", {10, 10, 60, 30}, &window, 3002);
    // Only the normal face is given. Mode 0 draws it unstretched, so it covers (15, 15) but leaves
    // (45, 25), which is still inside the 50 by 20 button, to the fill.
    b->SetBitmaps(&picture, &kNormal, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ShowAndWait(window);
    EXPECT_EQ(ShownAt(window, {15, 15}), Rgb(kRed));
    b->setEnabled(false);
    // The normal face at its own size, faded over the button-face fill: a
    // disabled button never looks like an enabled one.
    const QColor shown(ShownAt(window, {15, 15}));
    EXPECT_NE(shown.rgb() & 0xFFFFFF, Rgb(kRed));
    // Still reddish, so the face itself was drawn and not just the fill.
    EXPECT_GT(shown.red(), shown.green());
    // Fading over a nearly grey fill lowers the saturation; the bound of three quarters avoids
    // tying the test to an exact blend.
    EXPECT_LT(shown.saturation(), QColor(kRed).saturation() * 3 / 4);
    EXPECT_EQ(ShownAt(window, {45, 25}), 0xD4D0C8u);  // the button-face fill around it
}

TEST_F(CButtonFixture, WithoutDisabledPicturesADisabledBoxIsFaded)
{
    // The empty caption matters: with no text to turn grey, a difference between the two images
    // must come from the box.
    auto* b = new CSkinButton;
    ASSERT_TRUE(b->CreateCheckBox("", {10, 10, 110, 40}, &window, 3003, 1));
    b->SetCheckBitmaps(&picture, &kChecked, &kUnchecked, nullptr, nullptr, nullptr, 11, nullptr);
    ShowAndWait(window);
    const QImage enabled = b->grab().toImage();
    b->setEnabled(false);
    const QImage disabled = b->grab().toImage();
    EXPECT_NE(enabled, disabled);
}

TEST_F(CButtonFixture, APushButtonNeverBecomesChecked)
{
    CSkinButton* b = Push(3001, {10, 10, 110, 40});
    b->SetCheck(BST_CHECKED);
    EXPECT_EQ(b->GetCheck(), BST_UNCHECKED);
}

TEST_F(CButtonFixture, WithoutPicturesNothingIsPainted)
{
    auto* b = new CSkinButton;
    b->Create("caption", {10, 10, 110, 40}, &window, 3003);
    ShowAndWait(window);
    // The button has a caption but no pictures. All 100 by 30 pixels of its rectangle must be
    // window background, and ASSERT stops at the first wrong one instead of printing up to 3000
    // failures.
    const QImage shown = window.grab().toImage();
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 110; ++x)
            ASSERT_EQ(Rgb(shown.pixel(x, y)), Rgb(window.m_background.rgb())) << x << "," << y;
}

TEST_F(CButtonFixture, MaskInModeZeroGivesShapeAndSize)
{
    CSkinButton* shaped = Push(3001, {10, 10, 110, 40}, 0, true);
    EXPECT_EQ(shaped->size(), QSize(20, 10));  // the mask's size, whatever the skin rectangle said
    EXPECT_EQ(shaped->pos(), QPoint(10, 10));
    // The region covers the left half of the 20 by 10 mask: x = 5 is inside, x = 15 is outside.
    EXPECT_TRUE(shaped->mask().contains(QPoint(5, 5)));
    EXPECT_FALSE(shaped->mask().contains(QPoint(15, 5)));

    // In mode 1 the rectangle decides the size, 100 by 30, and no region is set; the mask then
    // works only while painting.
    CSkinButton* stretched = Push(3002, {10, 60, 110, 90}, 1, true);
    EXPECT_EQ(stretched->size(), QSize(100, 30));
    EXPECT_TRUE(stretched->mask().isEmpty());
    ShowAndWait(window);
    // Stretched: the left half shows the face, the right half the window.
    EXPECT_EQ(ShownAt(window, {30, 75}), Rgb(kRed));
    EXPECT_EQ(ShownAt(window, {90, 75}), Rgb(window.m_background.rgb()));
    // Shaped: the transparent half is not part of the button at all.
    EXPECT_EQ(ShownAt(window, {25, 15}), Rgb(window.m_background.rgb()));
}

TEST_F(CButtonFixture, CheckBoxTogglesOnlyWhenReleasedOverItself)
{
    CSkinButton* box = Check(4001, {10, 10, 150, 30}, 0, false);
    ShowAndWait(window);
    EXPECT_EQ(ShownAt(window, {15, 15}), Rgb(kLight));
    Click(window, QPoint(50, 20));
    EXPECT_EQ(box->GetCheck(), BST_CHECKED);
    EXPECT_EQ(window.Clicks(4001), 1);
    EXPECT_EQ(ShownAt(window, {15, 15}), Rgb(kBlack));
    EXPECT_TRUE(window.Actions(4001).empty());  // only push buttons report actions

    // A press that is dragged off and released elsewhere must change neither the check nor the
    // click count.
    Press(window, QPoint(50, 20));
    Move(window, QPoint(300, 200));
    Release(window, QPoint(300, 200));
    EXPECT_EQ(box->GetCheck(), BST_CHECKED);
    EXPECT_EQ(window.Clicks(4001), 1);

    // The space key acts like a click: it toggles the box and is reported.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(window.Clicks(4001), 2);

    box->SetCheck(BST_CHECKED);  // a program's change raises nothing
    EXPECT_EQ(window.Clicks(4001), 2);
    // Disabling keeps the check state, so the picture changes to the checked disabled one first
    // and to the unchecked disabled one after SetCheck.
    box->setEnabled(false);
    EXPECT_EQ(ShownAt(window, {15, 15}), Rgb(kGrey));
    box->SetCheck(BST_UNCHECKED);
    EXPECT_EQ(ShownAt(window, {15, 15}), Rgb(kDark));
}

TEST_F(CButtonFixture, RadioGroupsUncheckSiblingsOfTheSameGroupValue)
{
    CSkinButton* a = Check(4001, {10, 10, 150, 30}, 1, true);
    CSkinButton* b = Check(4002, {10, 40, 150, 60}, 1, true);
    CSkinButton* other = Check(4003, {10, 70, 150, 90}, 2, true);
    // A check box with the radios' value 1, to see how the two kinds act on each other.
    CSkinButton* box = Check(4004, {10, 100, 150, 120}, 1, false);
    b->SetCheck(BST_CHECKED);
    other->SetCheck(BST_CHECKED);
    box->SetCheck(BST_CHECKED);
    // Runs the calls posted by the three checks above, so they cannot disturb the steps below.
    // Button b is still checked afterwards, which shows that checking the box does not uncheck the
    // radios.
    QApplication::processEvents();
    ShowAndWait(window);

    // A program's check unchecks the siblings through posted calls, after
    // the current message.
    a->SetCheck(BST_CHECKED);
    // Read before the event loop has run, so the old check is still there; it is gone after
    // processEvents.
    EXPECT_EQ(b->GetCheck(), BST_CHECKED);
    QApplication::processEvents();
    EXPECT_EQ(b->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(window.Clicks(4001), 0);
    // Moves the check back to b and checks the box again, so the click on a has siblings to clear.
    b->SetCheck(BST_CHECKED);
    box->SetCheck(BST_CHECKED);
    QApplication::processEvents();
    EXPECT_EQ(a->GetCheck(), BST_UNCHECKED);

    Click(window, QPoint(40, 20));
    QApplication::processEvents();
    EXPECT_EQ(a->GetCheck(), BST_CHECKED);
    EXPECT_EQ(b->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(other->GetCheck(), BST_CHECKED);
    EXPECT_EQ(box->GetCheck(), BST_UNCHECKED);  // a check box sharing the value unchecks too

    // Clicking a checked radio keeps it checked and still reports the click.
    Click(window, QPoint(40, 20));
    QApplication::processEvents();
    EXPECT_EQ(a->GetCheck(), BST_CHECKED);
    EXPECT_EQ(window.Clicks(4001), 2);
    // Losing its check to a sibling is not a click on b.
    EXPECT_EQ(window.Clicks(4002), 0);

    // Choosing by keyboard clears the rest of the group in the same way as the mouse.
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(b->GetCheck(), BST_CHECKED);
    EXPECT_EQ(a->GetCheck(), BST_UNCHECKED);
}

TEST_F(CButtonFixture, AButtonDeletedByItsHandlerDoesNotCrash)
{
    // Deletes the button from inside its own notification, whichever one comes first. Later calls
    // delete a null pointer, which does nothing. The button's code must not touch its members once
    // such a notification has returned.
    struct CDeletingWindow : CRecordingWindow {
        CSkinButton* victim = nullptr;
        win::BOOL OnNotify(int, int, void*) override
        {
            delete victim;
            victim = nullptr;
            return win::TRUE;
        }
    } w;
    QImage skin = Picture();
    auto* b = new CSkinButton;
    b->Create("", {0, 0, 50, 20}, &w, 1);
    b->SetBitmaps(&skin, &kNormal, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    w.victim = b;
    ShowAndWait(w);
    Press(w, QPoint(10, 10));
    // By now the button is gone, so the release goes to the bare window.
    Release(w, QPoint(10, 10));
    EXPECT_EQ(w.victim, nullptr);
}

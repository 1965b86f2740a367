// The channel picker: geometry and ids, presetting from the caller's flags,
// OK writing exactly the channel count's flags, Cancel writing nothing, All
// and None.

#include "ChannelSelectDlg.h"

#include "HarnixTestSupport.h"
#include "SkinButton.h"
#include "SkinPanel.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QTest>

#include <array>
#include <string>

namespace {

// Each test runs between a load of the standard skin and its unload. The skin has to be there
// before a dialog is built, because the tests compare its geometry and captions with values read
// from the same skin.
class ChannelSelect : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no dialog is opened without its
    // skin; TearDown still runs.
    void SetUp() override { ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard")); }
    void TearDown() override { Vinchar_UnloadSkin(); }

    // Runs the picker; `step` acts on it once it is open.
    int Run(CChannelSelectDlg& dialog, std::function<void(CChannelSelectDlg&)> step)
    {
        // The step is queued before DoModal, which blocks until the picker ends. Each step
        // therefore finishes by clicking OK or Cancel.
        harnixtest::CModalDriver driver;
        driver.Then<CChannelSelectDlg>([&dialog, step](QWidget*) { step(dialog); });
        return dialog.DoModal();
    }

    // A missing control records a failure and returns from this helper only; the caller's step
    // carries on with its next click.
    static void Click(CChannelSelectDlg& dialog, int id)
    {
        QWidget* control = GetDlgItem(&dialog, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
};

// Neither 0 nor 1, so a slot or count nobody wrote can be told from one that was written with a
// tick state.
constexpr int kSentinel = 77;

TEST_F(ChannelSelect, OkWritesExactlyTheCountsFlagsAndTheTickCount)
{
    // Eight slots for five channels: the last three lie past the channel count and must keep their
    // sentinel after OK.
    std::array<int, 8> flags{1, 0, 1, 0, 0, kSentinel, kSentinel, kSentinel};
    int count = -1;
    CChannelSelectDlg dialog;
    dialog.SetChannelCount(5);
    dialog.SetResult(&count, flags.data());
    std::array<int, 5> shown{};
    const int result = Run(dialog, [&shown](CChannelSelectDlg& d) {
        // Read before the first click, so this captures the state preset from the flags.
        for (int k = 0; k < 5; ++k)
            shown[static_cast<std::size_t>(k)] = d.GetCheck(k)->GetCheck();
        // Box ids start at 9006 for index 0, so channel 2 is index 1, id 9007. From 1,0,1,0,0 the
        // two clicks lead to 1,1,0,0,0.
        Click(d, 9006 + 1);  // tick channel 2
        Click(d, 9006 + 2);  // untick channel 3
        Click(d, CChannelSelectDlg::kOk);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(shown, (std::array<int, 5>{1, 0, 1, 0, 0})) << "preset from the flags";
    EXPECT_EQ(flags, (std::array<int, 8>{1, 1, 0, 0, 0, kSentinel, kSentinel, kSentinel}));
    // The count is the number of ticked boxes, here 2, and not the 5 channels offered.
    EXPECT_EQ(count, 2);
}

TEST_F(ChannelSelect, CancelWritesNothingEvenAfterAll)
{
    std::array<int, 8> flags{0, 1, 0, 1, 0, kSentinel, kSentinel, kSentinel};
    const auto before = flags;
    int count = kSentinel;
    CChannelSelectDlg dialog;
    dialog.SetChannelCount(5);
    dialog.SetResult(&count, flags.data());
    const int result = Run(dialog, [](CChannelSelectDlg& d) {
        // All changes three of the five boxes first, so a picker that wrote through to the
        // caller's flags on each click would fail here.
        Click(d, CChannelSelectDlg::kAll);
        Click(d, CChannelSelectDlg::kCancel);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_EQ(flags, before);
    EXPECT_EQ(count, kSentinel);
}

TEST_F(ChannelSelect, AllAndNone)
{
    // One button to press, with the caller's whole array and the count expected after OK.
    struct Row {
        int button;
        std::array<int, 8> flags;
        int count;
    };
    const Row rows[] = {
        {CChannelSelectDlg::kAll, {1, 1, 1, 1, 1, kSentinel, kSentinel, kSentinel}, 5},
        {CChannelSelectDlg::kNone, {0, 0, 0, 0, 0, kSentinel, kSentinel, kSentinel}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        // A mixed start makes both rows do real work: All has to tick three boxes and None has to
        // untick two.
        std::array<int, 8> flags{0, 1, 0, 1, 0, kSentinel, kSentinel, kSentinel};
        int count = -1;
        CChannelSelectDlg dialog;
        dialog.SetChannelCount(5);
        dialog.SetResult(&count, flags.data());
        std::array<int, 5> shown{};
        Run(dialog, [&r, &shown](CChannelSelectDlg& d) {
            Click(d, r.button);
            // Read after the button and before OK, so what the boxes show is checked apart from
            // what OK stores.
            for (int k = 0; k < 5; ++k)
                shown[static_cast<std::size_t>(k)] = d.GetCheck(k)->GetCheck();
            Click(d, CChannelSelectDlg::kOk);
        });
        EXPECT_EQ(shown, (std::array<int, 5>{r.flags[0], r.flags[1], r.flags[2], r.flags[3], r.flags[4]}));
        EXPECT_EQ(flags, r.flags);
        EXPECT_EQ(count, r.count);
    }
}

TEST_F(ChannelSelect, GeometryIdsAndCaptions)
{
    win::RECT box{};
    win::RECT button{};
    Vinchar_GetItemRect(9001, &box, VINCHAR_SET_MAIN);
    Vinchar_GetItemRect(9002, &button, VINCHAR_SET_MAIN);
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const int hb = button.bottom - button.top;
    // Without a real size the layout formulas below could hold for empty boxes and prove nothing.
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    // Four boxes go to a row, rounded up: 5 channels need 2 rows. Boxes stop at 32, so 40 channels
    // still give 8 rows.
    struct {
        int channels;
        int rows;
    } cases[] = {{5, 2}, {16, 4}, {32, 8}, {40, 8}};
    for (const auto& c : cases) {
        // 32 flags serve the 40-channel case too, so the dialog must not touch a flag beyond the
        // boxes it shows.
        std::array<int, 32> flags{};
        int count = 0;
        CChannelSelectDlg dialog;
        dialog.SetChannelCount(c.channels);
        dialog.SetResult(&count, flags.data());
        // Called directly instead of through DoModal: the controls are built without an event
        // loop, and DestroyWindow below takes them down again.
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.GetRows(), c.rows) << c.channels;
        // The 46 is a margin of 20 on both sides plus three gaps of 2 between four boxes. The 37
        // is 20 above the boxes, 9 between the last row's gap and the buttons, and 8 below the
        // buttons.
        EXPECT_EQ(dialog.size(), QSize(4 * w + 46, hb + c.rows * (h + 8) + 37)) << c.channels;
        const int boxes = std::min(c.channels, 32);
        for (int k = 0; k < 32; ++k) {
            CSkinButton* check = dialog.GetCheck(k);
            if (k >= boxes) {
                EXPECT_EQ(check, nullptr) << k;
                continue;
            }
            ASSERT_NE(check, nullptr) << k;
            EXPECT_EQ(GetDlgCtrlID(check), 9005 + k + 1);
            // Boxes fill row by row: k = 5 is column 1, row 1, so it sits at x = 20 + w + 2 and y
            // = 20 + h + 8.
            EXPECT_EQ(check->geometry(), QRect(20 + (k % 4) * (w + 2), 20 + (k / 4) * (h + 8), w, h)) << k;
            EXPECT_EQ(check->GetWindowText(), std::string(Vinchar_GetText(850, VINCHAR_SET_MAIN)) + " " +
                                                  std::to_string(k + 1));
        }
        // Buttons along the bottom right: Cancel, then OK, None and All leftwards.
        int right = dialog.width() - 11;
        for (int id : {9002, 9003, 9004, 9005}) {
            CSkinButton* b = dialog.GetButton(id);
            ASSERT_NE(b, nullptr);
            // QRect::right() is the last pixel inside the rectangle, so one is added to get the
            // outer edge. Each button then leaves a gap of 2 to its right neighbour.
            EXPECT_EQ(b->geometry().right() + 1, right) << id;
            EXPECT_EQ(b->geometry().bottom() + 1, dialog.height() - 8) << id;
            right = b->geometry().left() - 2;
        }
        EXPECT_EQ(dialog.GetButton(9002)->GetWindowText(), Vinchar_GetText(73, VINCHAR_SET_MAIN));
        EXPECT_EQ(dialog.GetButton(9003)->GetWindowText(), Vinchar_GetText(350, VINCHAR_SET_MAIN));
        EXPECT_EQ(dialog.GetButton(9004)->GetWindowText(), Vinchar_GetText(435, VINCHAR_SET_MAIN));
        EXPECT_EQ(dialog.GetButton(9005)->GetWindowText(), Vinchar_GetText(436, VINCHAR_SET_MAIN));
        ASSERT_NE(dialog.GetPanel(), nullptr);
        // The panel frames the boxes 11 pixels in from the left, top and right, and ends 8 pixels
        // above the buttons.
        EXPECT_EQ(dialog.GetPanel()->geometry(), QRect(11, 11, dialog.width() - 22, dialog.height() - hb - 27));
        EXPECT_EQ(dialog.GetBackColor(), static_cast<win::COLORREF>(Vinchar_GetItemValue(9039, 0, VINCHAR_SET_MAIN)));
        dialog.DestroyWindow();
        // The getter must give null after the window is destroyed, not a pointer to a box that is
        // gone.
        EXPECT_EQ(dialog.GetCheck(0), nullptr);
    }
}

TEST_F(ChannelSelect, EnterAndEscapeDoNotCloseIt)
{
    std::array<int, 4> flags{};
    int count = kSentinel;
    CChannelSelectDlg dialog;
    dialog.SetChannelCount(4);
    dialog.SetResult(&count, flags.data());
    bool stayed = false;
    Run(dialog, [&stayed](CChannelSelectDlg& d) {
        QTest::keyClick(&d, Qt::Key_Return);
        QTest::keyClick(&d, Qt::Key_Escape);
        // Visibility is taken inside the step, because the dialog is closed by the time DoModal
        // returns.
        stayed = d.isVisible();
        Click(d, CChannelSelectDlg::kCancel);
    });
    EXPECT_TRUE(stayed);
    // A key that acted as OK would have stored 0, the number of ticked boxes, over the sentinel.
    EXPECT_EQ(count, kSentinel);
}

// No channel: the small window, no box, a count of zero and no flag written.
TEST_F(ChannelSelect, NoChannelsGiveTheSmallWindowAndACountOfZero)
{
    std::array<int, 4> flags{kSentinel, kSentinel, kSentinel, kSentinel};
    int count = kSentinel;
    CChannelSelectDlg dialog;
    dialog.SetChannelCount(0);
    dialog.SetResult(&count, flags.data());
    const int result = Run(dialog, [](CChannelSelectDlg& d) {
        EXPECT_EQ(d.size(), QSize(394, 82));
        EXPECT_EQ(d.GetRows(), 0);
        for (int k = 0; k < CChannelSelectDlg::kMaxChannels; ++k)
            EXPECT_EQ(d.GetCheck(k), nullptr) << k;
        harnixtest::SaveScreenshot(d, "popup-channels-0.png");
        Click(d, CChannelSelectDlg::kOk);
    });
    EXPECT_EQ(result, win::IDOK);
    // OK still reports a result here: the count goes from the sentinel to 0, although there is no
    // box to read.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flags, (std::array<int, 4>{kSentinel, kSentinel, kSentinel, kSentinel})) << "no flag to write";
}

TEST_F(ChannelSelect, SixteenChannelsPicture)
{
    // Alternating flags put ticked and unticked boxes into each of the four full rows of the
    // picture.
    std::array<int, 16> flags{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    int count = 0;
    CChannelSelectDlg dialog;
    dialog.SetChannelCount(16);
    dialog.SetResult(&count, flags.data());
    Run(dialog, [](CChannelSelectDlg& d) {
        EXPECT_EQ(d.GetRows(), 4);
        EXPECT_TRUE(harnixtest::SaveScreenshot(d, "popup-channels-16.png"));
        Click(d, CChannelSelectDlg::kCancel);
    });
}

} // namespace

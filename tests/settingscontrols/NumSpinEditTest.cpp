// The numeric edit, the spin and their container: formatting, the caret
// rule, typed sequences, steps in and out of the range, page keys, layout
// and looks.

#include "ControlTestSupport.h"
#include "FakeWindowTimers.h"
#include "NumEditRules.h"
#include "NumSpinEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace numedit;

// Pins the numeric rules as tables over plain functions, then drives the assembled control with
// key and mouse events. A typed character goes to the inner QLineEdit and is filtered by caret
// position, decimals and range; a step from the keys or the spin computes a new value and writes
// it only inside the range. Accepted digits and steps notify the parent window, whose records the
// tests count. A fake timer hub replaces real time, so the arrow repeat can be checked to the
// millisecond.
TEST(NumEditRules, FormattingTable)
{
    // Halves round away from zero, unlike printf, which gives 2 for 2.5 with no decimals. 1.005f
    // is stored slightly below 1.005 and must still give 1.01. A negative count of decimals acts
    // as 0, and too large a count is cut to a limit.
    const struct {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.44f, 0, "2"},      {2.44f, 2, "2.44"},   {1.005f, 2, "1.01"},     {2.5f, 0, "3"},
        {-2.44f, 0, "-2"},    {99.999f, 1, "100.0"}, {0.0f, 3, "0.000"},     {13.0f, 0, "13"},
        {0.125f, 2, "0.13"},  {7.0f, -3, "7"},       {1.5f, 40, "1.50000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(NumEditRules, CanInsertAtCaretTable)
{
    // L is the length of the text, p the caret and d the index of the point. For "12.55" with 2
    // decimals, L is 5 and d is 2: at caret 3, L - p = 2 reaches d and the digit is let in; at
    // caret 4 it is 1, and L - d = 3 exceeds 2, so it is refused. L - d counts the point and the
    // decimals already there, so a value of at most `decimals` leaves room for one more.
    const struct {
        const char* text;
        int caret, decimals;
        bool allowed;
    } cases[] = {
        // No point: only within the last `decimals` places (with 0 only at the end).
        {"10", 2, 0, true},   {"10", 1, 0, false},  {"10", 0, 0, false},  {"", 0, 0, true},
        {"123", 1, 2, true},  {"123", 0, 2, false},
        // Never at or before a minus sign.
        {"-5", 0, 0, false},  {"-5", 1, 0, false},  {"-5", 2, 0, true},
        // With a point at d: L - p >= d, else not when p - d > decimals, else L - d <= decimals.
        {"12.5", 0, 2, true}, {"12.5", 2, 2, true}, {"12.5", 3, 2, true}, {"12.5", 4, 2, true},
        {"12.55", 5, 2, false}, {"12.55", 4, 2, false}, {"12.55", 3, 2, true},
        {"1.5", 3, 0, false}, {"1.5", 2, 0, true} /* L - p >= d lets it in */, {"1.5", 1, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanInsertAtCaret(c.text, c.caret, c.decimals), c.allowed)
            << "'" << c.text << "' at " << c.caret << " with " << c.decimals;
}

TEST(NumEditRules, AcceptDigitTable)
{
    // A digit must pass the caret rule and then the range, tested on the whole number the text
    // would become. A 0 before "10" would still read as 10, inside the range, so there it is the
    // caret rule that refuses. Decimals do not count against the maximum.
    const struct {
        const char* text;
        int caret;
        char digit;
        float minimum, maximum;
        int decimals;
        bool accepted;
    } cases[] = {
        {"10", 2, '5', 0, 100, 0, false},  // 105 > 100
        {"10", 2, '0', 0, 100, 0, true},
        {"10", 0, '0', 0, 100, 0, false},  // not at the end
        {"", 0, '7', 0, 100, 0, true},
        {"", 0, '7', 10, 100, 0, false},   // 7 < 10
        {"1.5", 3, '5', 0, 2, 2, true},    // atoi("1.55") = 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptDigit(c.text, c.caret, c.digit, c.minimum, c.maximum, c.decimals), c.accepted)
            << "'" << c.digit << "' into '" << c.text << "' at " << c.caret;
}

TEST(NumEditRules, AtoITable)
{
    // Reading stops at the first character that is not part of the number. Clamping matters
    // because the C atoi leaves overflow undefined; here an overlong entry stays a large number.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"  -42abc", -42},
        {"99999999999999", 2147483647},  // clamped
        {"x1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtoI(c.text), c.value) << "'" << c.text << "'";
}

TEST(NumEditRules, ClassifyCharTable)
{
    const struct {
        char ch;
        EChar kind;
    } cases[] = {
        {'0', EChar::Digit}, {'9', EChar::Digit},  {'\b', EChar::Backspace}, {'.', EChar::Dot},
        {'-', EChar::Minus}, {'+', EChar::Plus},   {'a', EChar::Other},
        {'\x16', EChar::Other},  // Ctrl+V as a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyChar(c.ch), c.kind) << static_cast<int>(c.ch);
}

TEST(NumEditRules, StepTable)
{
    // The result is value - delta * step, so a negative delta raises the value: 3 - (-10 * 1) =
    // 13. The computed value is returned even when it falls outside the range; bApply alone says
    // whether it may be written.
    const struct {
        float value;
        int delta;
        float step, minimum, maximum;
        float result;
        bool apply;
    } cases[] = {
        {3, -10, 1.0f, 0, 100, 13.0f, true},
        {99.5f, -1, 1.0f, 0, 100, 100.5f, false},        // past the maximum: not applied
        {0.1f, -1, 0.1f, 0, 1, 0.1f + 0.1f, true},       // single precision
    };
    for (const auto& c : cases) {
        const tagSTEP s = Step(c.value, c.delta, c.step, c.minimum, c.maximum);
        EXPECT_EQ(s.fValue, c.result) << c.value << " by " << c.delta;
        EXPECT_EQ(s.bApply, c.apply) << c.value << " by " << c.delta;
    }
}

TEST(NumEditRules, UpDownPosTable)
{
    // The delta is not added to the result. Positions 0 and 998 come back as they are, while -1
    // and 999 are put back to 500, far from both ends.
    const struct {
        int pos, delta, result;
    } cases[] = {
        {0, -1, 0},
        {-1, -1, 500},
        {999, 1, 500},
        {998, 1, 998},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpDownPos(c.pos, c.delta), c.result) << c.pos << " by " << c.delta;
}

TEST(NumEditRules, SpinGeometryAndLayoutTable)
{
    // The two halves share the coordinate 12 because a RECT's bottom is exclusive. The arrows
    // mirror each other, with tips 3 from the top and 3 from the bottom (24 - 3 = 21), but the tip
    // is point 0 in the upper one and point 2 in the lower.
    const tagSPINGEOMETRY g = SpinGeometry(win::RECT{0, 0, 16, 24});
    const struct {
        const char* what;
        int value, expected;
    } geometry[] = {
        {"up button's bottom", g.rcUp.bottom, 12},
        {"down button's top", g.rcDown.top, 12},
        {"up arrow's tip x", g.ptUp[0].x, 8},
        {"up arrow's tip y", g.ptUp[0].y, 3},
        {"up arrow's base y", g.ptUp[1].y, 8},
        {"down arrow's tip y", g.ptDown[2].y, 21},
    };
    for (const auto& c : geometry)
        EXPECT_EQ(c.value, c.expected) << c.what;

    const struct {
        int cx, cy;
        int editRight, spinLeft, spinWidth;
    } layouts[] = {
        {100, 24, 84, 84, 16},
        {29, 24, 29, 29, 0},  // too narrow for the spin: the edit takes it all
    };
    for (const auto& c : layouts) {
        const tagSPINLAYOUT l = SpinEditLayout(c.cx, c.cy);
        EXPECT_EQ(l.rcEdit.right, c.editRight) << c.cx;
        EXPECT_EQ(l.rcSpin.left, c.spinLeft) << c.cx;
        EXPECT_EQ(l.rcSpin.right - l.rcSpin.left, c.spinWidth) << c.cx;
    }
}

namespace {

// Each test starts at 0 in a range of 0 to 100, with no decimals and a step of 1. The timer hub is
// the first member, so it is there before the window and its controls and outlives them.
struct CSpinEditFixture : ::testing::Test {
    CFakeTimerHub timers;
    CControlWindow window;
    CNumSpinEdit* field = nullptr;
    void SetUp() override
    {
        window.resize(300, 120);
        field = new CNumSpinEdit;
        const win::RECT r{20, 20, 140, 46};
        ASSERT_TRUE(field->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, &r, &window, 3008));
        field->SetDecimals(0);
        field->SetStep(1.0f);
        field->SetValue(0);
        field->SetRange(0, 100);
        ShowAndWait(window);
    }
    QLineEdit* Line() const { return field->GetEdit()->LineEdit(); }
    std::string Text() const { return field->GetEdit()->GetWindowText(); }
    // Puts the caret at the end on each call, because with 0 decimals a digit is accepted nowhere
    // else and an earlier SetValue or key may have left the caret elsewhere.
    void TypeAtEnd(const char* keys)
    {
        field->GetEdit()->setFocus();
        Line()->setCursorPosition(static_cast<int>(Line()->text().size()));
        QTest::keyClicks(Line(), keys);
    }
    // A running total since the window was made; the tests do not reset it, so later checks
    // include the earlier notifications.
    int Notes() const { return static_cast<int>(window.Of('N').size()); }
    // In window coordinates: the field starts at (20, 20) and is 120 wide, and 8 is half the
    // spin's width of 16. The field is 26 high, so a y of 4 hits the upper half and 20 the lower.
    QPoint SpinAt(int y) const { return QPoint(20 + 120 - 8, 20 + y); }
};

} // namespace

TEST_F(CSpinEditFixture, BothPartsCarryTheContainersIdAndShareTheRow)
{
    EXPECT_EQ(GetDlgCtrlID(field->GetEdit()), 3008);
    EXPECT_EQ(GetDlgCtrlID(field->GetSpin()), 3008);
    EXPECT_EQ(field->GetEdit()->geometry(), QRect(0, 0, 104, 26));
    EXPECT_EQ(field->GetSpin()->geometry(), QRect(104, 0, 16, 26));
    EXPECT_EQ(field->GetEditTextColor(), gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
    EXPECT_EQ(Text(), "0");
    field->resize(29, 26);
    EXPECT_EQ(field->GetEdit()->geometry(), QRect(0, 0, 29, 26));
    EXPECT_EQ(field->GetSpin()->width(), 0);
}

TEST_F(CSpinEditFixture, TypedDigitsAreFilteredAgainstTheRange)
{
    field->SetValue(10);
    TypeAtEnd("5");
    EXPECT_EQ(Text(), "10");
    // A refused digit is silent; only the accepted 0 below raises the count.
    EXPECT_EQ(Notes(), 0);
    TypeAtEnd("0");
    EXPECT_EQ(Text(), "100");
    ASSERT_EQ(Notes(), 1);
    EXPECT_EQ(window.Of('N')[0].nId, 3008);
    EXPECT_EQ(window.Of('N')[0].nCode, NM_SKINACTION);
    // Not at the end with 0 decimals; letters and pasting keys are dropped.
    field->SetValue(10);
    Line()->setCursorPosition(0);
    QTest::keyClick(Line(), Qt::Key_1);
    QTest::keyClicks(Line(), "x.");
    QTest::keyClick(Line(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "10");
    // Backspace and Delete edit as usual, without a notification.
    const int before = Notes();
    Line()->setCursorPosition(2);
    QTest::keyClick(Line(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "1");
    // Backspace left the caret behind the 1, where Delete would find nothing to remove.
    Line()->setCursorPosition(0);
    QTest::keyClick(Line(), Qt::Key_Delete);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Notes(), before);
}

TEST_F(CSpinEditFixture, ATypedDigitReplacesTheSelection)
{
    struct Row {
        float value;
        int from, length;  // the selection
        const char* keys;
        const char* text;
    };
    const Row rows[] = {
        {10, 0, 2, "5", "5"},      // select-all, then a digit
        {10, 0, 2, "57", "57"},    // and the next one appends
        {99, 0, 2, "0", "0"},
        {42, 1, 1, "7", "47"},     // part of the text
        {10, 0, 2, "x", "10"},     // a letter still changes nothing
    };
    // The digit is judged against the text without the selection. With "10" selected, a 5 gives
    // "5"; judged as an addition it would be 105 and refused.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        field->SetValue(r.value);
        field->GetEdit()->setFocus();
        Line()->setSelection(r.from, r.length);
        QTest::keyClicks(Line(), r.keys);
        EXPECT_EQ(Text(), r.text);
    }
    // The range still counts against what the text becomes.
    field->SetValue(10);
    Line()->setSelection(1, 1);
    QTest::keyClicks(Line(), "5");
    EXPECT_EQ(Text(), "15");
    field->SetRange(0, 35);
    field->SetValue(30);
    Line()->setSelection(1, 1);
    QTest::keyClicks(Line(), "9");
    // A refused digit must also leave the selected 0 in place, or the text would shrink to "3".
    EXPECT_EQ(Text(), "30") << "39 is past the end of the range";
}

TEST_F(CSpinEditFixture, SignKeysAndDecimals)
{
    field->SetValue(5);
    TypeAtEnd("-");
    EXPECT_EQ(Text(), "-5");  // below the minimum: the page must check before saving
    TypeAtEnd("+");
    EXPECT_EQ(Text(), "5");
    TypeAtEnd("+");
    EXPECT_EQ(Text(), "5");
    EXPECT_EQ(Notes(), 0);

    field->SetDecimals(2);
    field->SetValue(1.5f);
    EXPECT_EQ(Text(), "1.50");
    field->SetValue(2.44f);
    TypeAtEnd("9");  // a third decimal
    EXPECT_EQ(Text(), "2.44");
    field->SetValue(2);
    EXPECT_EQ(Text(), "2.00");
    // Written straight into the line edit because SetValue would give "2.00", which already has
    // its point and both decimals.
    Line()->setText("2");
    TypeAtEnd(".");
    TypeAtEnd(".");
    EXPECT_EQ(Text(), "2.");
    TypeAtEnd("75");
    EXPECT_EQ(Text(), "2.75");
    EXPECT_FLOAT_EQ(field->GetValue(), 2.75f);
}

TEST_F(CSpinEditFixture, StepsNotifyAlwaysAndWriteOnlyInsideTheRange)
{
    field->SetValue(3);
    field->GetEdit()->setFocus();
    QTest::keyClick(Line(), Qt::Key_PageUp);
    EXPECT_EQ(Text(), "13");
    QTest::keyClick(Line(), Qt::Key_PageDown);
    EXPECT_EQ(Text(), "3");
    QTest::keyClick(Line(), Qt::Key_Up);
    EXPECT_EQ(Text(), "4");
    QTest::keyClick(Line(), Qt::Key_Down);
    EXPECT_EQ(Text(), "3");
    EXPECT_EQ(Notes(), 4);

    // An attempt past the range is still reported: the text stays at 95, but the count rises and
    // the spin keeps 105 as its last value. SetValue itself adds nothing to the count.
    field->SetValue(95);
    QTest::keyClick(Line(), Qt::Key_PageUp);  // 105: outside
    EXPECT_EQ(Text(), "95");
    EXPECT_EQ(Notes(), 5);
    EXPECT_FLOAT_EQ(field->GetSpin()->GetLastValue(), 105.0f);
    field->SetValue(0);
    QTest::keyClick(Line(), Qt::Key_Down);
    EXPECT_EQ(Text(), "0");
    EXPECT_EQ(Notes(), 6);
}

TEST_F(CSpinEditFixture, ArrowsStepAtOnceAndRepeatWhileHeld)
{
    field->SetValue(10);
    Press(window, SpinAt(4));  // the up half
    EXPECT_EQ(Text(), "11");
    EXPECT_EQ(field->GetSpin()->GetPressedHalf(), 1);
    timers.Advance(CSpin::FIRST_DELAY_MS - 1);
    EXPECT_EQ(Text(), "11");
    // The missing millisecond completes the first delay and brings one step, and the two repeat
    // periods bring one each: 11 becomes 14.
    timers.Advance(1 + 2 * CSpin::REPEAT_MS);
    EXPECT_EQ(Text(), "14");
    // Moved off the half: the repeat pauses.
    Move(window, SpinAt(20));
    timers.Advance(5 * CSpin::REPEAT_MS);
    EXPECT_EQ(Text(), "14");
    Release(window, SpinAt(20));
    EXPECT_FALSE(timers.IsSet(CSpin::TIMER_REPEAT));
    Click(window, SpinAt(20));  // the down half
    EXPECT_EQ(Text(), "13");
    const int notes = Notes();
    // One for the press, three from the timer and one for the click on the lower half; the paused
    // time added none.
    EXPECT_EQ(notes, 5);
    // Held for seconds the steps grow.
    Press(window, SpinAt(4));
    timers.Advance(CSpin::FIRST_DELAY_MS + 60 * CSpin::REPEAT_MS);
    Release(window, SpinAt(4));
    EXPECT_GT(field->GetValue(), 13 + 61);
}

TEST_F(CSpinEditFixture, PaintedAndPicturedLooks)
{
    EXPECT_EQ(field->GetSpin()->GetLook(), CSpin::LOOK_PAINTED);
    field->SetSpinBitmaps(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(field->GetSpin()->GetLook(), CSpin::LOOK_PAINTED);
    // The grab is of the spin alone, so these coordinates are its own: rows 0 to 12 are the upper
    // half and 13 to 25 the lower.
    QImage shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 2, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(shot, 8, 6), 0u);  // the up triangle
    EXPECT_EQ(PixelAt(shot, 0, 0), 0u);
    Press(window, SpinAt(4));
    shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 2, 2), 0x808080u);
    // Only the pressed half darkens; the lower one keeps its colour.
    EXPECT_EQ(PixelAt(shot, 2, 20), 0xC0C0C0u);
    Release(window, SpinAt(4));

    // Four tiles of 16 x 13, each the size of one half of the spin, in plain colours so that a
    // single pixel tells which tile was drawn. The frame still shows at the corner over the
    // pictures.
    QImage skin(64, 13, QImage::Format_RGB32);
    QPainter p(&skin);
    p.fillRect(0, 0, 16, 13, Qt::red);
    p.fillRect(16, 0, 16, 13, Qt::green);
    p.fillRect(32, 0, 16, 13, Qt::blue);
    p.fillRect(48, 0, 16, 13, Qt::yellow);
    p.end();
    const win::RECT un{0, 0, 16, 13}, up{16, 0, 32, 13}, dn{32, 0, 48, 13}, dp{48, 0, 64, 13};
    field->SetSpinBitmaps(&skin, &un, &up, &dn, &dp);
    EXPECT_EQ(field->GetSpin()->GetLook(), CSpin::LOOK_PICTURES);
    shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 8, 6), 0xFF0000u);
    EXPECT_EQ(PixelAt(shot, 8, 19), 0x0000FFu);
    EXPECT_EQ(PixelAt(shot, 0, 0), Rgb(SKIN_FRAME_COLOR));
    Press(window, SpinAt(20));
    shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 8, 19), 0xFFFF00u);
    Release(window, SpinAt(20));
}

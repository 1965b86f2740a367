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

TEST(NumEditRules, FormattingTable)
{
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

TEST(NumEditRules, DigitsStepsAndTheUpDownPosition)
{
    EXPECT_FALSE(AcceptDigit("10", 2, '5', 0, 100, 0));  // 105 > 100
    EXPECT_TRUE(AcceptDigit("10", 2, '0', 0, 100, 0));
    EXPECT_FALSE(AcceptDigit("10", 0, '0', 0, 100, 0));  // not at the end
    EXPECT_TRUE(AcceptDigit("", 0, '7', 0, 100, 0));
    EXPECT_FALSE(AcceptDigit("", 0, '7', 10, 100, 0));  // 7 < 10
    EXPECT_TRUE(AcceptDigit("1.5", 3, '5', 0, 2, 2));   // atoi("1.55") = 1
    EXPECT_EQ(AtoI("  -42abc"), -42);
    EXPECT_EQ(AtoI("99999999999999"), 2147483647);
    EXPECT_EQ(AtoI("x1"), 0);
    EXPECT_EQ(ClassifyChar('a'), EChar::Other);
    EXPECT_EQ(ClassifyChar('\x16'), EChar::Other);  // Ctrl+V as a character

    tagSTEP s = Step(3, -10, 1.0f, 0, 100);
    EXPECT_EQ(s.fValue, 13.0f);
    EXPECT_TRUE(s.bApply);
    s = Step(99.5f, -1, 1.0f, 0, 100);
    EXPECT_EQ(s.fValue, 100.5f);
    EXPECT_FALSE(s.bApply);
    s = Step(0.1f, -1, 0.1f, 0, 1);  // single precision
    EXPECT_EQ(s.fValue, 0.1f + 0.1f);
    EXPECT_EQ(UpDownPos(0, -1), 0);
    EXPECT_EQ(UpDownPos(-1, -1), 500);
    EXPECT_EQ(UpDownPos(999, 1), 500);
    EXPECT_EQ(UpDownPos(998, 1), 998);

    const tagSPINGEOMETRY g = SpinGeometry(win::RECT{0, 0, 16, 24});
    EXPECT_EQ(g.rcUp.bottom, 12);
    EXPECT_EQ(g.rcDown.top, 12);
    EXPECT_EQ(g.ptUp[0].x, 8);
    EXPECT_EQ(g.ptUp[0].y, 3);
    EXPECT_EQ(g.ptUp[1].y, 8);
    EXPECT_EQ(g.ptDown[2].y, 21);
    EXPECT_EQ(SpinEditLayout(100, 24).rcSpin.left, 84);
    EXPECT_EQ(SpinEditLayout(100, 24).rcEdit.right, 84);
    EXPECT_EQ(SpinEditLayout(29, 24).rcEdit.right, 29);
    EXPECT_EQ(SpinEditLayout(29, 24).rcSpin.right - SpinEditLayout(29, 24).rcSpin.left, 0);
}

namespace {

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
    void TypeAtEnd(const char* keys)
    {
        field->GetEdit()->setFocus();
        Line()->setCursorPosition(static_cast<int>(Line()->text().size()));
        QTest::keyClicks(Line(), keys);
    }
    int Notes() const { return static_cast<int>(window.Of('N').size()); }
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
    QImage shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 2, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(shot, 8, 6), 0u);  // the up triangle
    EXPECT_EQ(PixelAt(shot, 0, 0), 0u);
    Press(window, SpinAt(4));
    shot = field->GetSpin()->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 2, 2), 0x808080u);
    EXPECT_EQ(PixelAt(shot, 2, 20), 0xC0C0C0u);
    Release(window, SpinAt(4));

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

/*
 * Exercises labels, panels and edits inside a recording window, checking stored settings, painted
 * pixels and the notifications that reach the window. The label and panel tests mostly count or
 * sample colours in a grabbed image. The edit tests go from plain change reports and byte limits
 * to field rules: length limits, joined lines and number ranges. Those share a small helper that
 * owns a window with one edit and collects both the text at every change report and each message
 * for the user. Messages go to a sink that is set for the helper's lifetime, so two helpers must
 * not live at the same time.
 */
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "UiTestSupport.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <climits>
#include <string>
#include <vector>

namespace {

QRgb Rgb(QRgb c)
{
    return c & 0xFFFFFF;
}

// Counts the pixels of exactly this colour, alpha ignored; blended edge pixels of text do not
// count. The loops add height and width because QRect's bottom and right are one less than the
// end. The area must lie inside the image.
int CountColour(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y < area.top() + area.height(); ++y)
        for (int x = area.left(); x < area.left() + area.width(); ++x)
            n += Rgb(image.pixel(x, y)) == Rgb(colour);
    return n;
}

} // namespace

TEST(SkinLabel, AlignmentSelectsTheFormat)
{
    CRecordingWindow window;
    const win::RECT rect{0, 0, 100, 20};
    // The formats are the Win32 DrawText flags: 0x24 is a single line centred vertically, and 1 or
    // 2 is added for centred or right-aligned text. An alignment outside 1 to 3 gives 0.
    struct {
        short alignment;
        win::UINT format;
    } cases[] = {{1, 0x24}, {2, 0x25}, {3, 0x26}, {0, 0}, {4, 0}};
    for (const auto& c : cases) {
        // A local label declared after the window is destroyed before it, so the window never
        // holds a dead child.
        CSkinLabel label;
        ASSERT_TRUE(label.Create("t", &rect, &window, 1, win::FALSE, 1, c.alignment));
        EXPECT_EQ(label.GetFormat(), c.format) << c.alignment;
    }
}

TEST(SkinLabel, BackModeAcceptsOnlyOneAndTwo)
{
    CRecordingWindow window;
    const win::RECT rect{0, 0, 100, 20};
    CSkinLabel label;
    label.Create("t", &rect, &window, 1, win::FALSE, 5, 1);
    EXPECT_EQ(label.GetBackMode(), CSkinLabel::BACK_OPAQUE);  // anything but 1 is opaque at creation
    label.SetBackMode(1);
    EXPECT_EQ(label.GetBackMode(), CSkinLabel::BACK_TRANSPARENT);
    // An unknown mode is ignored here, unlike at creation, where it would have meant opaque.
    label.SetBackMode(3);
    EXPECT_EQ(label.GetBackMode(), CSkinLabel::BACK_TRANSPARENT);
    // Choosing a back colour switches the label to opaque, even when no redraw is asked for.
    label.SetBackColor(0x0000FF, win::FALSE);
    EXPECT_EQ(label.GetBackMode(), CSkinLabel::BACK_OPAQUE);
}

TEST(SkinLabel, ATransparentTextChangeLeavesNoTrace)
{
    CRecordingWindow window(QColor(0x10, 0x20, 0x30));
    const win::RECT rect{20, 20, 220, 60};
    auto* label = new CSkinLabel;
    label->Create("WWWWWWWWWWWWWWWW", &rect, &window, 1205, win::FALSE, 1, 2);
    label->SetTextColor(win::RGB(255, 255, 255), win::TRUE);
    ShowAndWait(window);
    const QRect area(20, 20, 200, 40);
    // The threshold is loose because the number of pure white pixels depends on the font.
    EXPECT_GT(CountColour(window.grab().toImage(), area, qRgb(255, 255, 255)), 50);
    label->SetText("", win::TRUE);
    QApplication::processEvents();
    // Every one of the 8000 pixels must be background again, so leftovers of the old glyphs would
    // show.
    EXPECT_EQ(CountColour(window.grab().toImage(), area, window.m_background.rgb()), 200 * 40);
    // Starts non-empty to prove that GetText overwrites its argument even when the label has no
    // text.
    std::string text = "x";
    label->GetText(text);
    EXPECT_EQ(text, "");
}

TEST(SkinLabel, OpaqueLabelFillsWithItsBackColour)
{
    CRecordingWindow window;
    const win::RECT rect{10, 10, 60, 30};
    auto* label = new CSkinLabel;
    // The empty text keeps glyphs away from the sampled pixel.
    label->Create("", &rect, &window, 1, win::FALSE, 2, 2);
    label->SetBackColor(win::RGB(0, 128, 0), win::TRUE);
    ShowAndWait(window);
    EXPECT_EQ(ShownAt(window, {30, 20}), 0x008000u);
}

TEST(SkinLabel, PressesReachTheWindowLabelsNeverNotify)
{
    CRecordingWindow window;
    const win::RECT rect{0, 0, 100, 30};
    auto* label = new CSkinLabel;
    label->Create("drag me", &rect, &window, 1, win::FALSE, 1, 1);
    window.move(50, 50);
    ShowAndWait(window);
    // Read after showing, since the window may only get its final position then.
    const QPoint start = window.pos();
    DragBy(window, QPoint(20, 10), QPoint(20, 20));
    // The drag starts on the label, yet the window moves by the same 20 by 20: the press was
    // passed on.
    EXPECT_EQ(window.pos(), start + QPoint(20, 20));
    EXPECT_TRUE(window.reports.empty());
}

TEST(SkinPanel, CaptionStopsAtTheFirstNegativeCoordinate)
{
    CSkinPanel panel;
    // The values are checked and stored one at a time: x, then y, then the text. A negative x
    // therefore changes nothing, while a negative y leaves the new x behind with the old y and
    // text.
    EXPECT_FALSE(panel.SetCaption(-1, 5, "a"));
    EXPECT_EQ(panel.GetCaptionX(), 0);
    EXPECT_EQ(panel.GetCaptionY(), 0);
    EXPECT_FALSE(panel.SetCaption(5, -1, "a"));
    EXPECT_EQ(panel.GetCaptionX(), 5);  // x was stored first
    EXPECT_EQ(panel.GetCaptionY(), 0);
    EXPECT_EQ(panel.GetCaption(), "");
    EXPECT_TRUE(panel.SetCaption(10, 10, "Group"));
    EXPECT_EQ(panel.GetCaption(), "Group");
}

TEST(SkinPanel, TilesItsBackgroundAndDrawsACaptionWithAWhiteEdge)
{
    CRecordingWindow window;
    QImage picture = testskin::Picture();
    const win::RECT rect{10, 10, 110, 60};
    auto* panel = new CSkinPanel;
    panel->Create(&rect, &window, 9038, WS_CHILD | WS_VISIBLE | WS_BORDER);
    EXPECT_TRUE(panel->HasBorder());
    // The border is one pixel wide, so tiling starts at x = 11 and repeats every 40. Offset 25
    // falls in the green half, and offset 45 is 5 into the second tile, so red again.
    const win::RECT part{0, 0, 40, 10};  // red then green halves
    EXPECT_TRUE(panel->SetBackground(&picture, &part));
    EXPECT_EQ(panel->GetBackgroundMode(), 2);
    panel->SetCaption(10, 10, "ABC");
    ShowAndWait(window);
    const QImage shown = window.grab().toImage();
    EXPECT_EQ(Rgb(shown.pixel(10, 10)), 0u);                      // the border
    EXPECT_EQ(Rgb(shown.pixel(11, 50)), Rgb(testskin::kRed));    // tiled from the client's corner
    EXPECT_EQ(Rgb(shown.pixel(11 + 25, 50)), Rgb(testskin::kGreen));
    EXPECT_EQ(Rgb(shown.pixel(11 + 45, 50)), Rgb(testskin::kRed));
    // The caption position counts from the client corner: 11 + 10 = 21.
    const QRect captionArea(21, 21, 40, 20);
    EXPECT_GT(CountColour(shown, captionArea, qRgb(0, 0, 0)), 10);
    EXPECT_GT(CountColour(shown, captionArea, qRgb(255, 255, 255)), 3);

    // Without a part rectangle the call returns false, but it still changes the mode from 2 to 1.
    EXPECT_FALSE(panel->SetBackground(&picture, nullptr));
    EXPECT_EQ(panel->GetBackgroundMode(), 1);
}

TEST(SkinEdit, ProgramAndUserChangesRaiseEnChange)
{
    CRecordingWindow window;
    const win::RECT rect{10, 10, 200, 34};
    auto* edit = new CSkinEdit;
    ASSERT_TRUE(edit->Create(ES_AUTOHSCROLL, &rect, &window, 5059));
    ShowAndWait(window);
    edit->SetWindowText("Lobby");
    // Counts only this edit's EN_CHANGE, so other reports do not disturb the number.
    auto changes = [&] {
        int n = 0;
        for (const auto& r : window.reports)
            n += r.chKind == 'C' && r.nId == 5059 && r.nCode == EN_CHANGE;
        return n;
    };
    // Setting the text from the program raises one report, and the key typed below adds a second.
    EXPECT_EQ(changes(), 1);
    edit->setFocus();
    QTest::keyClicks(edit->LineEdit(), "!");
    EXPECT_EQ(edit->GetWindowText(), "Lobby!");
    EXPECT_EQ(changes(), 2);
}

TEST(SkinEdit, LimitCountsBytesAndNeverSplitsACharacter)
{
    CRecordingWindow window;
    const win::RECT rect{10, 10, 200, 34};
    auto* edit = new CSkinEdit;
    edit->Create(ES_AUTOHSCROLL, &rect, &window, 1);
    edit->SetLimitText(5);
    // The first three characters take 4 bytes. The second é would make 6, over the limit of 5, so
    // it is dropped whole and one byte stays free.
    edit->SetWindowText("ab\xC3\xA9\xC3\xA9");  // a b é é: 6 bytes
    EXPECT_EQ(edit->GetWindowText(), "ab\xC3\xA9");
    ShowAndWait(window);
    edit->setFocus();
    // Typing goes in at the caret, so it is moved to the end first. The x fills the fifth byte and
    // the y is refused.
    edit->LineEdit()->end(false);
    QTest::keyClicks(edit->LineEdit(), "xy");
    EXPECT_EQ(edit->GetWindowText(), "ab\xC3\xA9x");
}

TEST(SkinEdit, StylesAndDisabledColours)
{
    CRecordingWindow window;
    const win::RECT rect{10, 10, 200, 34};
    auto* number = new CSkinEdit;
    number->Create(ES_NUMBER, &rect, &window, 1);
    ShowAndWait(window);
    number->setFocus();
    // The letter is dropped as it is typed, and the digits around it stay.
    QTest::keyClicks(number->LineEdit(), "1a2");
    EXPECT_EQ(number->GetWindowText(), "12");

    auto* password = new CSkinEdit;
    password->Create(ES_PASSWORD | ES_READONLY, &rect, &window, 2);
    EXPECT_EQ(password->LineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->LineEdit()->isReadOnly());

    auto* multi = new CSkinEdit;
    multi->Create(ES_MULTILINE | WS_VSCROLL, &rect, &window, 3);
    ASSERT_NE(multi->TextEdit(), nullptr);
    multi->SetWindowText("one\r\ntwo");
    // Looks only for the second line's text, leaving open how the line break is returned.
    EXPECT_NE(multi->GetWindowText().find("two"), std::string::npos);

    auto* coloured = new CSkinEdit;
    // Placed below the other edits, which share one rectangle, so none of them covers the sampled
    // point.
    const win::RECT r2{10, 50, 200, 74};
    coloured->Create(0, &r2, &window, 4);
    coloured->SetBackColor(win::RGB(0, 0, 128));
    coloured->SetTextColor(win::RGB(255, 255, 0));
    QApplication::processEvents();
    // Pure blue also checks the byte order: with red and blue swapped this would read 0x800000.
    EXPECT_EQ(ShownAt(window, {100, 62}), 0x000080u);
    coloured->setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(ShownAt(window, {100, 62}), 0xD4D0C8u);  // the system's disabled colours, not its own
}

namespace {

// An edit with a field rule in a window, and what its EN_CHANGE reports and
// the messages it raises (through the message sink, so nothing waits).
struct tagFIELD {
    CRecordingWindow window;
    CSkinEdit* edit = new CSkinEdit;
    std::vector<std::string> reported;
    std::vector<std::string> messages;

    explicit tagFIELD(win::DWORD style = ES_AUTOHSCROLL)
    {
        const win::RECT rect{10, 10, 300, 60};
        edit->Create(style, &rect, &window, 7);
        // Stores the text as it is at the moment of the report, so a too long text that is cut
        // only afterwards would be caught. The lambdas here and below hold this object's address,
        // so it must not be copied or moved.
        QObject::connect(edit, &CSkinEdit::Command, [this](int, int code) {
            if (code == EN_CHANGE)
                reported.push_back(edit->GetWindowText());
        });
        SetMessageSinkForTesting([this](const std::string& text) { messages.push_back(text); });
        ShowAndWait(window);
        edit->setFocus();
    }
    // Takes the sink away before the vector it writes to is destroyed.
    ~tagFIELD() { SetMessageSinkForTesting(nullptr); }
    // Null for a multi-line edit, which is how Paste tells which of the two editors to use.
    QLineEdit* Line() const { return edit->LineEdit(); }
    void Paste(const QString& text) const
    {
        QGuiApplication::clipboard()->setText(text);
        if (Line())
            Line()->paste();
        else
            edit->TextEdit()->paste();
    }
};

} // namespace

// A text too long for its field is cut in the edit, whoever puts it there:
// what was there stays and the part just typed or pasted is cut, never inside
// a character; EN_CHANGE never reports the long text; the user is told once.
TEST(SkinEdit, AFieldLimitCutsTheEnteredPartAndTellsOnce)
{
    // Built from the program's own text and the limit of 5, so the expected message follows a
    // change of wording.
    const std::string told = FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 5);
    struct Row {
        const char* before;
        int caret;             // where the typing or paste goes in
        QString entered;
        bool paste;            // else typed key by key; null before = set by the program
        std::string shown;
        int caretAfter;
    };
    // The room left is 5 minus the bytes already there. In "abXY" one byte is free, so only the 1
    // of "1234" goes in. In the é row 3 bytes are free, enough for one two-byte character but not
    // two; its caret of 3 counts characters, not bytes.
    const Row rows[] = {
        {"ab", 2, QStringLiteral("cdefgh"), false, "abcde", 5},
        {"abXY", 2, QStringLiteral("1234"), true, "ab1XY", 3},
        {"ab", 2, QStringLiteral("\u00e9\u00e9\u00e9"), true, "ab\xC3\xA9", 3},  // two bytes each
        {"ab", 0, QStringLiteral("wxyz"), true, "wxyab", 3},
        {nullptr, 0, QStringLiteral("abcdefg"), false, "abcde", 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        tagFIELD f;
        f.edit->SetWindowText(r.before ? r.before : "");
        f.edit->SetFieldLimit(5);
        // Forgets the report raised by the starting text, so the checks below see only what the
        // entry caused.
        f.reported.clear();
        if (!r.before) {
            f.edit->SetWindowText(r.entered.toStdString().c_str());
        } else {
            f.Line()->setCursorPosition(r.caret);
            if (r.paste)
                f.Paste(r.entered);
            else
                QTest::keyClicks(f.Line(), r.entered);
            EXPECT_EQ(f.Line()->cursorPosition(), r.caretAfter);
        }
        EXPECT_EQ(f.edit->GetWindowText(), r.shown);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(f.reported.empty());
        EXPECT_EQ(f.reported.back(), r.shown);
        // Looks at every report and not just the last, so a long text reported for a moment fails
        // too.
        for (const std::string& text : f.reported)
            EXPECT_LE(text.size(), 5u) << text;
        // One message in total, although typing "cdefgh" after "ab" has three keys refused.
        EXPECT_EQ(f.messages, std::vector<std::string>{told});
    }
}

// A field told once is told again only after its text was under the limit.
TEST(SkinEdit, AFieldLimitToldOnceUntilTheTextIsShortAgain)
{
    tagFIELD f;
    f.edit->SetFieldLimit(3);
    // The d is refused and told; e and f are refused silently.
    QTest::keyClicks(f.Line(), "abcdef");
    EXPECT_EQ(f.messages.size(), 1u);
    QTest::keyClick(f.Line(), Qt::Key_Backspace);
    // After the backspace leaves "ab", x fills the field again and y goes over the limit, which
    // brings the second message.
    QTest::keyClicks(f.Line(), "xy");
    EXPECT_EQ(f.edit->GetWindowText(), "abx");
    EXPECT_EQ(f.messages.size(), 2u);
}

// A field the settings file keeps on one line: pasted lines are joined, the
// edit shows them so, and the user is told.
TEST(SkinEdit, OneLineFieldsJoinPastedLines)
{
    // Covers both the single-line and the multi-line editor, as the rule must hold for either.
    for (const win::DWORD style : {win::DWORD(ES_AUTOHSCROLL), win::DWORD(ES_MULTILINE | ES_WANTRETURN)}) {
        tagFIELD f(style);
        f.edit->SetOneLine(true);
        f.edit->SetFieldLimit(12);
        f.Paste(QStringLiteral("one\ntwo\nthree four"));
        // Joined with spaces the text has 18 characters, and the limit then keeps the first 12.
        // Joining and cutting happen in the same paste and share one message.
        EXPECT_EQ(f.edit->GetWindowText(), "one two thre");
        EXPECT_EQ(f.reported.back(), "one two thre");
        EXPECT_EQ(f.messages.size(), 1u) << "one paste, one message";
    }
}

// A number field: only what a number of its range can be typed; a number
// beyond the range is set to its nearer end, and the range named; a number
// below a range above 0 waits for CheckNumberFields.
TEST(SkinEdit, NumberRangesCorrectVisiblyOrRefuseAtTheCheck)
{
    struct Row {
        long long minimum, maximum;
        const char* typed;
        std::string shown;
        std::vector<std::string> messages;
        bool passes;  // CheckNumberFields
    };
    // For "2500" the third key already gives 250, which becomes 100; the last 0 makes 1000, which
    // is set back without a second message. A minus is refused when the range has no negative
    // numbers. In -50 to 50 it must be let in as the start of a number, so a lone minus is caught
    // only by the check. An empty field passes where 0 is in the range and fails for 1 to 10.
    const Row rows[] = {
        {0, 100, "250", "100", {"The number must be from 0 to 100; it has been set to 100."}, true},
        {0, 100, "2500", "100", {"The number must be from 0 to 100; it has been set to 100."}, true},
        {0, 100, "-7a", "7", {}, true},
        {0, 100, "", "", {}, true},
        {-50, 50, "-70", "-50", {"The number must be from -50 to 50; it has been set to -50."}, true},
        {-50, 50, "-", "-", {"Enter a whole number from -50 to 50."}, false},
        {INT_MIN, INT_MAX, "99999999999", "2147483647",
         {"The number must be from -2147483648 to 2147483647; it has been set to 2147483647."}, true},
        {1, 10, "0", "0", {"Enter a whole number from 1 to 10."}, false},
        {1, 10, "", "", {"Enter a whole number from 1 to 10."}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.minimum) + ".." + std::to_string(r.maximum) + " " + r.typed);
        tagFIELD f;
        f.edit->SetNumberRange(r.minimum, r.maximum);
        QTest::keyClicks(f.Line(), r.typed);
        EXPECT_EQ(f.edit->GetWindowText(), r.shown);
        // With nothing typed there may be no report at all, and that counts as the empty text.
        EXPECT_EQ(f.reported.empty() ? std::string() : f.reported.back(), r.shown);
        // Must run before the messages are compared, because the "Enter a whole number" text is
        // raised by this call.
        EXPECT_EQ(CheckNumberFields(&f.window), r.passes);
        EXPECT_EQ(f.messages, r.messages);
        long long value = 0;
        // GetNumber has to agree with the check: a field that is refused yields no value.
        EXPECT_EQ(f.edit->GetNumber(value), r.passes);
    }
    // A disabled field is not stored, so not checked.
    tagFIELD f;
    f.edit->SetNumberRange(1, 10);
    // The last row above shows the same empty field being refused while enabled, so passing here
    // is due to the disabling alone.
    f.edit->setEnabled(false);
    EXPECT_TRUE(CheckNumberFields(&f.window));
}

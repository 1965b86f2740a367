// The masked edit: its rules, and keystroke tables typed into the control.

#include "ControlTestSupport.h"
#include "MaskEdit.h"
#include "MaskEditModel.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <variant>

using namespace maskedit;

namespace {
// Checks the mask rules first as plain functions, then through real keystrokes sent to a
// CMaskEdit. Both use the same date pattern: ten positions, with literal dashes at indexes 4 and 7
// and digit places elsewhere. The control tests set the mask, then the text, show the window and
// type into the inner QLineEdit, so the control's own handling runs before text and caret are
// compared.
const QString kDate = QStringLiteral("####-##-##");
}

TEST(MaskEditModel, PlacesCaretAndFill)
{
    EXPECT_EQ(BuildDisplay(kDate, u'_'), QStringLiteral("____-__-__"));
    EXPECT_EQ(BuildDisplay(QStringLiteral("?/#"), u'*'), QStringLiteral("*/*"));
    // FillText puts the characters in order into the open places and steps over the dashes. Eight
    // digits fill the date, four leave prompts in month and day, and the last four of twelve find
    // no place and are dropped.
    EXPECT_EQ(FillText(kDate, u'_', QStringLiteral("20240506")), QStringLiteral("2024-05-06"));
    EXPECT_EQ(FillText(kDate, u'_', QStringLiteral("2024")), QStringLiteral("2024-__-__"));
    EXPECT_EQ(FillText(kDate, u'_', QStringLiteral("202405061234")), QStringLiteral("2024-05-06"));
    EXPECT_EQ(FillText(kDate, u'_', QStringLiteral("ab")), QStringLiteral("ab__-__-__"));  // any character here

    EXPECT_EQ(AcceptChar(kDate, 0, u'7'), QChar(u'7'));
    EXPECT_FALSE(AcceptChar(kDate, 0, u'x'));
    EXPECT_EQ(AcceptChar(kDate, 4, u'7'), QChar(u'-'));  // a literal keeps itself
    EXPECT_FALSE(AcceptChar(kDate, 10, u'7'));
    EXPECT_EQ(AcceptChar(QStringLiteral("?#"), 0, u'Q'), QChar(u'Q'));
    EXPECT_FALSE(AcceptChar(QStringLiteral("?#"), 0, u'5'));
    EXPECT_FALSE(AcceptChar(QStringLiteral("?#"), 0, QChar(0xE9)));  // letters of the C locale only

    // The position is where the caret stands after an edit; the function only moves it off
    // literals. Going left it skips a dash before the caret, so 5 becomes 4 but 4 stays. Going
    // right it skips a dash after it, so 4 becomes 5.
    const struct {
        int position;
        bool left;
        int caret;
    } carets[] = {{5, true, 4}, {4, true, 4}, {3, true, 3}, {0, true, 0}, {4, false, 5},
                  {7, false, 8}, {10, false, 10}, {11, false, 11}, {8, true, 7}};
    for (const auto& c : carets)
        EXPECT_EQ(NextCaretPos(kDate, c.position, c.left), c.caret) << c.position << (c.left ? " left" : " right");
    EXPECT_EQ(NextCaretPos(QStringLiteral("--#"), 2, true), 0);  // only literals before
}

TEST(MaskEditModel, UpdateAfterEachKindOfEdit)
{
    QString display = QStringLiteral("2024-05-06");
    // The control's own update changes nothing.
    EXPECT_FALSE(ApplyUpdate(kDate, u'_', display, display, 3, ELastKey::Other));
    // A typed character at the start of the text leaves nothing before the caret.
    EXPECT_FALSE(ApplyUpdate(kDate, u'_', display, QStringLiteral("024-05-06"), 0, ELastKey::Other));
    EXPECT_EQ(display, QStringLiteral("2024-05-06"));
    // Backspace on the first month digit: the caret goes back over the dash.
    EXPECT_EQ(ApplyUpdate(kDate, u'_', display, QStringLiteral("2024-5-06"), 5, ELastKey::Backspace), 4);
    // The display is input and output at once. The edit shortened the text to nine characters, and
    // the update puts a prompt into the gap so that the later digits keep their places.
    EXPECT_EQ(display, QStringLiteral("2024-_5-06"));
    // Delete leaves the caret at 6, where the gap is refilled; it then goes on to 7 and over the
    // dash to 8.
    EXPECT_EQ(ApplyUpdate(kDate, u'_', display, QStringLiteral("2024-_-06"), 6, ELastKey::Delete), 8);
    EXPECT_EQ(display, QStringLiteral("2024-__-06"));
}

namespace {

struct tagKEYCASE {
    const char* what;
    const char* start;  // SetText, or null for the bare mask
    // A length of 0 stands for a plain caret at selStart.
    int selStart, selLength;
    std::vector<std::variant<char, Qt::Key>> keys;
    const char* text;
    int caret;
};

} // namespace

TEST(MaskEdit, KeystrokeTable)
{
    // In "typing onto a dash" the caret is at 4: the 7 is lost because the dash keeps itself, the
    // caret goes to 5, and the 0 lands there, leaving the caret at 6.
    const tagKEYCASE cases[] = {
        {"type a year", nullptr, 0, 0, {'2', '0', '2', '4'}, "2024-__-__", 5},
        {"a letter on a digit place", nullptr, 0, 0, {'a'}, "____-__-__", 1},
        {"then digits go on", nullptr, 0, 0, {'a', '7'}, "_7__-__-__", 2},
        {"Backspace over a dash", "20240506", 5, 0, {Qt::Key_Backspace}, "2024-05-06", 4},
        {"and the digit before it", "20240506", 5, 0, {Qt::Key_Backspace, Qt::Key_Backspace}, "202_-05-06", 3},
        {"Delete on a digit", "20240506", 0, 0, {Qt::Key_Delete}, "_024-05-06", 1},
        {"Delete before a dash", "20240506", 3, 0, {Qt::Key_Delete}, "202_-05-06", 5},
        {"select all and type", "20240506", 0, 10, {'1'}, "1024-05-06", 1},
        {"typing at the end", "20240506", 10, 0, {'5'}, "2024-05-06", 10},
        {"typing onto a dash", "2024", 4, 0, {'7', '0'}, "2024-0_-__", 6},
        {"Backspace at the start", "20240506", 0, 0, {Qt::Key_Backspace}, "2024-05-06", 0},
        {"a month after a backspace", "20240506", 7, 0, {Qt::Key_Backspace, '1'}, "2024-01-06", 8},
        {"a refused character still moves on", "20240506", 5, 0, {'1', 'x', '2'}, "2024-15-26", 9},
    };
    for (const tagKEYCASE& c : cases) {
        CControlWindow window;
        // Declared after the window so that it is destroyed first; a Qt parent deletes the
        // children it still has, which must not happen to a stack object.
        CMaskEdit edit;
        const win::RECT r{10, 10, 150, 36};
        ASSERT_TRUE(edit.Create(&r, &window, 9217));
        edit.SetMask("####-##-##", '_');
        if (c.start)
            edit.SetText(c.start);
        ShowAndWait(window);
        QLineEdit* line = edit.LineEdit();
        line->setFocus();
        line->setSelection(c.selStart, c.selLength);
        if (c.selLength == 0)
            line->setCursorPosition(c.selStart);
        for (const auto& key : c.keys) {
            if (std::holds_alternative<char>(key))
                QTest::keyClicks(line, QString(QChar(std::get<char>(key))));
            else
                QTest::keyClick(line, std::get<Qt::Key>(key));
        }
        EXPECT_EQ(edit.GetWindowText(), c.text) << c.what;
        EXPECT_EQ(edit.GetCaret(), c.caret) << c.what;
        EXPECT_EQ(edit.GetDisplay(), QString::fromLatin1(c.text)) << c.what;
    }
}

TEST(MaskEdit, EveryChangeReportedShowsTheWholeTemplate)
{
    CControlWindow window;
    CMaskEdit edit;
    const win::RECT r{10, 10, 150, 36};
    ASSERT_TRUE(edit.Create(&r, &window, 9217));
    std::vector<std::string> seen;
    // Connected before SetMask and SetText, so changes they report are checked too. The text is
    // read inside the handler, which would catch a half-edited state.
    QObject::connect(&edit, &CSkinEdit::Command, [&](int, int code) {
        if (code == EN_CHANGE)
            seen.push_back(edit.GetWindowText());
    });
    edit.SetMask("####-##-##", '_');
    edit.SetText("20240506");
    ShowAndWait(window);
    edit.LineEdit()->setFocus();
    edit.LineEdit()->setCursorPosition(5);
    QTest::keyClicks(edit.LineEdit(), "1x2");
    QTest::keyClick(edit.LineEdit(), Qt::Key_Backspace);
    ASSERT_GT(seen.size(), 4u);
    for (const std::string& text : seen) {
        // Fatal on purpose: the indexes below need a text of full length.
        ASSERT_EQ(text.size(), 10u) << text;
        EXPECT_EQ(text[4], '-');
        EXPECT_EQ(text[7], '-');
    }
    // 1 on the month, x refused (the caret still passes the dash), 2 on the
    // day, Backspace back to its prompt.
    EXPECT_EQ(edit.GetWindowText(), "2024-15-_6");
    int year = 0, month = 0, day = 0;
    // The dashes in the format consume those in the text, so the month reads as 15 and not -15.
    // The prompt then stops the third %d, which leaves two conversions and day at 0.
    ASSERT_EQ(std::sscanf(edit.GetWindowText().c_str(), "%d-%d-%d", &year, &month, &day), 2);
    EXPECT_EQ(year, 2024);
    Shoot(window, QStringLiteral("control-maskedit.png"));
}

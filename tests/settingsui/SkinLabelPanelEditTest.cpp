#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QRgb Rgb(QRgb c)
{
    return c & 0xFFFFFF;
}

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
    struct {
        short alignment;
        win::UINT format;
    } cases[] = {{1, 0x24}, {2, 0x25}, {3, 0x26}, {0, 0}, {4, 0}};
    for (const auto& c : cases) {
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
    label.SetBackMode(3);
    EXPECT_EQ(label.GetBackMode(), CSkinLabel::BACK_TRANSPARENT);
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
    EXPECT_GT(CountColour(window.grab().toImage(), area, qRgb(255, 255, 255)), 50);
    label->SetText("", win::TRUE);
    QApplication::processEvents();
    EXPECT_EQ(CountColour(window.grab().toImage(), area, window.m_background.rgb()), 200 * 40);
    std::string text = "x";
    label->GetText(text);
    EXPECT_EQ(text, "");
}

TEST(SkinLabel, OpaqueLabelFillsWithItsBackColour)
{
    CRecordingWindow window;
    const win::RECT rect{10, 10, 60, 30};
    auto* label = new CSkinLabel;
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
    const QPoint start = window.pos();
    DragBy(window, QPoint(20, 10), QPoint(20, 20));
    EXPECT_EQ(window.pos(), start + QPoint(20, 20));
    EXPECT_TRUE(window.reports.empty());
}

TEST(SkinPanel, CaptionStopsAtTheFirstNegativeCoordinate)
{
    CSkinPanel panel;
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
    const QRect captionArea(21, 21, 40, 20);
    EXPECT_GT(CountColour(shown, captionArea, qRgb(0, 0, 0)), 10);
    EXPECT_GT(CountColour(shown, captionArea, qRgb(255, 255, 255)), 3);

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
    auto changes = [&] {
        int n = 0;
        for (const auto& r : window.reports)
            n += r.chKind == 'C' && r.nId == 5059 && r.nCode == EN_CHANGE;
        return n;
    };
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
    edit->SetWindowText("ab\xC3\xA9\xC3\xA9");  // a b é é: 6 bytes
    EXPECT_EQ(edit->GetWindowText(), "ab\xC3\xA9");
    ShowAndWait(window);
    edit->setFocus();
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
    EXPECT_NE(multi->GetWindowText().find("two"), std::string::npos);

    auto* coloured = new CSkinEdit;
    const win::RECT r2{10, 50, 200, 74};
    coloured->Create(0, &r2, &window, 4);
    coloured->SetBackColor(win::RGB(0, 0, 128));
    coloured->SetTextColor(win::RGB(255, 255, 0));
    QApplication::processEvents();
    EXPECT_EQ(ShownAt(window, {100, 62}), 0x000080u);
    coloured->setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(ShownAt(window, {100, 62}), 0xD4D0C8u);  // the system's disabled colours, not its own
}

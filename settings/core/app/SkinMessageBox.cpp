/*
 * Turns a Windows-style message request into a modal QMessageBox and the user's choice back into a
 * Windows result code. The text comes in directly or by number through the skin lookup, with a
 * number filled in first where wanted, and these routes end in the same function. There one table
 * pairs each Qt button with its result and serves the button set, the default, the escape button
 * and the answer.
 */
#include "SkinMessageBox.h"

#include "Gdi.h"
#include "Vinchar.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

const char* kMessageStyle = R"(
QMessageBox { background: #141B23; }
QMessageBox QLabel { color: #E6EDF3; font-family: "Liberation Sans"; font-size: 15px; }
QPushButton { background: #243140; color: #E8EEF4; border: 1px solid #3B4E60; padding: 6px 22px; min-width: 64px;
              font-family: "Liberation Sans"; font-size: 14px; font-weight: bold; }
QPushButton:default { background: #1F6E8C; border-color: #3FB6DC; }
QPushButton:pressed { background: #1B2530; }
)";

} // namespace

int ShowMessageBox(QWidget* parent, const char* text, win::UINT type, const char* caption)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("SkinMessageBox"));
    box.setStyleSheet(QString::fromLatin1(kMessageStyle));
    box.setWindowTitle(gdi::FromAnsi(caption ? caption : kMessageCaption));
    box.setText(gdi::FromAnsi(text ? text : ""));
    // A text holding something like "<b>" is shown as typed; Qt's automatic detection could
    // otherwise take it for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    switch (type & 0xF0) {
    case win::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case win::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case win::MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case win::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }

    struct tagBUTTON {
        QMessageBox::StandardButton button;
        int result;
    };
    // The order counts: the second entry is the one MB_DEFBUTTON2 selects and the last one answers
    // Escape, so a Yes/No box that is closed gives IDNO.
    std::vector<tagBUTTON> buttons;
    switch (type & 0x0F) {
    case win::MB_OKCANCEL: buttons = {{QMessageBox::Ok, win::IDOK}, {QMessageBox::Cancel, win::IDCANCEL}}; break;
    case win::MB_YESNO: buttons = {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}}; break;
    case win::MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}, {QMessageBox::Cancel, win::IDCANCEL}};
        break;
    case win::MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, win::IDRETRY}, {QMessageBox::Cancel, win::IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, win::IDOK}}; break;
    }
    QMessageBox::StandardButtons standard;
    for (const tagBUTTON& b : buttons)
        standard |= b.button;
    box.setStandardButtons(standard);
    // With a lone OK button the flag is ignored, as there is no second entry to index.
    const bool second = (type & win::MB_DEFBUTTON2) && buttons.size() > 1;
    box.setDefaultButton(buttons[second ? 1 : 0].button);
    // Closing the box without a button is its cancel (or its only button).
    box.setEscapeButton(buttons.back().button);

    box.exec();
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    for (const tagBUTTON& b : buttons)
        if (b.button == chosen)
            return b.result;
    // Reached when the clicked button matches no entry, as when the box ended without a click. A
    // single button then counts as pressed; any other set gives IDCANCEL, even Yes/No.
    return buttons.size() == 1 ? buttons[0].result : win::IDCANCEL;
}

int SkinMessageBox(int textId, win::UINT type, const char* caption, QWidget* parent)
{
    return ShowMessageBox(parent, Vinchar_GetText(textId, VINCHAR_SET_MAIN), type, caption);
}

// Scans by hand instead of calling printf. With 5, "%d of 100%%" becomes "5 of 100%", while
// "%d/%d" comes back unchanged. Null gives an empty text.
std::string FormatSkinNumber(const char* text, int number)
{
    const std::string source = text ? text : "";
    std::string out;
    int conversions = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '%') {
            out += source[i];
            continue;
        }
        if (i + 1 < source.size() && source[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 1 < source.size() && source[i + 1] == 'd' && conversions == 0) {
            out += std::to_string(number);
            ++conversions;
            ++i;
        } else {
            // Drops what was built so far, so a refused text keeps its "%%" too. A lone "%" at the
            // end also lands here.
            return source;
        }
    }
    return out;
}

// The formatted string is a temporary that lives until the whole call expression ends, so its
// c_str() stays valid while the box is open.
int SkinMessageBoxNumber(int textId, int number, win::UINT type, const char* caption, QWidget* parent)
{
    return ShowMessageBox(parent, FormatSkinNumber(Vinchar_GetText(textId, VINCHAR_SET_MAIN), number).c_str(), type,
                          caption);
}

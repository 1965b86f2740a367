/*
 * Shows modal Qt message boxes behind Win32-style type flags and ID results. Calls that take a
 * skin text number fetch the text and, like the plain-text ones, end in ShowMessageBox, which
 * turns the flags into an ordered button list and maps the chosen button back to its result. The
 * default caption and the test sink share one mutex, which is released before a box or sink runs.
 */
#include "SkinMessageBox.h"

#include "Gdi.h"
#include "SkinLook.h"
#include "Vinchar.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
MessageSink g_sink;
// Kept apart from the text, so a caption set to empty does not fall back to the application's
// name.
bool g_captionSet = false;

// A function's own, so that a program object built before main can set it.
std::string& Caption()
{
    static std::string caption;
    return caption;
}

// Order in a list of these carries meaning: the first is the default button, the second is the
// default under MB_DEFBUTTON2, and the last answers for a closed box.
struct tagBUTTON {
    QMessageBox::StandardButton button;
    int result;
};

std::vector<tagBUTTON> ButtonsOf(win::UINT type)
{
    // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, whose low digit 4
    // gives Yes and No. An unlisted set gets a lone OK.
    switch (type & 0x0F) {
    case win::MB_OKCANCEL: return {{QMessageBox::Ok, win::IDOK}, {QMessageBox::Cancel, win::IDCANCEL}};
    case win::MB_YESNO: return {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}};
    case win::MB_YESNOCANCEL:
        return {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}, {QMessageBox::Cancel, win::IDCANCEL}};
    case win::MB_RETRYCANCEL: return {{QMessageBox::Retry, win::IDRETRY}, {QMessageBox::Cancel, win::IDCANCEL}};
    default: return {{QMessageBox::Ok, win::IDOK}};
    }
}

} // namespace

void SetMessageCaption(const char* caption)
{
    std::lock_guard lock(g_mutex);
    Caption() = caption ? caption : "";
    g_captionSet = true;
}

std::string MessageCaption()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_captionSet)
            return Caption();
    }
    return QCoreApplication::applicationName().toStdString();
}

void SetMessageSinkForTesting(MessageSink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

int ShowMessageBox(QWidget* parent, const char* text, win::UINT type, const char* caption)
{
    const std::vector<tagBUTTON> buttons = ButtonsOf(type);
    const bool second = (type & win::MB_DEFBUTTON2) && buttons.size() > 1;

    // The sink may be called off the GUI thread: no widget before it.
    MessageSink sink;
    {
        // The sink is copied here and called after the lock is released, so it may open another
        // box or replace itself without deadlocking on this non-recursive mutex.
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(text ? text : "");
        return buttons[second ? 1 : 0].result;
    }

    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("SkinMessageBox"));
    ApplySkinLook(&box);
    box.setWindowTitle(gdi::FromAnsi(caption ? caption : MessageCaption().c_str()));
    box.setText(gdi::FromAnsi(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    switch (type & 0xF0) {
    case win::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case win::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case win::MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case win::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }

    QMessageBox::StandardButtons standard;
    for (const tagBUTTON& b : buttons)
        standard |= b.button;
    box.setStandardButtons(standard);
    box.setDefaultButton(buttons[second ? 1 : 0].button);
    // Closing the box without a button is its cancel (or its only button).
    box.setEscapeButton(buttons.back().button);

    box.exec();
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    for (const tagBUTTON& b : buttons)
        if (b.button == chosen)
            return b.result;
    // Reached when no button counts as clicked, as when CSignalQuit ends the box through
    // QDialog::done: a lone OK gives IDOK, but a Yes/No box gives IDCANCEL, which neither of its
    // buttons returns.
    return buttons.size() == 1 ? buttons[0].result : win::IDCANCEL;
}

int SkinMessageBox(int textId, win::UINT type, const char* caption, QWidget* parent)
{
    return ShowMessageBox(parent, Vinchar_GetText(textId, VINCHAR_SET_MAIN), type, caption);
}

std::string FormatSkinNumber(const char* text, int number)
{
    const std::string source = text ? text : "";
    std::string out;
    int conversions = 0;
    // One pass builds the result: "50%% of %d" with 7 becomes "50% of 7". A second %d, a form such
    // as %5d or a lone % at the end discards it and returns the source, with any %% still doubled.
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
            return source;
        }
    }
    return out;
}

int SkinMessageBoxNumber(int textId, int number, win::UINT type, const char* caption, QWidget* parent)
{
    return ShowMessageBox(parent, FormatSkinNumber(Vinchar_GetText(textId, VINCHAR_SET_MAIN), number).c_str(), type,
                          caption);
}

std::string ProgramNotStartedText(const std::string& program)
{
    const std::size_t slash = program.find_last_of("/\\");
    // Either separator ends the folder part, so "C:\Rec/View.exe" gives "View.exe"; a bare name
    // passes unchanged.
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    return "The program \"" + name + "\" could not be started.";
}

void ShowSkinMessage(const char* text, QWidget* parent)
{
    ShowMessageBox(parent, text, win::MB_OK | win::MB_ICONEXCLAMATION);
}

void ShowSkinTextMessage(int textId, QWidget* parent)
{
    SkinMessageBox(textId, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, parent);
}

/*
 * Keeps the mask's template on show by letting the edit change its text first and then overwriting
 * the result. A key press is only recorded; the update that follows hands the changed text, the
 * caret and that key to maskedit::ApplyUpdate, which alters m_strDisplay, and the display is
 * written back with the new caret.
 */
#include "MaskEdit.h"

#include "Gdi.h"
#include "MaskEditModel.h"
#include "SkinDefs.h"

#include <QKeyEvent>
#include <QLineEdit>

CMaskEdit::CMaskEdit(QWidget* parent) : CSkinEdit(parent) {}

CMaskEdit::~CMaskEdit() = default;

win::BOOL CMaskEdit::Create(const win::RECT* rect, QWidget* parent, win::UINT id)
{
    return CSkinEdit::Create(ES_AUTOHSCROLL, rect, parent, id);
}

void CMaskEdit::SetMask(const char* mask, char prompt)
{
    m_strMask = gdi::FromAnsi(mask);
    m_chPrompt = QChar::fromLatin1(prompt);
    // The display is set before the window text, so an update raised by that write finds the two
    // equal and changes nothing.
    m_strDisplay = maskedit::BuildDisplay(m_strMask, m_chPrompt);
    SetWindowText(gdi::ToAnsi(m_strDisplay).c_str());
}

void CMaskEdit::SetText(const char* text)
{
    m_strDisplay = maskedit::FillText(m_strMask, m_chPrompt, gdi::FromAnsi(text));
    SetWindowText(gdi::ToAnsi(m_strDisplay).c_str());
}

int CMaskEdit::GetCaret() const
{
    return LineEdit() ? LineEdit()->cursorPosition() : 0;
}

bool CMaskEdit::OnKeyPress(QKeyEvent* event)
{
    m_bDeleteKey = event->key() == Qt::Key_Delete;
    m_bBackspaceKey = event->key() == Qt::Key_Backspace;
    return false;
}

void CMaskEdit::OnUpdate()
{
    QLineEdit* line = LineEdit();
    if (!line)
        return;
    const QString text = line->text();
    const int selStart = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const maskedit::ELastKey key = m_bBackspaceKey ? maskedit::ELastKey::Backspace
                                   : m_bDeleteKey  ? maskedit::ELastKey::Delete
                                                   : maskedit::ELastKey::Other;
    const std::optional<int> caret = maskedit::ApplyUpdate(m_strMask, m_chPrompt, m_strDisplay, text, selStart, key);
    if (!caret)
        return;
    line->setText(m_strDisplay);
    // With an empty mask a typed character gives caret 1 for a display of length 0; the minimum
    // brings it back to 0.
    const int at = std::min(*caret, static_cast<int>(m_strDisplay.size()));
    line->setSelection(at, 0);
    line->setCursorPosition(at);
}

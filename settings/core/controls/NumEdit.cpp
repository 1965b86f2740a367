/*
 * Filters typed characters before the line edit sees them and keeps the value as nothing but its
 * text. OnKeyPress sorts each character with numedit::ClassifyChar, inserts accepted ones itself
 * and returns true to swallow the key, or false to leave it to the edit. GetValue parses the text
 * again on each call, so there is no second copy to keep in step.
 */
#include "NumEdit.h"

#include "Gdi.h"
#include "NumEditRules.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QKeyEvent>
#include <QLineEdit>

CNumEdit::CNumEdit(QWidget* parent) : CSkinEdit(parent) {}

CNumEdit::~CNumEdit() = default;

void CNumEdit::SetValue(float value)
{
    SetWindowText(numedit::FormatValue(value, m_nDecimals).c_str());
}

float CNumEdit::GetValue() const
{
    return numedit::AtoF(GetWindowText());
}

// The text already shown is not checked against the new limits; they apply to digits typed
// afterwards.
void CNumEdit::SetRange(float minimum, float maximum)
{
    m_fMin = minimum;
    m_fMax = maximum;
}

void CNumEdit::NotifyOwner()
{
    const int id = GetDlgCtrlID(this);
    // A slot connected to Changed may delete this control, so the members are read again only if
    // the guard still holds.
    QPointer<CNumEdit> self(this);
    emit Changed(id);
    if (!self || !m_pOwner)
        return;
    if (CSkinWindowBase* owner = CSkinWindowBase::FromWidget(m_pOwner))
        owner->OnNotify(id, NM_SKINACTION, nullptr);
}

bool CNumEdit::OnKeyPress(QKeyEvent* event)
{
    QLineEdit* line = LineEdit();
    const QString typed = event->text();
    // Keys that make no character (arrows, Home, End, Delete) work as usual.
    if (!line || typed.size() != 1 || event->key() == Qt::Key_Delete)
        return false;
    const char16_t code = typed.at(0).unicode();
    if (code == u'\t')
        return false;
    if (code > 0x7F)
        return true;
    const char ch = static_cast<char>(code);
    const std::string text = GetWindowText();
    // A typed character replaces the selection: it is judged against the
    // text as it will be without the selected part, at the selection's start.
    std::string kept = text;
    int caret = line->cursorPosition();
    if (line->hasSelectedText()) {
        const QString rest = line->text().remove(line->selectionStart(), line->selectedText().size());
        kept = rest.toStdString();
        caret = line->selectionStart();
    }
    switch (numedit::ClassifyChar(ch)) {
    case numedit::EChar::Digit:
        if (numedit::AcceptDigit(kept, caret, ch, m_fMin, m_fMax, m_nDecimals)) {
            // Inserted before the notification, so an owner that calls GetValue from it reads the
            // new number. The insert also replaces any selection.
            line->insert(QString(QChar(ch)));
            NotifyOwner();
        }
        return true;
    case numedit::EChar::Backspace: return false;
    case numedit::EChar::Dot:
        if (kept.find('.') == std::string::npos && numedit::CanInsertAtCaret(kept, caret, m_nDecimals))
            line->insert(QStringLiteral("."));
        return true;
    // The sign works on the whole text, whatever the caret or selection: "5" becomes "-5" and a
    // second minus brings back "5".
    case numedit::EChar::Minus: SetValue(-numedit::AtoF(text)); return true;
    case numedit::EChar::Plus:
        if (numedit::AtoF(text) <= 0)
            SetValue(-numedit::AtoF(text));
        return true;
    case numedit::EChar::Other: return true;
    }
    return true;
}

/*
 * Joins a numeric edit and a spin into one control. Both children exist from construction, so
 * setters can be called before Create, which then gives them their windows, links them and names
 * the parent as the owner of both. Resizing shares out the width, and an event filter on the inner
 * line edit turns the arrow and page keys into spin steps.
 */
#include "NumSpinEdit.h"

#include "Gdi.h"
#include "NumEditRules.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QKeyEvent>
#include <QLineEdit>

CNumSpinEdit::CNumSpinEdit(QWidget* parent)
    : QWidget(parent), m_crEditText(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT)), m_pSpin(new CSpin),
      m_pEdit(new CNumEdit)
{
}

CNumSpinEdit::~CNumSpinEdit()
{
    // The spin goes first because it was given the edit as its buddy. Deleting a child also takes
    // it off this widget's list, so the base destructor does not delete it again.
    delete m_pSpin;
    delete m_pEdit;
}

win::BOOL CNumSpinEdit::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    const win::RECT none{};
    // Both children get the container's own id, so the owner sees one control. Their rectangles
    // are empty here because the layout below places them.
    m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL | ES_RIGHT, &none, this, id);
    m_pSpin->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, &none, this, id);
    m_pSpin->SetBuddy(m_pEdit);
    m_pSpin->SetColors(win::RGB(192, 192, 192), win::RGB(128, 128, 128), win::RGB(0, 0, 0), win::RGB(0, 0, 0));
    m_pOwner = parent;
    m_pSpin->SetOwner(parent);
    m_pEdit->SetOwner(parent);
    m_pEdit->SetTextColor(m_crEditText);
    // The keyboard focus lies in the inner line edit, so its keys have to be caught there, ahead
    // of its own handling.
    if (QLineEdit* line = m_pEdit->LineEdit())
        line->installEventFilter(this);
    setFocusProxy(m_pEdit);
    // Called directly so that the children are placed at once, without waiting for a resize event;
    // the handler does not use its argument.
    resizeEvent(nullptr);
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

void CNumSpinEdit::resizeEvent(QResizeEvent*)
{
    m_nWidth = width();
    m_nHeight = height();
    const numedit::tagSPINLAYOUT layout = numedit::SpinEditLayout(m_nWidth, m_nHeight);
    m_pEdit->setGeometry(gdi::ToQRect(layout.rcEdit));
    m_pSpin->setGeometry(gdi::ToQRect(layout.rcSpin));
}

bool CNumSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_pEdit && watched == m_pEdit->LineEdit()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        // Up is negative because numedit::Step subtracts the delta: with a step of 0.5, -10 stands
        // for a rise of 5. Returning true keeps the key from the line edit.
        case Qt::Key_PageUp: m_pSpin->StepValue(-10); return true;
        case Qt::Key_PageDown: m_pSpin->StepValue(10); return true;
        case Qt::Key_Up: m_pSpin->OnDeltaPos(-1); return true;
        case Qt::Key_Down: m_pSpin->OnDeltaPos(1); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CNumSpinEdit::SetSpinBitmaps(const QImage* skin, const win::RECT* upNormal, const win::RECT* upPressed,
                                  const win::RECT* downNormal, const win::RECT* downPressed)
{
    m_pSpin->SetBitmaps(skin, upNormal, upPressed, downNormal, downPressed);
}

void CNumSpinEdit::SetDecimals(int decimals)
{
    m_pEdit->SetDecimals(decimals);
}

void CNumSpinEdit::SetValue(float value)
{
    m_pEdit->SetValue(value);
}

float CNumSpinEdit::GetValue() const
{
    return m_pEdit->GetValue();
}

void CNumSpinEdit::SetStep(float step)
{
    m_pSpin->SetStep(step);
}

void CNumSpinEdit::SetRange(float minimum, float maximum)
{
    // Both need the limits: the spin for its steps, the edit for typed digits.
    m_pSpin->SetRange(minimum, maximum);
    m_pEdit->SetRange(minimum, maximum);
}

void CNumSpinEdit::SetFont(const QFont* font, win::BOOL redraw)
{
    m_pEdit->SetFont(font, redraw);
}

void CNumSpinEdit::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    // Kept in a member because the edit is handed a pointer, which must stay valid after this call
    // returns.
    m_fontOwn = gdi::FontFromLogFont(*lf);
    m_pEdit->SetFont(&m_fontOwn, redraw);
}

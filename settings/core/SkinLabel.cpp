/*
 * Draws one text over either its parent's background or a solid colour. Create attaches the label
 * to its parent and sets its look; the setters then change stored state and, where asked, schedule
 * a repaint that paintEvent carries out from that state. The back mode decides both whether the
 * background is filled and, for text changes, whether the parent's area is repainted too.
 */
#include "SkinLabel.h"

#include "Gdi.h"
#include "SkinWindowBase.h"

#include <QEvent>
#include <QPainter>

CSkinLabel::CSkinLabel(QWidget* parent) : QWidget(parent) {}

CSkinLabel::~CSkinLabel() = default;

win::BOOL CSkinLabel::Create(const char* text, const win::RECT* rect, QWidget* parent, win::UINT id,
                             win::BOOL border, short backMode, short alignment)
{
    if (!parent || !rect)
        return win::FALSE;
    // Qt hides a widget when its parent changes, hence the show() at the end. From here on the
    // parent also deletes the label if nobody has done so before.
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    m_bBorder = border != 0;
    m_strText = text ? text : "";
    // An unlisted alignment leaves the format untouched, which is 0 on a fresh label.
    switch (alignment) {
    case 1: m_nFormat = FORMAT_LEFT; break;
    case 2: m_nFormat = FORMAT_CENTER; break;
    case 3: m_nFormat = FORMAT_RIGHT; break;
    default: break;
    }
    m_nBackMode = backMode == BACK_TRANSPARENT ? BACK_TRANSPARENT : BACK_OPAQUE;
    show();
    return win::TRUE;
}

void CSkinLabel::SetTextColor(win::COLORREF colour, win::BOOL redraw)
{
    m_crText = colour;
    if (redraw)
        update();
}

void CSkinLabel::SetBackColor(win::COLORREF colour, win::BOOL redraw)
{
    m_crBack = colour;
    // The switch to opaque happens even without a redraw; only SetBackMode or another Create makes
    // the label transparent again.
    m_nBackMode = BACK_OPAQUE;
    if (redraw)
        update();
}

void CSkinLabel::SetBackMode(short mode)
{
    // Other values are ignored, unlike in Create, where 0 would end up opaque.
    if (mode != BACK_TRANSPARENT && mode != BACK_OPAQUE)
        return;
    m_nBackMode = mode;
    RepaintUnder();
}

void CSkinLabel::SetText(const char* text, win::BOOL redraw)
{
    m_strText = text ? text : "";
    // The new text is stored but the old one stays on screen until the next paint.
    if (!redraw)
        return;
    if (m_nBackMode == BACK_TRANSPARENT)
        RepaintUnder();
    else
        update();
}

void CSkinLabel::RepaintUnder()
{
    // The parent paints its background under a transparent label before the
    // label paints over it.
    if (parentWidget() && isVisible())
        parentWidget()->update(geometry());
    else
        update();
}

void CSkinLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        RepaintUnder();  // enabled or not, the label looks the same
    QWidget::changeEvent(event);
}

void CSkinLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The frame goes first and leaves a smaller rectangle, so neither the fill nor the text layout
    // starts from the frame's area.
    const QRect client = m_bBorder ? gdi::DrawBorder(painter, rect()) : rect();
    if (m_nBackMode == BACK_OPAQUE)
        painter.fillRect(client, gdi::ToQColor(m_crBack));
    painter.setFont(m_font.Get());
    painter.setPen(gdi::ToQColor(m_crText));
    win::RECT r = gdi::FromQRect(client);
    gdi::DrawText(painter, gdi::FromAnsi(m_strText), &r, m_nFormat);
}

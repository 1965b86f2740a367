/*
 * Paints one of two faces cut from a shared skin bitmap, chosen by the kind, hover and latch
 * state. The bitmap and lock are borrowed through SetSkin and must stay alive while the button
 * uses them. Face itself does not lock; paintEvent does so around it.
 */
#include "HoverButton.h"

#include <QMouseEvent>
#include <QPainter>

CHoverButton::CHoverButton(int id, QWidget* parent) : QAbstractButton(parent), m_nId(id)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void CHoverButton::SetSkin(std::mutex* lock, const QImage* bitmap, int width, int height, int normalX, int normalY,
                           int hotX, int hotY, EButtonKind kind)
{
    m_pLock = lock;
    m_pBitmap = bitmap;
    m_nWidth = width;
    m_nHeight = height;
    m_nNormalX = normalX;
    m_nNormalY = normalY;
    m_nHotX = hotX;
    m_nHotY = hotY;
    m_kind = kind;
    resize(std::max(0, width), std::max(0, height));
}

void CHoverButton::SetLatched(bool latched)
{
    m_bLatched = latched;
    // On a visible button repaint runs paintEvent before returning, and that locks the skin mutex,
    // so the caller must not be holding it.
    repaint();
}

QImage CHoverButton::Face() const
{
    if (!m_pBitmap || m_pBitmap->isNull() || m_nWidth <= 0 || m_nHeight <= 0)
        return {};
    const bool hot = ShowsHighlight(m_kind, m_bHover, m_bLatched);
    return m_pBitmap->copy(hot ? m_nHotX : m_nNormalX, hot ? m_nHotY : m_nNormalY, m_nWidth, m_nHeight);
}

void CHoverButton::paintEvent(QPaintEvent*)
{
    QImage face;
    if (m_pLock) {
        // Face returns its own copy of the pixels, so the lock can be released before drawing.
        std::lock_guard lock(*m_pLock);
        face = Face();
    } else {
        face = Face();
    }
    QPainter painter(this);
    if (!face.isNull())
        painter.drawImage(0, 0, face);
}

void CHoverButton::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    repaint();
    QAbstractButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    repaint();
    QAbstractButton::leaveEvent(event);
}

void CHoverButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        // A BUTTON_PRESS button latches while held, BUTTON_PLAIN stays unlatched, and other kinds
        // flip.
        if (m_kind == BUTTON_PRESS)
            m_bLatched = true;
        else
            m_bLatched = m_kind != BUTTON_PLAIN && !m_bLatched;
    }
    QAbstractButton::mousePressEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_kind == BUTTON_PRESS)
        m_bLatched = false;
    // The base class emits clicked from here, so handlers find a BUTTON_PRESS button already
    // unlatched.
    QAbstractButton::mouseReleaseEvent(event);
}

/*
 * Paints GDI-style shapes and text through a QPainter. Shapes and clips go straight to the
 * painter, while text colour, alignment, background mode and escapement sit in members until
 * TextOut applies them. Selecting a value hands back the old one so that a caller can restore it.
 * Without a painter the state still changes and can be read, but the drawing calls do nothing.
 */
#include "DC.h"

#include "Gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

CDC::CDC(QPainter* painter) : m_pPainter(painter)
{
    if (m_pPainter)
        m_font = m_pPainter->font();
}

CDC::~CDC() = default;

void CDC::AttachPainter(QPainter* painter)
{
    m_pPainter = painter;
    if (m_pPainter)
        m_font = m_pPainter->font();
}

// Just the old font comes back; a caller that wants the old escapement too must read GetEscapement
// first. The angle is kept here because QFont has no place for it, and TextOut turns the text.
QFont CDC::SelectFont(const QFont& font, int escapement)
{
    QFont old = m_font;
    m_font = font;
    m_nEscapement = escapement;
    if (m_pPainter)
        m_pPainter->setFont(font);
    return old;
}

win::COLORREF CDC::SetTextColor(win::COLORREF colour)
{
    const win::COLORREF old = m_crText;
    m_crText = colour;
    return old;
}

win::COLORREF CDC::SetBkColor(win::COLORREF colour)
{
    const win::COLORREF old = m_crBack;
    m_crBack = colour;
    return old;
}

int CDC::SetBkMode(int mode)
{
    const int old = m_nBkMode;
    if (mode == TRANSPARENT || mode == OPAQUE)
        m_nBkMode = mode;
    return old;
}

win::UINT CDC::SetTextAlign(win::UINT align)
{
    const win::UINT old = m_nTextAlign;
    m_nTextAlign = align;
    return old;
}

win::POINT CDC::SetViewportOrg(int x, int y)
{
    // The painter's translation adds up, so just the difference is applied: going from (10, 5) to
    // (50, 20) moves it by (40, 15).
    const win::POINT old = m_ptViewport;
    if (m_pPainter)
        m_pPainter->translate(x - m_ptViewport.x, y - m_ptViewport.y);
    m_ptViewport = win::POINT{x, y};
    return old;
}

void CDC::SelectClipRect(const win::RECT* rect)
{
    if (!m_pPainter)
        return;
    if (!rect) {
        m_pPainter->setClipping(false);
        return;
    }
    // Device coordinates: undo the viewport origin for the clip.
    m_pPainter->setClipRect(gdi::ToQRect(gdi::OffsetRect(*rect, -m_ptViewport.x, -m_ptViewport.y)));
}

void CDC::FillSolidRect(const win::RECT& rect, win::COLORREF colour)
{
    if (m_pPainter && !gdi::IsRectEmpty(rect))
        m_pPainter->fillRect(gdi::ToQRect(rect), gdi::ToQColor(colour));
}

void CDC::FrameRect(const win::RECT& rect, win::COLORREF colour)
{
    if (!m_pPainter || gdi::IsRectEmpty(rect))
        return;
    const QColor c = gdi::ToQColor(colour);
    const int w = gdi::Width(rect), h = gdi::Height(rect);
    // right and bottom are exclusive, so the far edges lie one pixel inside: 0..10 gets lines at 0
    // and 9.
    m_pPainter->fillRect(QRect(rect.left, rect.top, w, 1), c);
    m_pPainter->fillRect(QRect(rect.left, rect.bottom - 1, w, 1), c);
    m_pPainter->fillRect(QRect(rect.left, rect.top, 1, h), c);
    m_pPainter->fillRect(QRect(rect.right - 1, rect.top, 1, h), c);
}

void CDC::Rectangle(const win::RECT& rect, win::COLORREF pen, win::COLORREF brush)
{
    if (!m_pPainter || gdi::IsRectEmpty(rect))
        return;
    // Fill first; the other way round the brush would cover the outline.
    FillSolidRect(rect, brush);
    FrameRect(rect, pen);
}

void CDC::StretchPicture(const win::RECT& target, const QImage& picture)
{
    if (m_pPainter && !gdi::IsRectEmpty(target))
        gdi::Blit(*m_pPainter, picture, gdi::ToQRect(target), true);
}

void CDC::Polygon(const win::POINT* points, int count, win::COLORREF pen, win::COLORREF brush)
{
    if (!m_pPainter || !points || count < 3)
        return;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setPen(QPen(gdi::ToQColor(pen), 0));
    m_pPainter->setBrush(gdi::ToQColor(brush));
    m_pPainter->drawPolygon(polygon);
    m_pPainter->restore();
}

void CDC::Line(int x1, int y1, int x2, int y2, win::COLORREF pen)
{
    if (!m_pPainter || (x1 == x2 && y1 == y2))
        return;
    // LineTo leaves out its end point: stop one pixel short along the line.
    const int dx = x2 - x1, dy = y2 - y1;
    // The longer axis gives the number of steps: (0, 0) to (10, 4) has 10 and ends at (9, 3). A
    // line of one step draws just its start.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const int ex = x1 + (steps > 1 ? dx * (steps - 1) / steps : 0);
    const int ey = y1 + (steps > 1 ? dy * (steps - 1) / steps : 0);
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setPen(QPen(gdi::ToQColor(pen), 0));
    m_pPainter->drawLine(x1, y1, ex, ey);
    m_pPainter->restore();
}

win::SIZE CDC::GetTextExtent(const QString& text) const
{
    // Measured unturned and with the kept font, so it also works without a painter; the height is
    // the font's, whatever the text.
    const QFontMetrics metrics(m_font);
    return win::SIZE{metrics.horizontalAdvance(text), metrics.height()};
}

void CDC::TextOut(int x, int y, const QString& text)
{
    if (!m_pPainter || text.isEmpty())
        return;
    const QFontMetrics metrics(m_font);
    const int cx = metrics.horizontalAdvance(text);
    const int cy = metrics.height();
    // The text box relative to the reference point, before turning.
    int left = 0;
    switch (m_nTextAlign & TA_CENTER) {
    case TA_CENTER: left = -cx / 2; break;
    case TA_RIGHT: left = -cx; break;
    default: left = 0; break;
    }
    int top = 0;
    // TA_BASELINE contains the TA_BOTTOM bit, so it must be compared whole and tested first.
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE)
        top = -metrics.ascent();
    else if (m_nTextAlign & TA_BOTTOM)
        top = -cy;
    m_pPainter->save();
    m_pPainter->setFont(m_font);
    // Moving before turning makes the reference point the pivot. Qt turns clockwise in degrees, so
    // an escapement of 900 becomes -90.
    m_pPainter->translate(x, y);
    if (m_nEscapement % 3600 != 0)
        m_pPainter->rotate(-m_nEscapement / 10.0);
    const QRect box(left, top, cx, cy);
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(box, gdi::ToQColor(m_crBack));
    m_pPainter->setPen(gdi::ToQColor(m_crText));
    m_pPainter->drawText(QPoint(left, top + metrics.ascent()), text);
    m_pPainter->restore();
}

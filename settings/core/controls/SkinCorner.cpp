/*
 * Shows a picture stretched over a small child widget with a frame around it. Create checks its
 * arguments before changing anything, then places the widget and keeps the picture for paintEvent.
 */
#include "SkinCorner.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "MemoryDC.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QPainter>

CSkinCorner::CSkinCorner(QWidget* parent) : QWidget(parent) {}

CSkinCorner::~CSkinCorner() = default;

win::BOOL CSkinCorner::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, CSkinListCtrl*,
                              const QImage* picture)
{
    if (!picture || picture->isNull() || !parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, IDC_STATIC_PIECE);
    setGeometry(gdi::ToQRect(*rect));
    // Held by value, so the caller's QImage need not outlive this widget.
    m_imgPicture = *picture;
    m_nWidth = picture->width();
    m_nHeight = picture->height();
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

void CSkinCorner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC screen(&painter);
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    CMemoryDC dc(&screen, m_rcClient);
    dc.StretchPicture(m_rcClient, m_imgPicture);
    // Drawn after the picture, which covers the same rectangle.
    dc.FrameRect(m_rcClient, SKIN_FRAME_COLOR);
}

/*
 * Paints a tiled background, an optional frame and a two-tone caption. Create places the panel,
 * SetBackground and SetCaption store what to show and schedule a repaint, and paintEvent draws
 * from that stored state. Background and caption are independent, so either can appear without the
 * other.
 */
#include "SkinPanel.h"

#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QMouseEvent>
#include <QPainter>

CSkinPanel::CSkinPanel(QWidget* parent) : QWidget(parent) {}

CSkinPanel::~CSkinPanel() = default;

win::BOOL CSkinPanel::Create(const win::RECT* rect, QWidget* parent, win::UINT id, win::DWORD style)
{
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    // Only WS_BORDER and WS_VISIBLE are read from the style. Visibility is set after setParent,
    // which hides the widget.
    m_bBorder = (style & WS_BORDER) != 0;
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

win::BOOL CSkinPanel::SetBackground(const QImage* skin, const win::RECT* part)
{
    if (!part) {
        m_imgBackground = QImage();
        m_bOwnBackground = false;
        m_nBackgroundMode = 1;
        update();
        return win::FALSE;
    }
    // The panel keeps its own piece of the picture. A null skin with a valid part still counts as
    // a background, only with an empty image.
    m_imgBackground = skin ? gdi::CopyPart(*skin, *part) : QImage();
    m_bOwnBackground = true;
    m_nBackgroundMode = 2;
    update();
    return win::TRUE;
}

win::BOOL CSkinPanel::SetCaption(int x, int y, const char* text)
{
    // SetCaption(5, -1, text) stores 5 as x, then returns FALSE with y, the text and the screen
    // unchanged.
    if (x < 0)
        return win::FALSE;
    m_nCaptionX = x;
    if (y < 0)
        return win::FALSE;
    m_nCaptionY = y;
    m_strCaption = text ? text : "";
    m_bHasCaption = true;
    update();
    return win::TRUE;
}

void CSkinPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press stops Qt from passing it on to the parent window.
    event->accept();
}

void CSkinPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect client = rect();
    if (m_bBorder) {
        client = gdi::DrawBorder(painter, client);
        // Moves the origin inside the frame: a 100 by 50 panel paints in (0, 0, 98, 48), and a
        // caption at (10, 10) lands on widget pixel (11, 11). The clip keeps tiles and long
        // captions off the frame.
        painter.translate(1, 1);
        client.moveTo(0, 0);
        painter.setClipRect(client);
    }
    if (m_nBackgroundMode == 2)
        gdi::Tile(painter, m_imgBackground, client);
    if (!m_bHasCaption || m_strCaption.empty())
        return;
    painter.setFont(m_font.Get());
    const QString caption = gdi::FromAnsi(m_strCaption);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
    // Oversized so that only its top-left corner matters: the caption is placed there and never
    // wrapped to fit.
    const QRect big(m_nCaptionX, m_nCaptionY, 10000, 10000);
    // White must come first, so that the black text drawn one pixel higher covers it where they
    // overlap.
    painter.setPen(Qt::white);
    painter.drawText(big.translated(0, 1), flags, caption);
    painter.setPen(Qt::black);
    painter.drawText(big, flags, caption);
}

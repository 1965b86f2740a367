/*
 * Paints a skin item as an always-on-top status window with one line of text over it. OnInitDialog
 * reads the item's rectangle, text area, colours and font from the skin, so the skin must be
 * loaded before it runs. SetText and SetStopped only change state and request a repaint;
 * paintEvent draws everything from that state.
 */
#include "StatusWnd.h"

#include "Gdi.h"
#include "Vinchar.h"

#include <QImage>
#include <QPainter>

namespace {
constexpr int kMainWindow = 1101;
constexpr int kStatus = 1102;
} // namespace

CStatusWnd::CStatusWnd(QWidget* parent) : CSkinDialog(parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CStatusWnd::~CStatusWnd() = default;

win::BOOL CStatusWnd::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    win::RECT w{};
    win::RECT s{};
    Vinchar_GetItemRect(kMainWindow, &w, VINCHAR_SET_MAIN);
    Vinchar_GetItemRect(kStatus, &s, VINCHAR_SET_MAIN);
    // The values are taken only as a full set of four; otherwise the text rectangle keeps its
    // zeros.
    if (Vinchar_GetItemValueCount(kStatus, VINCHAR_SET_MAIN) == 4) {
        m_nTextLeft = Vinchar_GetItemValue(kStatus, 0, VINCHAR_SET_MAIN);
        m_nTextTop = Vinchar_GetItemValue(kStatus, 1, VINCHAR_SET_MAIN);
        m_nTextRight = Vinchar_GetItemValue(kStatus, 2, VINCHAR_SET_MAIN);
        m_nTextBottom = Vinchar_GetItemValue(kStatus, 3, VINCHAR_SET_MAIN);
    }
    Vinchar_GetItemColors(kStatus, &m_crText, &m_crBack, VINCHAR_SET_MAIN);
    win::LOGFONTA lf{};
    Vinchar_GetItemFont(kStatus, &lf, VINCHAR_SET_MAIN);
    m_font = gdi::FontFromLogFont(lf);
    // Until this is set, paintEvent leaves the painter's own font in place.
    m_pFont = &m_font;

    // Centred in the main window's area, counted from the screen's origin;
    // each half is cut towards zero as integer division does.
    const int x = (w.right - w.left) / 2 - (s.right - s.left) / 2;
    // A main area 768 high and an item 101 high give 384 - 50 = 334, where halving the difference
    // would give 333.
    const int y = (w.bottom - w.top) / 2 - (s.bottom - s.top) / 2;
    setGeometry(x, y, s.right - s.left, s.bottom - s.top);
    return win::TRUE;
}

void CStatusWnd::SetText(const char* text)
{
    m_strText = text ? text : "";
    update();
}

void CStatusWnd::SetStopped(bool stopped)
{
    // An unchanged state costs no repaint.
    if (m_bStopped == stopped)
        return;
    m_bStopped = stopped;
    update();
}

void CStatusWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bStopped) {
        // The item is drawn into an image first because the conversion to grey needs finished
        // pixels. Black fills whatever the item does not cover.
        QImage face(size(), QImage::Format_RGB32);
        face.fill(Qt::black);
        {
            // The inner scope ends this painter before the image is read below.
            QPainter facePainter(&face);
            Vinchar_DrawItem(kStatus, &facePainter, 0, VINCHAR_SET_MAIN);
        }
        painter.drawImage(0, 0, face.convertToFormat(QImage::Format_Grayscale8));
    } else {
        Vinchar_DrawItem(kStatus, &painter, 0, VINCHAR_SET_MAIN);
    }
    if (m_pFont)
        painter.setFont(*m_pFont);
    QColor textColor = gdi::ToQColor(m_crText);
    if (m_bStopped) {
        // The text loses its colour too, by weighted brightness: pure red (255, 0, 0) becomes grey
        // 87.
        const int grey = qGray(textColor.rgb());
        textColor = QColor(grey, grey, grey);
    }
    painter.setPen(textColor);
    win::RECT text{m_nTextLeft, m_nTextTop, m_nTextRight, m_nTextBottom};
    gdi::DrawText(painter, gdi::FromAnsi(m_strText), &text, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
}

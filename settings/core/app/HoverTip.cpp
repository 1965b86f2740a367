/*
 * Shows a delayed text tip over a parent widget. TrackMouse drives it: a call cancels a waiting
 * timer, hides a visible tip and starts a new timer when the point lies in an item's rectangle.
 * When that timer fires, timerEvent marks the tip as shown, sizes it and paints it. The mark has
 * to come first, because CurrentText gives a mere blank without it. Sizing and painting split the
 * text with the same function and use the same font, so the box fits the drawn lines.
 */
#include "HoverTip.h"

#include "Gdi.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstring>

namespace {

// The tip's text is split into lines at carriage returns, as it is drawn.
std::vector<QString> TipLines(const std::string& text)
{
    // For "a\r\nb" the first pass yields "a", the second cuts "\nb" down to "b" and ends. Empty
    // text gives one empty line and a closing carriage return adds one, so the result is never
    // empty.
    std::vector<QString> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t cr = text.find('\r', start);
        std::string line = text.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        if (!line.empty() && line.front() == '\n')
            line.erase(0, 1);  // the line feed of a CR LF pair
        lines.push_back(gdi::FromAnsi(line));
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    return lines;
}

} // namespace

CHoverTip::CHoverTip() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("ITS ME"));
    // The tip opens under the pointer; the pointer's movements must still
    // reach the window that tracks them, or the tip would never hide.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

CHoverTip::~CHoverTip() = default;

win::BOOL CHoverTip::Create(QWidget* parent)
{
    if (!parent)
        return win::FALSE;
    // The tip turns from a top-level window into a child, placed in the parent's coordinates. The
    // parent deletes it along with its other children unless the tip is destroyed earlier.
    setParent(parent);
    setGeometry(0, 0, 10, 10);
    hide();
    m_bCreated = true;
    return win::TRUE;
}

void CHoverTip::AddItem(const CHoverTipItem& item)
{
    m_arItems.push_back(item);
}

void CHoverTip::TrackMouse(int x, int y)
{
    if (!m_bCreated)
        return;
    // The delay counts from the latest movement, so a timer still waiting is dropped.
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (m_bShown) {
        m_bShown = win::FALSE;
        hide();
    }
    for (std::size_t i = 0; i < m_arItems.size(); ++i) {
        const win::RECT& r = m_arItems[i].m_rect;
        // The edges do not count: a rectangle from 0 to 10 accepts 1 to 9. Where rectangles
        // overlap, the item added first wins.
        if (r.left < x && x < r.right && r.top < y && y < r.bottom) {
            m_nCurrentItem = static_cast<win::SHORT>(i);
            m_nX = x;
            m_nY = y;
            m_bShown = win::FALSE;
            // A coarse timer may fire a few per cent early: the tip must
            // wait for the whole rest.
            m_nTimer = startTimer(m_wDelay, Qt::PreciseTimer);
            return;
        }
    }
}

void CHoverTip::timerEvent(QTimerEvent* event)
{
    // Any other timer of this widget is left to the base class.
    if (event->timerId() != m_nTimer) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_nTimer);  // once per rest
    m_nTimer = 0;
    m_bShown = win::TRUE;
    SizeToText();
    raise();
    show();
    repaint();
}

QFont CHoverTip::TipFont() const
{
    win::LOGFONTA lf{};
    lf.lfHeight = m_nFontHeight;
    lf.lfWeight = win::FW_NORMAL;
    // The structure starts zeroed and the last character is never written, so the name stays
    // terminated.
    std::strncpy(lf.lfFaceName, "MS Sans Serif", win::LF_FACESIZE - 1);
    return gdi::FontFromLogFont(lf);
}

std::string CHoverTip::CurrentText() const
{
    if (m_bShown && m_nCurrentItem >= 0 && static_cast<std::size_t>(m_nCurrentItem) < m_arItems.size())
        return m_arItems[static_cast<std::size_t>(m_nCurrentItem)].m_strText;
    return " ";
}

void CHoverTip::SizeToText()
{
    const QFontMetrics metrics(TipFont());
    const std::vector<QString> lines = TipLines(CurrentText());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int height = static_cast<int>(lines.size()) * metrics.height();
    // One pixel of border surrounds the text, whose corner thus lies at the pointer position. Two
    // lines of height 15 with a widest line of 40 give a tip of 42 by 32.
    setGeometry(m_nX - 1, m_nY - 1, widest + 2, height + 2);
}

void CHoverTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(gdi::ToQColor(m_crBack));
    // With a one-pixel pen the outline reaches one pixel past the rectangle's width and height, so
    // the rectangle is shrunk to keep the right and bottom borders visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(TipFont());
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    int y = 1;
    for (const QString& line : TipLines(CurrentText())) {
        painter.drawText(QRect(1, y, width() - 2, metrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
        y += metrics.height();
    }
}

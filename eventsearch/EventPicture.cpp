/*
 * Keeps a fixed-size back buffer and shows it with the toggled outlines on top. DrawPicture and
 * DrawStatus may run on another thread: they paint into the buffer under m_mutex and post an
 * update to the window thread, where paintEvent builds the screen from a copy of the buffer plus
 * the outlines. Before that it sends WM_AREA_REDRAW, and the receiver answers within the same call
 * through DrawAreaFrame. SetZoom has to run before the first draw, because the display rectangle
 * starts empty and draws into an empty one are dropped.
 */
#include "EventPicture.h"

#include "EventSearchLogic.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CEventPicture::CEventPicture(QWidget* parent) : QWidget(parent)
{
    setFixedSize(EVENT_PICTURE_WIDTH, EVENT_PICTURE_HEIGHT);
    m_surface = QImage(EVENT_PICTURE_WIDTH, EVENT_PICTURE_HEIGHT, QImage::Format_RGB32);
    m_surface.fill(Qt::black);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Right and bottom are added to left and top, so the size stays exact when the halves round down.
// In a 352x288 client, 50 percent gives 176x144 at (88, 72), ending at (264, 216).
win::RECT CEventPicture::ZoomRect(int width, int height, int percent)
{
    const int zw = width * percent / 100;
    const int zh = height * percent / 100;
    win::RECT r;
    r.left = width / 2 - zw / 2;
    r.top = height / 2 - zh / 2;
    r.right = r.left + zw;
    r.bottom = r.top + zh;
    return r;
}

void CEventPicture::SetZoom(int percent)
{
    std::lock_guard lock(m_mutex);
    m_display = ZoomRect(width(), height(), percent);
}

win::RECT CEventPicture::DisplayRect() const
{
    std::lock_guard lock(m_mutex);
    return m_display;
}

void CEventPicture::DrawPicture(const std::string& caption, int width, int height, const win::BYTE* bits)
{
    {
        std::lock_guard lock(m_mutex);
        const win::RECT d = m_display;
        if (d.right <= 0 || d.bottom <= 0)
            return;
        // The product below is taken as long long, so a huge size cannot overflow its way past the
        // limit.
        const int rows = std::abs(height);
        if (!bits || width <= 0 || rows == 0
            || static_cast<long long>(width) * rows * 3 > EVENT_PICTURE_BYTES)
            return;
        // The image wraps the caller's bytes without copying them, so bits must stay valid until
        // this returns. The stride is given as width * 3 because the rows come without padding.
        const QImage source(bits, width, rows, width * 3, QImage::Format_BGR888);
        const QImage shown = height > 0 ? source.mirrored(false, true) : source;
        QPainter painter(&m_surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(d.left + 1, d.top + 1, d.right - d.left - 1, d.bottom - d.top - 1), shown);
        const QString text = QString::fromUtf8(caption.c_str());
        const QFontMetrics metrics(painter.font());
        // DrawText places the top of the line at the point; QPainter takes the baseline.
        painter.setPen(QColor(0, 0, 0));
        painter.drawText(d.left + 1, d.top + 5 + metrics.ascent(), text);
        painter.setPen(QColor(255, 255, 240));
        painter.drawText(d.left + 2, d.top + 6 + metrics.ascent(), text);
        ++m_nDrawCount;
    }
    // A widget may be touched on its own thread only, so the repaint is posted, after the lock has
    // been released.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CEventPicture::DrawStatus(const std::string& word)
{
    {
        std::lock_guard lock(m_mutex);
        const win::RECT d = m_display;
        if (d.right <= 0 || d.bottom <= 0)
            return;
        const QRect area(d.left + 1, d.top + 1, d.right - d.left - 1, d.bottom - d.top - 1);
        QPainter painter(&m_surface);
        painter.fillRect(area, Qt::black);
        painter.setPen(QColor(255, 255, 240));
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(word.c_str()));
        ++m_nDrawCount;
    }
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CEventPicture::XorOutline(QImage& image, int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // A pen of width 1 covers left..right-1 and top..bottom-1.
    --right;
    --bottom;
    if (right < left || bottom < top)
        return;
    const QRgb red = qRgb(255, 0, 0);
    auto flip = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        const QRgb d = image.pixel(x, y);
        // On black this gives cyan (00FFFF), and a second pass over cyan gives black again. Alpha
        // is forced back to FF.
        image.setPixel(x, y, (~(red ^ d) & 0x00FFFFFF) | 0xFF000000);
    };
    for (int x = left; x <= right; ++x) {
        flip(x, top);
        if (bottom != top)
            flip(x, bottom);
    }
    // The corners belong to the horizontal lines; flipping them here as well would undo them.
    for (int y = top + 1; y < bottom; ++y) {
        flip(left, y);
        if (right != left)
            flip(right, y);
    }
}

void CEventPicture::DrawAreaFrame(int left, int right, int top, int bottom)
{
    m_outlines.push_back({left, top, right, bottom});
    // No update is asked for during a paint, since each paint would then cause the next.
    if (!m_bPainting)
        update();
}

QImage CEventPicture::BackBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_surface.copy();
}

int CEventPicture::DrawCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nDrawCount;
}

QImage CEventPicture::Screen() const
{
    QImage screen = BackBuffer();
    for (const auto& r : m_outlines)
        XorOutline(screen, r.left, r.top, r.right, r.bottom);
    return screen;
}

void CEventPicture::paintEvent(QPaintEvent*)
{
    // The screen shows the back buffer anew; the parent puts its areas back.
    m_outlines.clear();
    m_bPainting = true;
    Send(WM_AREA_REDRAW, 0, 0);
    m_bPainting = false;
    const QImage screen = Screen();
    QPainter painter(this);
    painter.drawImage(0, 0, screen);
}

void CEventPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bButtonDown = true;
    Send(WM_AREA_BEGIN, event->position().toPoint().x(), event->position().toPoint().y());
}

void CEventPicture::mouseMoveEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to the pressed widget beyond its edges, so x and y may be negative or
    // larger than the client.
    if (m_bButtonDown)
        Send(WM_AREA_DRAG, event->position().toPoint().x(), event->position().toPoint().y());
}

void CEventPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bButtonDown = false;
    Send(WM_AREA_END, event->position().toPoint().x(), event->position().toPoint().y());
}

void CEventPicture::Send(win::UINT message, int x, int y)
{
    if (m_notify)
        m_notify(message, x, y);
}

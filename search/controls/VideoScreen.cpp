#include "VideoScreen.h"

#include "Gdi.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool StrictlyInside(const win::RECT& r, int x, int y)
{
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

} // namespace

void CVideoScreen::StretchPicture(QImage& target, const QRect& area, const win::BYTE* picture, int width, int height)
{
    // Nearest source pixel for each target pixel, as a stretch that copies
    // source pixels unchanged does; rows of a positive height come bottom-up.
    const int rows = height < 0 ? -height : height;
    if (!picture || width <= 0 || rows <= 0 || area.width() <= 0 || area.height() <= 0 || target.isNull()
        || target.format() != QImage::Format_RGB32)
        return;
    const QRect clipped = area.intersected(target.rect());
    if (clipped.isEmpty())
        return;
    std::vector<int> columns(static_cast<std::size_t>(clipped.width()));
    for (int x = 0; x < clipped.width(); ++x) {
        const long long along = static_cast<long long>(x + clipped.left() - area.left()) * width / area.width();
        columns[static_cast<std::size_t>(x)] = static_cast<int>(along) * 3;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // A pixel is read with the byte after it in one load, which the
    // picture has for every pixel but its last: on the line stored last,
    // the columns from the last pixel on are read a byte at a time.
    const int count = clipped.width();
    int beforeLastPixel = count;
    while (beforeLastPixel > 0 && columns[static_cast<std::size_t>(beforeLastPixel - 1)] + 3 >= static_cast<int>(stride))
        --beforeLastPixel;
    for (int y = clipped.top(); y < clipped.top() + clipped.height(); ++y) {
        const int seen = static_cast<int>(static_cast<long long>(y - area.top()) * rows / area.height());
        const int stored = height > 0 ? rows - 1 - seen : seen;
        const win::BYTE* line = picture + stride * static_cast<std::size_t>(stored);
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y)) + clipped.left();
        int x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Blue, green and red in a little-endian word are the QRgb's
            // low three bytes already.
            const int wide = stored == rows - 1 ? beforeLastPixel : count;
            for (; x < wide; ++x) {
                std::uint32_t word;
                std::memcpy(&word, line + columns[static_cast<std::size_t>(x)], sizeof word);
                out[x] = 0xff000000u | (word & 0x00ffffffu);
            }
        }
        for (; x < count; ++x) {
            const win::BYTE* px = line + columns[static_cast<std::size_t>(x)];
            out[x] = qRgb(px[2], px[1], px[0]);
        }
    }
}

CVideoScreen::CVideoScreen(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_clock.start();
    m_repaints.fill(-1000);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { RepaintNow(); });
}

std::array<win::RECT, 16> CVideoScreen::LayoutRects(int width, int height, int count, int percent)
{
    std::array<win::RECT, 16> rects{};
    if (count == 1) {
        const int w = width * percent / 100;
        const int h = height * percent / 100;
        const int left = width / 2 - w / 2;
        const int top = height / 2 - h / 2;
        rects[0] = win::RECT{left, top, left + w, top + h};
        return rects;
    }
    int n = count == 4 ? 2 : count == 9 ? 3 : count == 16 ? 4 : count;
    if (n <= 0 || n > 4)
        return rects;
    const int tw = width / n;
    const int th = height / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            win::RECT r{j * tw, i * th, (j + 1) * tw, (i + 1) * th};
            if (j == n - 1)
                r.right = width;
            if (i == n - 1)
                r.bottom = height;
            rects[static_cast<std::size_t>(i * n + j)] = r;
        }
    }
    return rects;
}

void CVideoScreen::EnsureBufferLocked()
{
    if (m_back.size() != size() && width() > 0 && height() > 0) {
        QImage fresh(size(), QImage::Format_RGB32);
        fresh.fill(Qt::black);
        if (!m_back.isNull()) {
            QPainter p(&fresh);
            p.drawImage(0, 0, m_back);
        }
        m_back = fresh;
    }
}

void CVideoScreen::SetLayout(int count, int percent)
{
    std::lock_guard lock(m_mutex);
    m_nPreviousCount = m_nCount;
    m_nCount = count;
    m_nPercent = percent;
    m_tiles = LayoutRects(width(), height(), count, percent);
    if (count == 1)
        m_nCount = 1;
}

void CVideoScreen::SetZoomView(int percent)
{
    SetLayout(1, percent);
}

bool CVideoScreen::GetTileRect(int tile, int& x, int& y, int& w, int& h) const
{
    std::lock_guard lock(m_mutex);
    if (tile < 0 || tile >= 16)
        return false;
    const win::RECT& r = m_tiles[static_cast<std::size_t>(tile)];
    if (r.right == 0 || r.bottom == 0)
        return false;
    x = r.left + 1;
    y = r.top + 1;
    w = r.right - r.left - 1;
    h = r.bottom - r.top - 1;
    return true;
}

void CVideoScreen::SetCaptionFont(const QString& family, int pixels)
{
    std::lock_guard lock(m_mutex);
    if (!family.isEmpty())
        m_strCaptionFamily = family;
    if (pixels > 0)
        m_nCaptionPixels = std::min(pixels, 72);
}

namespace {

constexpr int kSmallestCaption = 7;

// Lays the caption out in one line in the font at `pixels`: the one shaping
// both measuring and drawing use. Its width as font metrics round it.
int LayOutCaption(QTextLayout& layout, QFont font, int pixels)
{
    font.setPixelSize(pixels);
    layout.clearLayout();
    layout.setFont(font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? qRound(line.naturalTextWidth()) : 0;
}

} // namespace

int CVideoScreen::FitCaption(QTextLayout& layout, int room, int tile) const
{
    // A tile keeps the size its caption took last: captions of one tile
    // differ only in their digits, and while the text is as long and the
    // room as wide, the size that fitted is the one to take again.
    tagCAPTIONFIT* fit = tile >= 0 && tile < 16 ? &m_captionFits[static_cast<std::size_t>(tile)] : nullptr;
    const QFont font(m_strCaptionFamily);
    const int length = static_cast<int>(layout.text().size());
    if (fit && fit->nRoom == room && fit->nLength == length && fit->nLargest == m_nCaptionPixels
        && fit->strFamily == m_strCaptionFamily && fit->nPixels > 0
        && (LayOutCaption(layout, font, fit->nPixels) <= room || fit->nPixels <= kSmallestCaption))
        return fit->nPixels;
    int pixels = m_nCaptionPixels;
    for (; pixels > kSmallestCaption; --pixels)
        if (LayOutCaption(layout, font, pixels) <= room)
            break;
    if (pixels <= kSmallestCaption) {
        pixels = std::min(kSmallestCaption, m_nCaptionPixels);
        LayOutCaption(layout, font, pixels);
    }
    if (fit)
        *fit = tagCAPTIONFIT{room, length, m_nCaptionPixels, m_strCaptionFamily, pixels};
    return pixels;
}

QFont CVideoScreen::CaptionFont(const QString& caption, int room) const
{
    QTextLayout layout(caption);
    QFont font(m_strCaptionFamily);
    font.setPixelSize(FitCaption(layout, room, -1));
    return font;
}

void CVideoScreen::DrawTile(int tile, int camera, const std::string& caption, int width, int height,
                            const win::BYTE* picture, int showCaption, const std::string& rightText)
{
    if (tile < 0 || tile >= 16 || !picture || width <= 0 || height == 0)
        return;
    bool report = false;
    win::RECT r{};
    {
        std::lock_guard lock(m_mutex);
        r = m_tiles[static_cast<std::size_t>(tile)];
        if (r.right == 0 || r.bottom == 0)
            return;
        EnsureBufferLocked();
        if (m_back.isNull())
            return;
        StretchPicture(m_back, QRect(r.left + 1, r.top + 1, r.right - r.left - 1, r.bottom - r.top - 1), picture,
                       width, height);
        QPainter p(&m_back);
        if (showCaption) {
            // Shaped once, drawn twice: black, then light one pixel across
            // and down.
            QTextLayout layout(gdi::FromAnsi(caption));
            QFont font(m_strCaptionFamily);
            font.setPixelSize(FitCaption(layout, r.right - r.left - 3, tile));
            p.setFont(font);
            const int baseline = p.fontMetrics().ascent();
            const QTextLine line = layout.lineAt(0);
            const qreal lift = line.isValid() ? line.y() + line.ascent() : 0;
            const QList<QGlyphRun> runs = layout.glyphRuns();
            p.setPen(QColor(0, 0, 0));
            for (const QGlyphRun& run : runs)
                p.drawGlyphRun(QPointF(r.left + 1, r.top + 5 + baseline - lift), run);
            p.setPen(tile == m_nSelected ? QColor(255, 255, 0) : QColor(255, 255, 240));
            for (const QGlyphRun& run : runs)
                p.drawGlyphRun(QPointF(r.left + 2, r.top + 6 + baseline - lift), run);
            if (!rightText.empty()) {
                p.setPen(QColor(255, 0, 0));
                p.drawText(r.right - 30, r.top + 6 + baseline, gdi::FromAnsi(rightText));
            }
        }
        m_dirty |= QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
        ++m_drawCounts[static_cast<std::size_t>(tile)];
        m_lastCameras[static_cast<std::size_t>(tile)] = camera;
        m_lastCaptions[static_cast<std::size_t>(tile)] = caption;
        m_lastRightTexts[static_cast<std::size_t>(tile)] = rightText;
        if (tile == m_nSelected && camera != m_nReportedCamera && m_bClickPending) {
            m_nReportedCamera = camera;
            m_bClickPending = false;
            report = true;
        }
    }
    if (report)
        Report(WM_SCREEN_TILESELECTED, tile, camera);
    RequestRepaint();
}

void CVideoScreen::RequestRepaint()
{
    // Pictures may come faster than the screen is painted: one paint asked
    // for at a time covers them all.
    if (m_bRepaintAsked.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { RepaintWhenDue(); }, Qt::QueuedConnection);
}

void CVideoScreen::RepaintWhenDue()
{
    // No screen shows more pictures than it refreshes: those that come
    // quicker all land in the back buffer, and a paint at the next refresh
    // shows the newest. Painting each would only take the time the pictures
    // themselves need. Two paints a refresh are let through at once, so the
    // first picture after a change of view (which painted the tiles clear)
    // is not held back.
    double hertz = 60;
    if (const QScreen* s = screen(); s && s->refreshRate() >= 1)
        hertz = s->refreshRate();
    const qint64 due = m_repaints[0] + static_cast<qint64>(1000 / hertz);
    const qint64 now = m_clock.elapsed();
    if (now >= due)
        RepaintNow();
    else
        m_repaintTimer.start(static_cast<int>(due - now));
}

void CVideoScreen::RepaintNow()
{
    // Pictures drawn from here on ask again; those drawn before are in the
    // back buffer the paint shows. Only what was drawn into since the last
    // paint is painted again: a drawing the paint before took leaves nothing.
    m_bRepaintAsked = false;
    QRect dirty;
    {
        std::lock_guard lock(m_mutex);
        std::swap(dirty, m_dirty);
    }
    if (dirty.isEmpty())
        return;
    m_repaints = {m_repaints[1], m_clock.elapsed()};
    update(dirty);
}

void CVideoScreen::DrawPictureInTile(int tile, const QImage& picture)
{
    int x, y, w, h;
    if (!GetTileRect(tile, x, y, w, h))
        return;
    {
        std::lock_guard lock(m_mutex);
        EnsureBufferLocked();
        if (m_back.isNull())
            return;
        QPainter p(&m_back);
        if (picture.isNull())
            p.fillRect(QRect(x, y, w, h), Qt::black);
        else
            gdi::Blit(p, picture, QRect(x, y, w, h), true);
        m_dirty |= QRect(x, y, w, h);
    }
    RequestRepaint();
}

void CVideoScreen::ClearScreen()
{
    {
        std::lock_guard lock(m_mutex);
        EnsureBufferLocked();
        m_back.fill(Qt::black);
        m_bBandShown = false;
        m_dirty = m_back.rect();
    }
    RequestRepaint();
}

int CVideoScreen::TileCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nCount;
}

int CVideoScreen::SelectedTile() const
{
    std::lock_guard lock(m_mutex);
    return m_nSelected;
}

QImage CVideoScreen::BackBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_back.copy();
}

void CVideoScreen::Report(win::UINT message, int wparam, int lparam)
{
    if (!m_pOwner)
        return;
    if (QThread::currentThread() == thread()) {
        m_pOwner->OnScreenMessage(message, wparam, lparam);
        return;
    }
    // From the callback thread the report is queued, so the sender never
    // waits for the window thread.
    IScreenOwner* owner = m_pOwner;
    QMetaObject::invokeMethod(this, [owner, message, wparam, lparam] { owner->OnScreenMessage(message, wparam, lparam); },
                              Qt::QueuedConnection);
}

void CVideoScreen::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    std::lock_guard lock(m_mutex);
    EnsureBufferLocked();
    p.drawImage(event->rect(), m_back, event->rect());
    if (m_bBandShown) {
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(gdi::ToQRect(m_band).adjusted(0, 0, -1, -1));
    }
    if (!m_strStatus.empty()) {
        // Over the last pictures, which stay as they were, so a frozen
        // picture never passes for a recorder that has nothing to send.
        const QRect band = StatusBand();
        p.fillRect(band, QColor(0, 0, 0));
        p.fillRect(QRect(band.left(), band.top(), band.width(), 2), QColor(0xE0, 0x40, 0x40));
        p.fillRect(QRect(band.left(), band.bottom() - 1, band.width(), 2), QColor(0xE0, 0x40, 0x40));
        QFont font(m_strCaptionFamily);
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(255, 255, 240));
        p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(m_strStatus.c_str()));
    }
}

QRect CVideoScreen::StatusBand() const
{
    return QRect(0, height() / 2 - 24, width(), 48);
}

void CVideoScreen::SetStatusWord(const std::string& word)
{
    if (word == m_strStatus)
        return;
    m_strStatus = word;
    // Taken away, the band shows the pictures under it again.
    update(StatusBand());
}

void CVideoScreen::resizeEvent(QResizeEvent*)
{
    std::lock_guard lock(m_mutex);
    EnsureBufferLocked();
    m_tiles = LayoutRects(width(), height(), m_nCount, m_nPercent);
}

void CVideoScreen::DrawRubberBand(const win::RECT& rect)
{
    // Shown over the back buffer at paint time, so drawing a new band erases
    // the old one, as an inverting pen does.
    m_band = rect;
    m_bBandShown = true;
    update();
}

void CVideoScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    m_bButtonDown = true;
    m_press = pt;
    bool redraw = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_nCount == 1 && m_pOwner && m_pOwner->IsZoomMode()) {
            if (StrictlyInside(m_tiles[0], pt.x(), pt.y())) {
                m_pOwner->SetZoomRect(win::RECT{pt.x(), pt.y(), pt.x(), pt.y()});
                m_bDragging = true;
            }
            return;
        }
        if (m_nCount > 1) {
            for (int t = 0; t < m_nCount && t < 16; ++t) {
                if (StrictlyInside(m_tiles[static_cast<std::size_t>(t)], pt.x(), pt.y())) {
                    m_nSelected = t;
                    m_bClickPending = true;
                    m_nReportedCamera = -1;
                    m_selection = m_tiles[static_cast<std::size_t>(t)];
                    redraw = true;
                    break;
                }
            }
        }
    }
    if (redraw && m_pOwner)
        m_pOwner->DrawShownCameras();
}

void CVideoScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bButtonDown || !m_bDragging || !m_pOwner || !m_pOwner->IsZoomMode() || TileCount() != 1)
        return;
    setCursor(Qt::CrossCursor);
    const QPoint pt = event->position().toPoint();
    win::RECT tile;
    {
        std::lock_guard lock(m_mutex);
        tile = m_tiles[0];
    }
    win::RECT zoom = m_pOwner->ZoomRect();
    if (gdi::PtInRect(tile, pt.x(), pt.y()) && pt.x() - m_press.x() >= 20 && pt.y() - m_press.y() >= 20
        && pt.x() > zoom.left && pt.y() > zoom.top) {
        zoom.right = pt.x();
        zoom.bottom = pt.y();
        m_pOwner->SetZoomRect(zoom);
        DrawRubberBand(zoom);
    }
}

void CVideoScreen::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        Report(WM_SCREEN_RBUTTONUP, pt.x(), pt.y());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDragging = m_bDragging;
    if (m_bButtonDown && m_pOwner && m_pOwner->IsZoomMode()) {
        unsetCursor();
        if (wasDragging && pt.x() - m_press.x() >= 20 && pt.y() - m_press.y() >= 20) {
            win::RECT zoom = m_pOwner->ZoomRect();
            zoom.right = pt.x();
            zoom.bottom = pt.y();
            m_pOwner->SetZoomRect(zoom);
            m_bBandShown = false;
            m_bButtonDown = m_bDragging = false;
            Report(WM_SCREEN_ZOOMRECT, 0, 0);
            return;
        }
        m_bBandShown = false;
        update();
    }
    m_bButtonDown = false;
    m_bDragging = false;
}

int CVideoScreen::DrawCount(int tile) const
{
    std::lock_guard lock(m_mutex);
    return tile >= 0 && tile < 16 ? m_drawCounts[static_cast<std::size_t>(tile)] : 0;
}

int CVideoScreen::LastCamera(int tile) const
{
    std::lock_guard lock(m_mutex);
    return tile >= 0 && tile < 16 ? m_lastCameras[static_cast<std::size_t>(tile)] : -1;
}

std::string CVideoScreen::LastCaption(int tile) const
{
    std::lock_guard lock(m_mutex);
    return tile >= 0 && tile < 16 ? m_lastCaptions[static_cast<std::size_t>(tile)] : std::string();
}

std::string CVideoScreen::LastRightText(int tile) const
{
    std::lock_guard lock(m_mutex);
    return tile >= 0 && tile < 16 ? m_lastRightTexts[static_cast<std::size_t>(tile)] : std::string();
}

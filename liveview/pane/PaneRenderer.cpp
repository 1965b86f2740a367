/*
 * Composes a pane's image in a back buffer and copies it out on demand. Update and UpdateExchange
 * store the incoming fields, take the picture and choose the face; unless the picture is refused
 * they end, like Draw, in DrawLocked, which paints the layers bottom to top: face, switching icon,
 * caption, recording note, selection frame. Setters change only stored values, so their effect
 * shows at the next drawing, and Blit shows whatever was drawn last. One mutex guards this state;
 * helpers that take no lock themselves, such as DrawLocked and ScalePicture, rely on their caller
 * holding it.
 */
#include "pane/PaneRenderer.h"

#include "Gdi.h"
#include "profile/SiteProfile.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QColor kSelection(255, 255, 0);
const QColor kVideoLoss(0, 0, 255);

// Built on first use rather than at program start, since Qt needs its application object before it
// can handle fonts.
const QFont& CaptionFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(13);
        f.setBold(true);
        return f;
    }();
    return font;
}

// Black at the eight offsets around (1, 1), then the colour itself there.
void DrawOutlined(QPainter& p, int x, int y, const QString& text, const QColor& colour)
{
    static const int offsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    // The area only anchors the top-left corner; with TextDontClip its size cuts nothing off. The
    // coloured text ends up at (x + 1, y + 1), which callers placing text exactly must allow for.
    const QRect area(x, y, 4000, 400);
    p.setPen(Qt::black);
    for (const auto& o : offsets)
        p.drawText(area.translated(o[0], o[1]), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    p.setPen(colour);
    p.drawText(area.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QImage MakeIcon(bool paused)
{
    QImage icon(12, 13, QImage::Format_RGB888);
    icon.fill(QColor(32, 32, 32));
    QPainter p(&icon);
    p.setPen(QColor(255, 255, 255));
    p.setBrush(QColor(255, 255, 255));
    if (paused) {
        p.drawRect(3, 3, 1, 6);
        p.drawRect(7, 3, 1, 6);
    } else {
        // Two arrows chasing each other: cameras take turns.
        p.drawLine(2, 4, 9, 4);
        p.drawLine(7, 2, 9, 4);
        p.drawLine(2, 8, 9, 8);
        p.drawLine(2, 8, 4, 10);
    }
    return icon;
}

} // namespace

CPaneRenderer::CPaneRenderer() = default;

const QImage& CPaneRenderer::SwitchingIcon(int id)
{
    static const QImage on = MakeIcon(false);
    static const QImage paused = MakeIcon(true);
    return id == 148 ? paused : on;
}

std::string CPaneRenderer::BuildCaption(int bits, int face, int pane, const char* siteName, int camera,
                                        const char* cameraName, const win::SYSTEMTIME* time, std::string& extra1,
                                        std::string& extra2)
{
    std::string caption;
    char part[400];
    if (bits & CAPTION_PANE) {
        std::snprintf(part, sizeof part, "%d ", pane + 1);
        caption += part;
    }
    // On the logo face the caption stops at the pane number.
    if (face == FACE_LOGO)
        return caption;
    if (bits & CAPTION_SITE) {
        std::snprintf(part, sizeof part, "%s ", siteName ? siteName : "");
        caption += part;
    }
    if (bits & CAPTION_CAMERA) {
        std::snprintf(part, sizeof part, "[%d] ", camera + 1);
        caption += part;
    }
    if (bits & CAPTION_NAME) {
        std::snprintf(part, sizeof part, "%s ", cameraName ? cameraName : "");
        const std::string t = part;
        // A name such as "Gate;North" leaves the caption and becomes extra1 "Gate" and extra2
        // "North ", with the space added above. A leading ';' does not split, so ";North" stays in
        // the caption whole.
        const std::size_t semi = t.find(';');
        if (semi != std::string::npos && semi > 0) {
            extra1 = t.substr(0, semi);
            extra2 = t.substr(semi + 1);
        } else {
            std::snprintf(part, sizeof part, "%s ", t.c_str());
            caption += part;
        }
    }
    if (face == FACE_PICTURE && (bits & CAPTION_TIME) && time) {
        std::snprintf(part, sizeof part, "%04d-%02d-%02d %02d:%02d:%02d ", time->wYear, time->wMonth, time->wDay,
                      time->wHour, time->wMinute, time->wSecond);
        caption += part;
    }
    return caption;
}

void CPaneRenderer::StoreFields(int pane, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                                int camera)
{
    m_nCamera = camera;
    m_nPane = pane;
    if (siteName)
        CopyField(m_szSite, siteName);
    // m_bTime is set by the first time that comes and not cleared again, so a later call without
    // one keeps the last time in the caption.
    if (time) {
        m_time = *time;
        m_bTime = true;
    }
    CopyField(m_szCamera, cameraName ? cameraName : "");
}

// The height may be negative, its sign telling the row order, so the limit applies to its size.
// Widening first keeps the negation of the lowest int from overflowing. PictureBytes and the copy
// into the PANE_PICTURE_BYTES buffer rely on this check having passed.
bool CPaneRenderer::PictureFits(int width, int height)
{
    const long long h = height < 0 ? -static_cast<long long>(height) : height;
    return width > 0 && h > 0 && width <= 720 && h <= 576;
}

std::size_t CPaneRenderer::PictureBytes(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(std::abs(height)) * 3;
}

// Call once the pixels are in m_pPicture: byte count, size and face have to change together, since
// ScalePicture and Snapshot read the buffer by them.
void CPaneRenderer::NotePicture(int width, int height)
{
    m_nPictureBytes = PictureBytes(width, height);
    m_nWidth = width;
    m_nHeight = height;
    m_nFace = FACE_PICTURE;
    ++m_uSerial;
}

void CPaneRenderer::Update(const QSize& size, bool selected, bool recording, int switching, int kind, int pane,
                           const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                           const win::BYTE* picture, int width, int height)
{
    std::lock_guard lock(m_drawMutex);
    StoreFields(pane, siteName, time, cameraName, camera);
    if (kind == 0 || kind == -1) {
        m_nFace = FACE_LOGO;
    } else if (kind == 1 && picture) {
        // A picture the pane cannot hold is not drawn; the face stays.
        if (!PictureFits(width, height))
            return;
        if (!m_pPicture)
            m_pPicture = std::make_unique<win::BYTE[]>(PANE_PICTURE_BYTES);
        std::memcpy(m_pPicture.get(), picture, PictureBytes(width, height));
        NotePicture(width, height);
    } else {
        m_nFace = FACE_VIDEOLOSS;
    }
    DrawLocked(size, selected, recording, switching);
}

void CPaneRenderer::UpdateExchange(const QSize& size, bool selected, bool recording, int switching, int pane,
                                   const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                                   int camera, std::unique_ptr<win::BYTE[]>& picture, int width, int height)
{
    std::lock_guard lock(m_drawMutex);
    StoreFields(pane, siteName, time, cameraName, camera);
    if (!picture) {
        m_nFace = FACE_VIDEOLOSS;
    } else {
        // A refused picture stays with the caller and nothing is drawn, though the fields above
        // are already stored.
        if (!PictureFits(width, height))
            return;
        // The swap hands this buffer to the caller, so it has to exist even before the first
        // picture; otherwise the caller would get null back.
        if (!m_pPicture)
            m_pPicture = std::make_unique<win::BYTE[]>(PANE_PICTURE_BYTES);
        m_pPicture.swap(picture);
        NotePicture(width, height);
    }
    DrawLocked(size, selected, recording, switching);
}

int CPaneRenderer::Draw(const QSize& size, bool selected, bool recording, int switching)
{
    std::lock_guard lock(m_drawMutex);
    DrawLocked(size, selected, recording, switching);
    return m_back.isNull() ? 0 : 1;
}

// The scale is taken from the pane's full w and h, while only the part inside the back buffer is
// computed: a pane 2048 wide shows the picture's left half in its 1024 columns instead of the
// whole picture squeezed.
void CPaneRenderer::ScalePicture(int w, int h)
{
    const int dw = std::min(w, m_back.width());
    const int dh = std::min(h, m_back.height());
    const int sw = m_nWidth;
    const int sh = m_nHeight < 0 ? -m_nHeight : m_nHeight;
    if (m_nColumnsFor[0] != sw || m_nColumnsFor[1] != w || static_cast<int>(m_vColumns.size()) != dw) {
        m_vColumns.resize(static_cast<std::size_t>(dw));
        // Each column takes the source pixel under its centre. For 720 pixels onto 360, x = 0
        // gives 1 * 720 / 720 = 1, byte offset 3, and x = 359 gives 719, offset 2157. The result
        // stays below sw, so no read leaves the row.
        for (int x = 0; x < dw; ++x)
            m_vColumns[static_cast<std::size_t>(x)] =
                static_cast<int>((2LL * x + 1) * sw / (2LL * w)) * 3;
        m_nColumnsFor[0] = sw;
        m_nColumnsFor[1] = w;
    }
    const std::size_t stride = static_cast<std::size_t>(sw) * 3;
    const int* columns = m_vColumns.data();
    for (int y = 0; y < dh; ++y) {
        // The same centre rule for rows: 240 rows onto 480 give row 0 for y = 0, which a positive
        // height turns into stored row 239.
        int sy = static_cast<int>((2LL * y + 1) * sh / (2LL * h));
        // Rows stored bottom-up are shown the other way round.
        if (m_nHeight > 0)
            sy = sh - 1 - sy;
        const win::BYTE* row = m_pPicture.get() + static_cast<std::size_t>(sy) * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(m_back.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            const win::BYTE* px = row + columns[x];
            // Source bytes lie in the order blue, green, red; the buffer wants 0xffRRGGBB.
            out[x] = 0xFF000000u | static_cast<std::uint32_t>(px[2]) << 16 | static_cast<std::uint32_t>(px[1]) << 8 |
                     px[0];
        }
    }
}

const QImage& CPaneRenderer::CaptionImage(bool red)
{
    // The key holds just the text that will be drawn: the second extra line counts only together
    // with the first. The colour is compared apart, through m_bCaptionRed.
    std::string key = m_strCaption;
    key += '\n';
    if (!m_strExtra1.empty()) {
        key += m_strExtra1;
        key += '\n';
        if (!m_strExtra2.empty())
            key += m_strExtra2;
    }
    if (!m_caption.isNull() && red == m_bCaptionRed && key == m_strCaptionDrawn)
        return m_caption;
    const QString lines[3] = {gdi::FromAnsi(m_strCaption), gdi::FromAnsi(m_strExtra1),
                              m_strExtra1.empty() ? QString() : gdi::FromAnsi(m_strExtra2)};
    const QFontMetrics metrics(CaptionFont());
    int width = 1;
    // The number of the last non-empty line, so an empty line in between keeps its 20 pixels. Two
    // lines with a font height of 15 give 20 + 15 + 4 = 39, the 4 leaving room for the outline.
    int count = 1;
    for (int i = 0; i < 3; ++i)
        if (!lines[i].isEmpty()) {
            width = std::max(width, metrics.horizontalAdvance(lines[i]) + 4);
            count = i + 1;
        }
    const int height = 20 * (count - 1) + metrics.height() + 4;
    m_caption = QImage(std::min(width, BACK_BUFFER_WIDTH), std::min(height, BACK_BUFFER_HEIGHT),
                       QImage::Format_ARGB32_Premultiplied);
    m_caption.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before m_caption is returned and drawn into
        // another image.
        QPainter p(&m_caption);
        p.setFont(CaptionFont());
        const QColor colour = red ? QColor(255, 0, 0) : QColor(255, 255, 255);
        for (int i = 0; i < 3; ++i)
            if (!lines[i].isEmpty() || i == 0)
                DrawOutlined(p, 0, 20 * i, lines[i], colour);
    }
    m_strCaptionDrawn = std::move(key);
    m_bCaptionRed = red;
    return m_caption;
}

void CPaneRenderer::DrawLocked(const QSize& size, bool selected, bool recording, int switching)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return;
    const QSize backSize(std::min(w, BACK_BUFFER_WIDTH), std::min(h, BACK_BUFFER_HEIGHT));
    if (m_back.size() != backSize) {
        m_back = QImage(backSize, QImage::Format_RGB32);
        if (m_back.isNull())
            return;
        m_back.fill(Qt::black);
    }

    if (m_nFace == FACE_PICTURE && m_nPictureBytes == 0)
        m_nFace = FACE_VIDEOLOSS;
    // Done before the painter opens, because it writes straight into the rows of m_back. It covers
    // the whole buffer, so the previous drawing needs no clearing.
    if (m_nFace == FACE_PICTURE)
        ScalePicture(w, h);

    QPainter p(&m_back);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect target(0, 0, w, h);
    if (m_nFace == FACE_LOGO) {
        if (m_logo.isNull())
            p.fillRect(target, Qt::black);
        else
            p.drawImage(target, m_logo);
        if (!m_strStatus.empty()) {
            p.setFont(CaptionFont());
            const QString word = QString::fromLatin1(m_strStatus.c_str());
            const QRect line = target.adjusted(0, 0, 0, -4);
            p.setPen(Qt::black);
            p.drawText(line.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, word);
            p.setPen(Qt::white);
            p.drawText(line, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, word);
        }
    } else if (m_nFace == FACE_VIDEOLOSS) {
        p.fillRect(target, kVideoLoss);
        p.setFont(CaptionFont());
        p.setPen(Qt::white);
        p.drawText(target, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, QStringLiteral("VIDEO LOSS"));
    }

    // The icon is 13 pixels high, so h - 14 leaves one pixel free below it.
    if (m_nFace != FACE_LOGO && (switching == 1 || switching == 2))
        p.drawImage(QPoint(1, h - 14), SwitchingIcon(switching == 1 ? 147 : 148));

    m_strCaption = BuildCaption(m_nBits, m_nFace, m_nPane, m_szSite, m_nCamera, m_szCamera,
                                m_bTime ? &m_time : nullptr, m_strExtra1, m_strExtra2);
    p.drawImage(QPoint(0, 0), CaptionImage(recording));
    if (!m_strRecordNote.empty()) {
        // At the foot, between the switching icon and the video-loss word,
        // above the logo's status word when there is one: the picture goes
        // on, its recording does not.
        p.setFont(CaptionFont());
        const QString word = QString::fromLatin1(m_strRecordNote.c_str());
        const QFontMetrics metrics(CaptionFont());
        // The logo's status word already takes the bottom line, so the note moves up by one. The
        // -1 in both coordinates below makes up for the pixel DrawOutlined adds.
        const int lines = m_nFace == FACE_LOGO && !m_strStatus.empty() ? 2 : 1;
        DrawOutlined(p, (w - metrics.horizontalAdvance(word)) / 2 - 1, h - 4 - lines * metrics.height() - 1, word,
                     QColor(255, 64, 64));
    }
    if (selected) {
        p.setPen(kSelection);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so without
        // the -1 the right and bottom edges would fall outside the pane.
        p.drawRect(QRect(0, 0, w, h).adjusted(0, 0, -1, -1));
    }
}

void CPaneRenderer::Blit(QPainter& painter, const QSize& size)
{
    std::lock_guard lock(m_drawMutex);
    if (size.width() > BACK_BUFFER_WIDTH || size.height() > BACK_BUFFER_HEIGHT)
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    if (m_back.isNull())
        return;
    // The pane may have been resized since the last drawing, so the copy is cut to the smaller of
    // the two sizes and not stretched.
    const QRect source(0, 0, std::min(size.width(), m_back.width()), std::min(size.height(), m_back.height()));
    painter.drawImage(QPoint(0, 0), m_back, source);
}

void CPaneRenderer::SetStatusWord(const std::string& word)
{
    std::lock_guard lock(m_drawMutex);
    m_strStatus = word;
}

std::string CPaneRenderer::StatusWord() const
{
    std::lock_guard lock(m_drawMutex);
    return m_strStatus;
}

void CPaneRenderer::SetRecordNote(const std::string& word)
{
    std::lock_guard lock(m_drawMutex);
    m_strRecordNote = word;
}

std::string CPaneRenderer::RecordNote() const
{
    std::lock_guard lock(m_drawMutex);
    return m_strRecordNote;
}

bool CPaneRenderer::LoadLogo(const char* path)
{
    QImage logo;
    // Loaded into a local before the lock is taken, so reading the file holds up no drawing; a
    // failure keeps the old logo.
    if (!path || !logo.load(gdi::FromAnsi(path)))
        return false;
    std::lock_guard lock(m_drawMutex);
    m_logo = logo.convertToFormat(QImage::Format_RGB888);
    return true;
}

void CPaneRenderer::SetCaptionBits(int bits)
{
    std::lock_guard lock(m_drawMutex);
    m_nBits = bits;
}

int CPaneRenderer::CaptionBits() const
{
    std::lock_guard lock(m_drawMutex);
    return m_nBits;
}

int CPaneRenderer::Face() const
{
    std::lock_guard lock(m_drawMutex);
    return m_nFace;
}

void CPaneRenderer::SetPane(int pane)
{
    std::lock_guard lock(m_drawMutex);
    m_nPane = pane;
}

std::uint32_t CPaneRenderer::PictureSerial() const
{
    std::lock_guard lock(m_drawMutex);
    return m_uSerial;
}

tagPANESNAPSHOT CPaneRenderer::Snapshot() const
{
    std::lock_guard lock(m_drawMutex);
    tagPANESNAPSHOT s;
    s.nFace = m_nFace;
    s.nWidth = m_nWidth;
    s.nHeight = m_nHeight;
    // Copies the last picture taken whatever the face is now, so nFace has to tell whether it was
    // on show.
    if (m_pPicture)
        s.picture.assign(m_pPicture.get(), m_pPicture.get() + m_nPictureBytes);
    s.time = m_time;
    s.nCamera = m_nCamera;
    // A caption of 255 characters or more is left out whole, not cut.
    if (m_strCaption.size() < 255)
        s.strCaption = m_strCaption;
    return s;
}

/*
 * Turns clip records into pictures and paints the latest one. DecodeFrame picks a decoder by codec
 * and fills the decode buffer; for a frame that is to be seen, ShowPicture copies it under the
 * lock into the display buffer, from which Draw takes its own copy. Both decoder paths share one
 * remembered size and codec, and a change in these replaces the decoder and its stream state, so
 * records must arrive in an order that lets predicted frames build on earlier ones.
 */
#include "ViewPicture.h"

#include "UmbrekDisplaySetup.h"
#include "Wexmor.h"
#include "ZulvaneDll.h"

#include <QPainter>
#include <QRect>

#include <cstdint>
#include <cstdio>
#include <cstring>

using win::BYTE;
using win::DWORD;

namespace {

// The MPEG-4 library's mode and flag for each of the three MPEG-4 codecs.
struct Mpeg4Kind {
    int nMode;
    int nFlag;
};

// The default case serves CLIP_VIDEO_MPEG4_C, the only other codec DecodeFrame passes to
// DecodeMpeg4.
Mpeg4Kind Mpeg4KindOf(int codec)
{
    switch (codec) {
    case CLIP_VIDEO_MPEG4_A: return {1, 0};
    case CLIP_VIDEO_MPEG4_B: return {0, 0};
    default: return {2, 1};
    }
}

win::BITMAPINFOHEADER PictureHeader(int width, int height, bool topDown)
{
    win::BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(win::BITMAPINFOHEADER);
    bih.biWidth = width;
    // A negative height marks rows stored top first; DisplayImageLocked reads the row order back
    // from this sign.
    bih.biHeight = topDown ? -height : height;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = win::BI_RGB;
    // Rows are packed without padding, so 352 by 288 takes 352 x 288 x 3 = 304128 bytes.
    bih.biSizeImage = static_cast<DWORD>(width * height * 3);
    return bih;
}

} // namespace

CViewPicture::CViewPicture(tagPICTUREPARTS parts)
    : m_parts(std::move(parts)), m_vDecode(PICTURE_BUFFER_SIZE), m_vDisplay(PICTURE_BUFFER_SIZE)
{
    if (!m_parts.fnMakeMpeg4)
        m_parts.fnMakeMpeg4 = [] { return std::make_unique<CZulvaneDll>(); };
    if (!m_parts.fnMakeField)
        m_parts.fnMakeField = [] { return std::make_unique<CUmbrek>(); };
    m_pOverlay = m_parts.pOverlay ? std::move(m_parts.pOverlay) : std::make_unique<CWexmor>();
}

CViewPicture::~CViewPicture()
{
    // The close call needs the mode used at init, and must come before the member's destructor
    // deletes the object.
    if (m_pMpeg4)
        m_pMpeg4->MPEG4DecodeClose(m_nMpeg4Mode);
    if (m_pField)
        m_pField->Release();
}

bool CViewPicture::DecodeMpeg4(const tagSAVEPARAM& header, const BYTE* pPayload, int width, int height)
{
    // The old decoder is closed with the old m_nMpeg4Mode, so this must happen before the new mode
    // is stored below. ForgetStream sets the codec to -1, which no record's codec matches, and so
    // forces this branch.
    if (width != m_nLastWidth || height != m_nLastHeight || header.byCodec != m_nLastCodec) {
        if (m_pMpeg4) {
            m_pMpeg4->MPEG4DecodeClose(m_nMpeg4Mode);
            m_pMpeg4.reset();
        }
        const Mpeg4Kind kind = Mpeg4KindOf(header.byCodec);
        m_nLastCodec = header.byCodec;
        m_nMpeg4Mode = kind.nMode;
        m_nLastWidth = width;
        m_nLastHeight = height;
        m_pMpeg4 = m_parts.fnMakeMpeg4();
        if (m_pMpeg4)
            m_pMpeg4->MPEG4DecodeInit(width, height, kind.nMode, kind.nFlag, 0);
    }
    // When the factory gave null, the size and codec are already remembered, so no new attempt is
    // made until one of them changes. DecodeField differs: it tries again at each record.
    if (!m_pMpeg4 || !pPayload)
        return false;
    return m_pMpeg4->MPEG4Decode(pPayload, m_vDecode.data(), width, height, header.dwLength, 0, m_nMpeg4Mode) >= 1;
}

bool CViewPicture::DecodeField(const tagSAVEPARAM& header, const BYTE* pPayload, int& width, int& height)
{
    // The remembered size is the one from the record's resolution code, not the decoder's output
    // size, so a decoder that reports another size is not made anew at every frame.
    if ((width != m_nLastWidth || height != m_nLastHeight || header.byCodec != m_nLastCodec) && m_pField) {
        m_pField->Release();
        m_pField.reset();
    }
    if (!m_pField) {
        m_nLastWidth = width;
        m_nLastHeight = height;
        m_nLastCodec = header.byCodec;
        m_pField = m_parts.fnMakeField();
        if (!m_pField)
            return false;
        tag_INITIALIZE_PARAM setup = UmbrekDisplaySetup(width, height);
        m_pField->Initialize(&setup);
    }
    // The decoder takes a signed 32-bit length; a larger value would turn negative in the cast.
    if (!pPayload || header.dwLength > static_cast<DWORD>(INT32_MAX))
        return false;
    tag_DECOMPRESS_PARAM param{};
    param.pSrc = const_cast<BYTE*>(pPayload);
    param.nSrcLength = static_cast<std::int32_t>(header.dwLength);
    param.pDst = m_vDecode.data();
    if (!m_pField->Decompress(&param))
        return false;
    // The caller's width and height change only on success, to the size the decoder really
    // produced.
    width = param.nOutWidth;
    height = param.nOutHeight;
    return true;
}

int CViewPicture::DecodeFrame(const tagSAVEPARAM& header, const BYTE* pPayload, const tagTEXT_HEADER* pTextHead,
                              const char* pText, bool bShow)
{
    if (header.byAudio != CLIP_RECORD_VIDEO)
        return DECODE_NONE;
    const win::SIZE size = GetClipPictureSize(header.byResolution, header.byCodec);
    int width = size.cx;
    int height = size.cy;
    bool picture = false;
    switch (header.byCodec) {
    case CLIP_VIDEO_MPEG4_A:
    case CLIP_VIDEO_MPEG4_B:
    case CLIP_VIDEO_MPEG4_C:
        m_bTopDown = header.byCodec == CLIP_VIDEO_MPEG4_B;
        picture = DecodeMpeg4(header, pPayload, width, height);
        break;
    case CLIP_VIDEO_FIELD:
        m_bTopDown = true;
        picture = DecodeField(header, pPayload, width, height);
        break;
    default:
        return DECODE_UNSUPPORTED;
    }
    // A decoder that claims a picture larger than the buffers has none.
    if (picture && (width <= 0 || height <= 0 ||
                    static_cast<std::size_t>(width) * height * 3 > PICTURE_BUFFER_SIZE))
        picture = false;
    // The size check before this keeps the later copy within both buffers: 720 by 576 needs
    // 1244160 of the 1658880 bytes.
    if (!picture)
        return DECODE_NONE;

    // Only a picture that came out describes the decode buffer; a failed
    // decode leaves the last picture's geometry in place.
    m_bihPicture = PictureHeader(width, height, m_bTopDown);
    if (bShow) {
        if (header.byFrameKind != CLIP_FRAME_REFERENCE)
            ShowPicture(header, pTextHead, pText);
        // Set for a reference key frame too, though that is not shown; a width of exactly 600 does
        // not count as wide.
        m_bWide = width > 600;
    }
    return DECODE_PICTURE;
}

void CViewPicture::ShowPicture(const tagSAVEPARAM& /*header*/, const tagTEXT_HEADER* pTextHead, const char* pText)
{
    const win::BITMAPINFOHEADER& bih = m_bihPicture;
    const int width = bih.biWidth;
    const int height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    {
        std::lock_guard lock(m_displayMutex);
        std::memcpy(m_vDisplay.data(), m_vDecode.data(), static_cast<std::size_t>(width) * height * 3);
        m_bihDisplay = bih;
        // The text goes on the shown copy only: a decoder that hands back its
        // last picture again must not get a second text drawn over the first.
        if (pTextHead && pText && pTextHead->wMagic == TEXT_HEADER_MAGIC && pTextHead->byEnable == 1) {
            // The stored length comes from the record, so it is capped at the size of the text
            // buffer.
            const int length = static_cast<int>(std::min<DWORD>(pTextHead->dwTextLength, CLIP_TEXT_BUFFER_SIZE));
            m_pOverlay->SetPosition(pTextHead->wX, pTextHead->wY);
            m_pOverlay->SetFont(&pTextHead->lfFont);
            m_pOverlay->SetColor(pTextHead->crColor);
            m_pOverlay->InsertText(m_hWnd, m_vDisplay.data(), 0, width, bih.biHeight, pText, length, nullptr,
                                   nullptr, 1);
        }
        m_bPicturePresent = true;
    }
    // Called after the lock is released: the mutex is not recursive, and a handler that asked for
    // the caption or the image would otherwise block itself.
    if (m_fnRepaint)
        m_fnRepaint();
}

std::string CViewPicture::FormatFrameTime(const win::SYSTEMTIME& time)
{
    // Even with every 16-bit field at five digits the text is 35 digits and 7 separators, 42
    // characters, so it fits.
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d  %03d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}

void CViewPicture::SetCaption(int channel, const win::SYSTEMTIME& time)
{
    char text[96];
    std::snprintf(text, sizeof(text), "CAM =%d  %s", channel + 1, FormatFrameTime(time).c_str());
    // The text is formatted first, so the lock is held just for the assignment.
    std::lock_guard lock(m_displayMutex);
    m_strCaption = text;
}

std::string CViewPicture::GetCaption() const
{
    std::lock_guard lock(m_displayMutex);
    return m_strCaption;
}

bool CViewPicture::IsPicturePresent() const
{
    std::lock_guard lock(m_displayMutex);
    return m_bPicturePresent;
}

win::BITMAPINFOHEADER CViewPicture::GetDisplayHeader() const
{
    std::lock_guard lock(m_displayMutex);
    return m_bihDisplay;
}

// The caller must hold m_displayMutex. The result is a deep copy that stays valid after the lock
// is released.
QImage CViewPicture::DisplayImageLocked() const
{
    if (!m_bPicturePresent)
        return {};
    const int width = m_bihDisplay.biWidth;
    const int height = m_bihDisplay.biHeight < 0 ? -m_bihDisplay.biHeight : m_bihDisplay.biHeight;
    const bool bottomUp = m_bihDisplay.biHeight > 0;
    QImage image(width, height, QImage::Format_BGR888);
    // Rows are copied one by one because QImage aligns its lines to four bytes and the buffer does
    // not: at width 350 a row is 1050 bytes here and 1052 there. For a bottom-up picture of height
    // 288, image row 0 comes from buffer row 287.
    const std::size_t lineBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y),
                    m_vDisplay.data() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * lineBytes,
                    lineBytes);
    return image;
}

QImage CViewPicture::GetDisplayImage() const
{
    std::lock_guard lock(m_displayMutex);
    return DisplayImageLocked();
}

void CViewPicture::Draw(QPainter& painter, const QRect& client) const
{
    QImage image;
    QString caption;
    {
        std::lock_guard lock(m_displayMutex);
        if (!m_bPicturePresent)
            return;
        // Copying here lets the slower stretching and text drawing run without holding up the
        // decoding thread.
        image = DisplayImageLocked();
        caption = QString::fromUtf8(m_strCaption.c_str());
    }
    painter.save();
    // Plain pixel repetition, as the picture has always been stretched.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(client, image);
    if (!caption.isEmpty()) {
        painter.setBackgroundMode(Qt::TransparentMode);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        // The extra 10 makes up for the left and top inset below, so the white text still gets an
        // area of the full client size.
        const QRect area(client.left(), client.top(), client.width() + 10, client.height() + 10);
        painter.setPen(Qt::black);
        painter.drawText(area.adjusted(9, 9, 0, 0), flags, caption);
        // White goes second, one pixel right and down, leaving the black visible along its upper
        // left edges.
        painter.setPen(Qt::white);
        painter.drawText(area.adjusted(10, 10, 0, 0), flags, caption);
    }
    painter.restore();
}

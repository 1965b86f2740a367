#include "Wexmor.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// A picture larger than any the suite handles is refused rather than trusted.
constexpr int MAX_SIDE = 4096;

// The height of a font whose LOGFONTA height is 0: the system font's.
constexpr int DEFAULT_PIXEL_SIZE = 16;

QFont FontFromLogFont(const win::LOGFONTA& lf)
{
    QFont font;
    const std::size_t faceLength = strnlen(lf.lfFaceName, win::LF_FACESIZE);
    if (faceLength > 0)
        font.setFamily(QString::fromUtf8(lf.lfFaceName, static_cast<qsizetype>(faceLength)));
    // A negative height is the characters' height, a positive one the cell's
    // (characters and the room above them); both come out near enough as a
    // pixel size, which is what the text has always been measured in.
    int pixels = lf.lfHeight == 0 ? DEFAULT_PIXEL_SIZE : std::abs(lf.lfHeight);
    font.setPixelSize(std::clamp(pixels, 1, MAX_SIDE));
    if (lf.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

struct CWexmor::tagFONTCACHE {
    win::LOGFONTA logFont{};
    QFont font;
    int ascent = 0;
    int height = 0;
};

CWexmor::CWexmor() = default;

CWexmor::~CWexmor() = default;

void CWexmor::SetPosition(win::WORD wX, win::WORD wY)
{
    m_wX = wX;
    m_wY = wY;
}

void CWexmor::SetFont(const win::LOGFONTA* pFont)
{
    m_font = pFont ? *pFont : win::LOGFONTA{};
}

void CWexmor::SetColor(win::COLORREF crColor)
{
    m_crColor = crColor;
}

int CWexmor::InsertText(win::HWND /*hWnd*/, win::BYTE* pBuffer, int /*nReserved*/, int nWidth, int nHeight,
                        const char* pText, int nTextLength, void* /*pReserved1*/, void* /*pReserved2*/,
                        int /*nMode*/)
{
    const int height = nHeight < 0 ? -nHeight : nHeight;
    if (!pBuffer || !pText || nTextLength <= 0 || nWidth <= 0 || height <= 0 || nWidth > MAX_SIDE ||
        height > MAX_SIDE)
        return 0;
    if (m_wX >= nWidth || m_wY >= height)
        return 0;
    const bool bottomUp = nHeight > 0;
    const QString text = QString::fromUtf8(pText, nTextLength);

    if (!m_pFontCache || std::memcmp(&m_pFontCache->logFont, &m_font, sizeof(m_font)) != 0) {
        auto cache = std::make_unique<tagFONTCACHE>();
        cache->logFont = m_font;
        cache->font = FontFromLogFont(m_font);
        const QFontMetrics metrics(cache->font);
        cache->ascent = metrics.ascent();
        cache->height = metrics.height();
        m_pFontCache = std::move(cache);
    }
    const QFont& font = m_pFontCache->font;
    // Only the band of rows the text can touch is painted, in a copy of its
    // own (a QImage needs rows on 4-byte boundaries, the picture may not
    // have them).
    const int top = m_wY;
    const int bottom = std::min(height, top + m_pFontCache->height + 2);
    const int rows = bottom - top;
    if (rows <= 0)
        return 0;
    const std::size_t lineBytes = static_cast<std::size_t>(nWidth) * 3;
    auto line = [&](int y) { return pBuffer + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * lineBytes; };

    QImage band(nWidth, rows, QImage::Format_BGR888);
    for (int y = 0; y < rows; ++y)
        std::memcpy(band.scanLine(y), line(top + y), lineBytes);
    {
        QPainter painter(&band);
        painter.setFont(font);
        painter.setPen(QColor(win::GetRValue(m_crColor), win::GetGValue(m_crColor), win::GetBValue(m_crColor)));
        painter.drawText(QPoint(m_wX, m_pFontCache->ascent), text);
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(line(top + y), band.constScanLine(y), lineBytes);
    return 1;
}

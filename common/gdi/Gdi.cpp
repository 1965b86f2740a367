/*
 * Carries out Windows-style font, text, mask and edge drawing with Qt's fonts, images and painter.
 * A LOGFONT passes through SubstituteFamilies for its families and, when it gives a cell height,
 * through CellRatio, whose locked cache is the only state that changes between calls. Masks are
 * read row by row, either into rectangles and regions or into the alpha of a picture. The frame
 * functions build on Line, which changes the painter's pen, so each of them saves the painter
 * first and restores it afterwards.
 */
#include "Gdi.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace gdi {

// An index without a case gives 0, which is black and cannot be told apart from a real black such
// as COLOR_WINDOWTEXT.
COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_ACTIVECAPTION: return win::RGB(10, 36, 106);
    case COLOR_WINDOW: return win::RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return win::RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return win::RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return win::RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return win::RGB(255, 255, 255);
    case COLOR_BTNFACE: return win::RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return win::RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return win::RGB(128, 128, 128);
    case COLOR_BTNTEXT: return win::RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return win::RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return win::RGB(64, 64, 64);
    case COLOR_3DLIGHT: return win::RGB(212, 208, 200);
    default: return 0;
    }
}

QString FromAnsi(const char* bytes)
{
    return bytes ? QString::fromUtf8(bytes) : QString();
}

QString FromAnsi(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToAnsi(const QString& text)
{
    return text.toStdString();
}

QStringList SubstituteFamilies(const QString& face)
{
    static const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    static const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    static const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    static const QStringList narrow{QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans")};
    static const QStringList heavy{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                                   QStringLiteral("DejaVu Sans")};
    // Case and surrounding blanks do not count in the comparisons below, and an empty name takes
    // the sans list.
    const QString f = face.trimmed().toLower();
    if (f.isEmpty() || f == u"ms sans serif" || f == u"microsoft sans serif" || f == u"arial" || f == u"tahoma" ||
        f == u"verdana" || f == u"ms shell dlg" || f == u"ms shell dlg 2" || f == u"system" || f == u"gulim" ||
        f == u"gulimche" || f == u"dotum" || f == u"dotumche" || f == u"batang" || f == u"\uad74\ub9bc" ||
        f == u"\ub3cb\uc6c0" || f == u"segoe ui" || f == u"helvetica")
        return sans;
    if (f == u"courier new" || f == u"courier" || f == u"fixedsys" || f == u"terminal" || f == u"lucida console")
        return mono;
    if (f == u"times new roman" || f == u"times")
        return serif;
    if (f == u"arial narrow")
        return narrow;
    if (f == u"impact")
        return heavy;
    // An unknown face is asked for under its own name first, so it is used when installed; the
    // sans families stand behind it.
    QStringList families{face.trimmed()};
    families += sans;
    return families;
}

namespace {

// (ascent + descent) / em of a family, to turn a LOGFONT cell height into a
// character height.
double CellRatio(const QStringList& families)
{
    static QMutex lock;
    static QHash<QString, double> cache;
    const QString key = families.join(u'|');
    // The lock is held through the measuring as well, so two threads asking for the same families
    // do not both measure and insert.
    QMutexLocker guard(&lock);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFont probe;
    probe.setFamilies(families);
    // At 100 pixels the sum divided by 100 is the ratio itself: an ascent of 91 and a descent of
    // 21 give 1.12.
    probe.setPixelSize(100);
    QFontMetricsF metrics(probe);
    double ratio = (metrics.ascent() + metrics.descent()) / 100.0;
    // An implausible measurement is replaced before it is cached, so FontFromLogFont never divides
    // by zero or by a tiny number.
    if (ratio < 0.5 || ratio > 3.0)
        ratio = 1.15;
    cache.insert(key, ratio);
    return ratio;
}

} // namespace

QFont FontFromLogFont(const win::LOGFONTA& lf)
{
    // The extra zero byte ends a face name that fills all LF_FACESIZE bytes without a terminator
    // of its own.
    char face[win::LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, win::LF_FACESIZE);
    const QString faceName = QString::fromUtf8(face);
    const QStringList families = SubstituteFamilies(faceName);

    QFont font;
    font.setFamilies(families);
    // Heights come from files (skins, the registry): anything a screen
    // cannot show is cut to kMaxFontPixels, and INT_MIN is never negated.
    constexpr int kMaxFontPixels = 4096;
    // Height 0 keeps these 13 pixels. Height -16 gives 16 pixels, while height 16 with a ratio of
    // 1.15 gives 16 / 1.15 + 0.5 = 14.4, cut to 14.
    int pixels = 13;
    if (lf.lfHeight < 0)
        pixels = lf.lfHeight < -kMaxFontPixels ? kMaxFontPixels : -lf.lfHeight;
    else if (lf.lfHeight > 0)
        pixels = std::max(1, static_cast<int>(std::min(lf.lfHeight, 2 * kMaxFontPixels) / CellRatio(families) + 0.5));
    font.setPixelSize(std::clamp(pixels, 1, kMaxFontPixels));
    // A weight of zero or less leaves the choice to the face name: System and Impact become bold,
    // since their substitute families would otherwise be drawn in normal weight. The test uses the
    // requested name, not the family that replaced it.
    int weight = lf.lfWeight;
    if (weight <= 0)
        weight = faceName.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 ||
                         faceName.compare(QLatin1String("Impact"), Qt::CaseInsensitive) == 0
                     ? win::FW_BOLD
                     : win::FW_NORMAL;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

win::LOGFONTA LogFontFromQFont(const QFont& font)
{
    win::LOGFONTA lf{};
    // Qt reports -1 here for a font sized in points; the size is then converted at 96 dots per
    // inch, so 10 points give 13.8, cut to 13.
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    // The negative sign marks a character height, so FontFromLogFont reads the same pixel size
    // back without going through CellRatio.
    lf.lfHeight = -std::max(1, pixels);
    lf.lfWeight = static_cast<win::LONG>(font.weight());
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const QByteArray face = font.family().toUtf8();
    // One byte stays free for the terminator that lf{} already holds. Eleven three-byte characters
    // make 33 bytes: the cut at 31 falls on a continuation byte, so n steps back to 30 and ten
    // whole characters remain.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(face.size()), win::LF_FACESIZE - 1);
    // Never end inside a character.
    while (n > 0 && n < static_cast<std::size_t>(face.size()) && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(lf.lfFaceName, face.constData(), n);
    return lf;
}

win::LOGFONTA MakeLogFont(const char* face, int height, int weight, bool italic, bool underline)
{
    win::LOGFONTA lf{};
    // The height is passed as a positive number and negated here; a negative argument would turn
    // into a cell height instead.
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    if (face)
        std::strncpy(lf.lfFaceName, face, win::LF_FACESIZE - 1);
    return lf;
}

int DrawText(QPainter& painter, const QString& text, RECT* rect, win::UINT format)
{
    if (!rect)
        return 0;
    // DT_CENTER wins when DT_RIGHT is set too, and DT_VCENTER likewise wins over DT_BOTTOM.
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        // Line breaks in the text still start new lines here; DT_WORDBREAK only adds wrapping at
        // the rectangle's width.
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    // Qt then removes the mnemonic "&" without underlining the letter after it; with DT_NOPREFIX
    // each "&" is drawn as it stands.
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextHideMnemonic;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;

    QString shown = text;
    // Measuring uses the font the painter holds now, so the caller has to set it before the call,
    // for DT_CALCRECT too.
    const QFontMetrics metrics(painter.font());
    // The text is shortened before the measuring below, so DT_CALCRECT together with
    // DT_END_ELLIPSIS reports the extent of the shortened text and needs a rectangle whose width
    // is already set.
    if ((format & DT_END_ELLIPSIS) && single)
        shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, Width(*rect)));

    if (format & DT_CALCRECT) {
        // Without a word break the rectangle grows to the text; with one the
        // width stays and the height follows the wrapped lines.
        const int width = (format & DT_WORDBREAK) && !single ? std::max(1, Width(*rect)) : 100000;
        // Only the size of this result is used, so it does not matter where centring or right
        // alignment places the text within the wide box.
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000), flags & ~Qt::AlignVertical_Mask, shown);
        const int w = shown.isEmpty() ? 0 : needed.width();
        // An empty single line still measures one line of the font, whereas empty text without
        // DT_SINGLELINE measures 0.
        const int h = shown.isEmpty() && single ? metrics.height() : (shown.isEmpty() ? 0 : needed.height());
        if (!((format & DT_WORDBREAK) && !single))
            rect->right = rect->left + w;
        rect->bottom = rect->top + h;
        return h;
    }
    QRect bounds;
    // Qt reports the text's own extent in bounds, so the returned height is that of the text and
    // not of the rectangle.
    painter.drawText(ToQRect(*rect), flags, shown, &bounds);
    return shown.isEmpty() ? 0 : bounds.height();
}

std::vector<RECT> MaskRuns(const QImage& mask, QRgb transparent)
{
    std::vector<RECT> runs;
    if (mask.isNull())
        return runs;
    // Every pixel becomes 32 bits wide, as the row pointer below expects. The top byte is no part
    // of the colour, so it is masked off on both sides of each comparison.
    const QImage image = mask.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        // With white as the transparent colour, a row of white, black, black, white, black gives
        // the runs 1 to 3 and 4 to 5, right edges exclusive.
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == key)
                ++x;
            // A row that ends in transparent pixels stops here, so no empty run is stored.
            if (x >= image.width())
                break;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != key)
                ++x;
            runs.push_back(RECT{start, y, x, y + 1});
        }
    }
    return runs;
}

// A null or wholly transparent mask gives an empty region, unlike ApplyMask, where a null mask
// hides nothing.
QRegion RegionFromMask(const QImage& mask, QRgb transparent)
{
    QRegion region;
    for (const RECT& run : MaskRuns(mask, transparent))
        region += ToQRect(run);
    return region;
}

QImage ApplyMask(const QImage& face, const QImage& mask, QRgb transparent)
{
    if (face.isNull())
        return face;
    // This format stores colour and alpha independently, so the loop can set the alpha byte
    // without rescaling the colour. Without a mask the face keeps the alpha it came with.
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return out;
    // Equal sizes keep src[x] within the mask's row for every x of the face. Scaling without
    // smoothing also keeps the mask's colours exact; blended edge pixels would no longer equal the
    // key and would turn opaque.
    QImage m = mask.size() == face.size() ? mask : mask.scaled(face.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m = m.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // A masked pixel loses its colour along with its alpha, and a kept one becomes fully
            // opaque whatever alpha the face had.
            if ((src[x] & 0xFFFFFF) == key)
                dst[x] = 0;
            else
                dst[x] |= 0xFF000000u;
        }
    }
    return out;
}

QImage CopyPart(const QImage& picture, const RECT& part)
{
    if (picture.isNull() || IsRectEmpty(part))
        return QImage();
    const QRect r = ToQRect(part);
    // QImage::copy would fill the area outside the picture with blank pixels, so a part that
    // reaches even one pixel over the edge is refused whole.
    if (!picture.rect().contains(r))
        return QImage();
    return picture.copy(r);
}

void Blit(QPainter& painter, const QImage& picture, const QRect& target, bool stretch)
{
    if (picture.isNull())
        return;
    // Only this hint is changed, so it is put back by hand instead of saving the whole painter
    // state.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch)
        painter.drawImage(target, picture);
    else
        painter.drawImage(target.topLeft(), picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void Tile(QPainter& painter, const QImage& picture, const QRect& target)
{
    if (picture.isNull() || target.isEmpty())
        return;
    painter.save();
    // Intersecting keeps any clip the caller has set, and it trims the tiles that run over the
    // target.
    painter.setClipRect(target, Qt::IntersectClip);
    // The limits are exclusive edges, built from the size because QRect's own bottom and right are
    // inclusive. A target 100 wide with a picture 30 wide draws at 0, 30, 60 and 90, the last cut
    // to 10 pixels.
    for (int y = target.top(); y < target.top() + target.height(); y += picture.height())
        for (int x = target.left(); x < target.left() + target.width(); x += picture.width())
            painter.drawImage(QPoint(x, y), picture);
    painter.restore();
}

namespace {

// Both end points are drawn, and the painter keeps the new pen afterwards.
void Line(QPainter& p, int x1, int y1, int x2, int y2, COLORREF c)
{
    p.setPen(ToQColor(c));
    p.drawLine(x1, y1, x2, y2);
}

// The light lines stop one pixel short, which leaves the top-right and bottom-left corners to the
// dark ones. For a 10 by 10 rectangle at 0, the outer top line covers 0 to 8 and the right line
// stands at 9; one pixel in, the light line covers 1 to 7 and the dark one stands at 8.
void Edge(QPainter& p, const QRect& r, COLORREF outerLight, COLORREF outerDark, COLORREF innerLight,
          COLORREF innerDark)
{
    const int l = r.left(), t = r.top(), ri = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    Line(p, l, t, ri - 1, t, outerLight);
    Line(p, l, t, l, b - 1, outerLight);
    Line(p, l, b, ri, b, outerDark);
    Line(p, ri, t, ri, b, outerDark);
    Line(p, l + 1, t + 1, ri - 2, t + 1, innerLight);
    Line(p, l + 1, t + 1, l + 1, b - 2, innerLight);
    Line(p, l + 1, b - 1, ri - 1, b - 1, innerDark);
    Line(p, ri - 1, t + 1, ri - 1, b - 1, innerDark);
}

} // namespace

void DrawPushFrame(QPainter& painter, const QRect& rect)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    painter.save();
    // The fill covers the whole rectangle, so it has to come before the edge lines.
    painter.fillRect(rect, ToQColor(GetSysColor(COLOR_BTNFACE)));
    Edge(painter, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT),
         GetSysColor(COLOR_BTNSHADOW));
    painter.restore();
}

// Unlike DrawPushFrame this leaves the inside unpainted, and the two light colours change places:
// the brighter one forms the inner line.
void DrawRaisedEdge(QPainter& painter, const QRect& rect)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    painter.save();
    Edge(painter, rect, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT),
         GetSysColor(COLOR_BTNSHADOW));
    painter.restore();
}

void DrawEdge(QPainter& painter, const RECT& rect, win::UINT edge, win::UINT flags)
{
    if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1)
        return;
    const bool soft = (flags & BF_SOFT) != 0;
    painter.save();
    // Outer line first, then the inner one a pixel inside.
    for (int ring = 0; ring < 2; ++ring) {
        // Each ring looks at its own two bits. With both set the raised look wins; with neither
        // the ring is skipped, yet an inner line drawn alone still lies one pixel in.
        const win::UINT raised = ring == 0 ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
        const win::UINT sunken = ring == 0 ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
        if (!(edge & (raised | sunken)))
            continue;
        COLORREF light, dark;
        if (edge & raised) {
            // BF_SOFT exchanges the two top-left colours between the rings, for raised and sunken
            // edges alike; the bottom-right colours stay the same.
            light = ring == 0 ? (soft ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DLIGHT))
                              : (soft ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNHIGHLIGHT));
            dark = ring == 0 ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNSHADOW);
        } else {
            light = ring == 0 ? (soft ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNSHADOW))
                              : (soft ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_3DDKSHADOW));
            dark = ring == 0 ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DLIGHT);
        }
        // The exclusive edges become the last pixel drawn: a rectangle from 0 to 10 gives 0 to 9
        // for the outer ring and 1 to 8 for the inner.
        const int l = rect.left + ring, t = rect.top + ring, r = rect.right - 1 - ring, b = rect.bottom - 1 - ring;
        // A rectangle one or two pixels wide or high has no room for the inner ring: with width 2,
        // l is 1 and r is 0.
        if (r < l || b < t)
            break;
        if (flags & BF_TOP)
            Line(painter, l, t, r - 1, t, light);
        if (flags & BF_LEFT)
            Line(painter, l, t, l, b - 1, light);
        if (flags & BF_BOTTOM)
            Line(painter, l, b, r, b, dark);
        if (flags & BF_RIGHT)
            Line(painter, r, t, r, b, dark);
    }
    painter.restore();
}

QRect DrawBorder(QPainter& painter, const QRect& window)
{
    painter.save();
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel beyond the width and height given to drawRect, hence
    // the -1. A 100 by 50 window gets its frame on columns 0 and 99 and returns a client area of
    // 98 by 48.
    painter.drawRect(window.adjusted(0, 0, -1, -1));
    painter.restore();
    return window.adjusted(1, 1, -1, -1);
}

} // namespace gdi

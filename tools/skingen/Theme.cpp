/*
 * Paints button faces, icons and window backgrounds with QPainter, each face or background into a
 * fresh picture returned by value. A face first takes its colours from the state (some also from a
 * tone), then draws its shape, its icon or caption on top, and some shift that content by one
 * pixel when pressed. Background() picks a painter by name, and those painters share the small
 * helpers for grids, accent lines and edges. Captions of faces pass through DrawCaption, which
 * notes misfits in one process-wide list that the caller can read after drawing. Fonts and metrics
 * need a running QGuiApplication before the first text is drawn.
 */
#include "Theme.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace theme {

QString SansFamily()
{
    return QStringLiteral("Liberation Sans");
}

// The list is created on the first call and returned by reference, so a caller can read it and
// also empty it. Messages stay in drawing order, and a caption drawn in several states can appear
// several times.
QStringList& CutCaptions()
{
    static QStringList cut;
    return cut;
}

// Measures with the font the painter holds now, so the font must be set before the call. An empty
// caption draws nothing and is not checked, which suits faces whose window writes the text itself.
void DrawCaption(QPainter& p, const QRect& box, int flags, const QString& caption)
{
    if (caption.isEmpty())
        return;
    // The tight rectangle covers the inked pixels, not the line height, so a caption passes in a
    // low box as long as its glyphs fit.
    const QRect ink = QFontMetrics(p.font()).tightBoundingRect(caption);
    // Equality still fits: ink 60 pixels wide passes in a box of 60, while 61 is noted. The
    // caption is drawn in either case, so a misfit shows up as a message and not as a missing
    // text.
    if (ink.width() > box.width() || ink.height() > box.height())
        CutCaptions() << QStringLiteral("\"%1\" (%2x%3 px) does not fit %4x%5")
                             .arg(caption)
                             .arg(ink.width())
                             .arg(ink.height())
                             .arg(box.width())
                             .arg(box.height());
    p.drawText(box, flags, caption);
}

namespace {

// Sizes are in pixels, not points, so the result does not depend on the screen's resolution. The
// spacing is in pixels as well and is added after each glyph; 0 keeps the font's own spacing.
QFont Font(int pixels, int weight = QFont::Normal, double spacing = 0)
{
    QFont f;
    // The second family is used when the first is not installed; its glyphs have other widths, so
    // captions that fit with one may not fit with the other.
    f.setFamilies({SansFamily(), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferFullHinting);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// A size of zero or less becomes one pixel, because a painter cannot open a null picture. RGB32
// has no transparency: what a rounded shape leaves free at its corners keeps the fill, so a face
// has to be given the colour it will lie on.
QImage Canvas(int w, int h, const QColor& fill)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// A new QPainter starts with shape antialiasing off, so each picture calls this right after
// opening its painter.
void Antialias(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// Moves linearly from a (t = 0) to b (t = 1), channel by channel: red 0.2 towards 0.8 with t =
// 0.35 gives 0.41. Keep t within 0 and 1. The alpha of both colours is dropped and the result is
// opaque.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The baseline, not the top, positions the text, so mark and subtitle stand on one line despite
// their different sizes. Font, pen and brush stay changed afterwards; callers set their own before
// drawing on.
void Wordmark(QPainter& p, int x, int baseline, int size, const QString& subtitle)
{
    p.setFont(Font(size, QFont::Bold, size / 7.0));
    p.setPen(kText);
    const QString mark = QStringLiteral("HARNIX");
    p.drawText(QPoint(x, baseline), mark);
    // Measured while the mark's font is still set, since the subtitle changes it below. The width
    // includes the letter spacing, size / 7, which is 4 pixels at size 28.
    const int markWidth = QFontMetrics(p.font()).horizontalAdvance(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The dot scales with the mark: at size 28 its radius is 3.92 and its centre lies 9.8 above
    // the baseline. The 8 pixels to its left are fixed, as are the 22 before the subtitle.
    p.drawEllipse(QPointF(x + markWidth + 8, baseline - size * 0.35), size * 0.14, size * 0.14);
    if (!subtitle.isEmpty()) {
        // Half the mark's size but at least 11 pixels to stay readable: 28 gives 14, while 14
        // would give 7 and is raised to 11.
        p.setFont(Font(std::max(11, size / 2)));
        p.setPen(kTextDim);
        p.drawText(QPoint(x + markWidth + 22, baseline), subtitle);
    }
}

// Fades out to the right: full colour at x, alpha 90 at 60 percent of the width and fully
// transparent at the end, so it blends into whatever was painted before it. Paint the header
// first.
void AccentLine(QPainter& p, int x, int y, int w, int thickness = 2)
{
    QLinearGradient g(x, 0, x + w, 0);
    g.setColorAt(0, kAccent);
    g.setColorAt(0.6, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 90));
    g.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.fillRect(QRect(x, y, w, thickness), g);
}

// The main windows' backdrop: dark, darker towards the bottom.
void DeepShade(QPainter& p, const QRect& area, int h)
{
    // The gradient spans y from 0 to h in picture coordinates, whatever the area is, so a partial
    // area gets the shade that belongs to its place in the whole.
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0x11, 0x18, 0x20));
    g.setColorAt(1, QColor(0x0A, 0x0E, 0x13));
    p.fillRect(area, g);
}

// The one-pixel edge round a dialog's picture.
void DialogEdge(QPainter& p, int w, int h)
{
    p.setPen(QPen(QColor(0x2E, 0x3C, 0x4C), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel puts the pen's centre on pixel centres, so the edge covers exactly the
    // outermost row and column and is not smeared over two by antialiasing.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

// Lines start one step inside the rectangle, so its left and top edges stay free: left 280 with
// step 24 gives the first line at x 304. The step must be positive, or the loops do not end.
void Grid(QPainter& p, const QRect& r, int step, const QColor& c)
{
    p.save();
    // The lines run one pixel past the rectangle's last row and column; the clip trims them.
    // Saving and restoring round it keeps the clip and pen from reaching later drawing.
    p.setClipRect(r);
    p.setPen(QPen(c, 1));
    for (int x = r.left() + step; x < r.left() + r.width(); x += step)
        p.drawLine(x, r.top(), x, r.top() + r.height());
    for (int y = r.top() + step; y < r.top() + r.height(); y += step)
        p.drawLine(r.left(), y, r.left() + r.width(), y);
    p.restore();
}

struct tagFACECOLOURS {
    // The brace lists below fill these in this order: upper and lower end of the face's gradient,
    // then frame, caption and icon.
    QColor fill, fill2, border, text, icon;
};

// Each tone sets its normal colours first and then replaces some or all of them for hover or
// pressed. A state without its own branch keeps the normal set.
tagFACECOLOURS ToneColours(const QString& tone, EState s)
{
    tagFACECOLOURS c;
    if (tone == u"primary") {
        c = {QColor(0x2F, 0x98, 0xBA), QColor(0x23, 0x76, 0x93), QColor(0x52, 0xC4, 0xE2), Qt::white, Qt::white};
        if (s == STATE_HOVER)
            c = {QColor(0x3A, 0xA9, 0xCC), QColor(0x2B, 0x86, 0xA5), QColor(0x7C, 0xD8, 0xEE), Qt::white, Qt::white};
        // The upper colour is now the darker one, the reverse of the normal face, which makes the
        // button look pushed in.
        if (s == STATE_PRESSED)
            c = {QColor(0x1C, 0x62, 0x7B), QColor(0x1F, 0x6C, 0x87), QColor(0x52, 0xC4, 0xE2), Qt::white, Qt::white};
    } else if (tone == u"danger") {
        c = {QColor(0x3A, 0x20, 0x25), QColor(0x30, 0x1B, 0x1F), QColor(0x8C, 0x3A, 0x44), QColor(0xF2, 0xD4, 0xD8),
             QColor(0xF0, 0x8A, 0x96)};
        if (s == STATE_HOVER)
            c = {QColor(0x4D, 0x25, 0x2C), QColor(0x3F, 0x20, 0x25), QColor(0xC2, 0x4E, 0x5C), Qt::white,
                 QColor(0xFF, 0xA8, 0xB2)};
        if (s == STATE_PRESSED)
            c = {QColor(0x6E, 0x26, 0x31), QColor(0x5A, 0x22, 0x2B), QColor(0xD8, 0x5A, 0x69), Qt::white, Qt::white};
    } else if (tone == u"light") {
        // The face of a button whose window writes the caption itself, in
        // black: the light face of the shared push buttons.
        c = {QColor(0xDD, 0xE5, 0xEC), QColor(0xBE, 0xCB, 0xD7), QColor(0x6F, 0x84, 0x99), Qt::black,
             QColor(0x1F, 0x2A, 0x36)};
        if (s == STATE_HOVER)
            c.fill = QColor(0xEB, 0xF1, 0xF6), c.fill2 = QColor(0xCC, 0xD8, 0xE3), c.border = QColor(0x3F, 0x9C, 0xB8);
        if (s == STATE_PRESSED)
            c = {QColor(0x98, 0xAD, 0xC1), QColor(0xAE, 0xBF, 0xCE), QColor(0x4E, 0x64, 0x7A), Qt::black,
                 QColor(0x1F, 0x2A, 0x36)};
    } else if (tone == u"secondary") {
        c = {QColor(0x1B, 0x25, 0x30), QColor(0x18, 0x21, 0x2B), QColor(0x2E, 0x3C, 0x4C), QColor(0xD5, 0xDE, 0xE7),
             QColor(0x7F, 0xCF, 0xE6)};
        if (s == STATE_HOVER)
            c.fill = QColor(0x22, 0x2F, 0x3C), c.fill2 = QColor(0x1E, 0x29, 0x35), c.border = QColor(0x3F, 0x8E, 0xA8);
        if (s == STATE_PRESSED)
            c = {QColor(0x12, 0x39, 0x4A), QColor(0x13, 0x33, 0x42), kAccent, Qt::white, Qt::white};
    } else {
        // Any other tone, an empty or misspelt one included, ends here without a message.
        c = {QColor(0x2A, 0x36, 0x43), QColor(0x23, 0x2E, 0x3A), QColor(0x41, 0x52, 0x64), kText,
             QColor(0x9F, 0xD8, 0xEA)};
        if (s == STATE_HOVER)
            c.fill = QColor(0x32, 0x41, 0x50), c.fill2 = QColor(0x2A, 0x37, 0x44), c.border = QColor(0x5A, 0xA9, 0xC2);
        if (s == STATE_PRESSED)
            c = {QColor(0x1A, 0x23, 0x2D), QColor(0x1E, 0x28, 0x33), kAccent, Qt::white, Qt::white};
    }
    // Comes after the tone branches so that it replaces their choice: a disabled face looks the
    // same in every tone.
    if (s == STATE_DISABLED)
        c = {QColor(0x18, 0x1F, 0x27), QColor(0x16, 0x1D, 0x24), QColor(0x25, 0x2F, 0x3A), QColor(0x56, 0x63, 0x70),
             QColor(0x4A, 0x56, 0x62)};
    return c;
}

// Runs the gradient from the top edge to the bottom edge of r. Pen and brush stay set, so a caller
// that draws more shapes must choose its own.
void RoundedFace(QPainter& p, const QRectF& r, double radius, const tagFACECOLOURS& c)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.fill);
    g.setColorAt(1, c.fill2);
    p.setPen(QPen(c.border, 1));
    p.setBrush(g);
    // Half a pixel in on each side keeps the one-pixel frame inside r and sharp: a face of 100 by
    // 40 is outlined from 0.5 to 99.5 and 39.5.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

// Each symbol is described in a unit square, 0 to 1 from left to right and top to bottom, and
// scaled to the box, so one description serves all sizes. An unknown name draws nothing and
// reports nothing. The painter's pen, brush and hints are restored at the end.
void DrawIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& colour)
{
    p.save();
    Antialias(p);
    const double s = std::min(box.width(), box.height());
    // The largest square that fits is centred in the box: a box of 40 by 26 gives s = 26 and
    // starts 7 pixels from its left edge.
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    auto at = [&](double x, double y) { return QPointF(o.x() + x * s, o.y() + y * s); };
    // The stroke grows with the symbol, 2 pixels at s = 24, but stops shrinking at 1.5 once s is
    // below 18.
    QPen pen(colour, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == u"camera") {
        p.drawRoundedRect(QRectF(at(0.06, 0.28), at(0.70, 0.78)), s * 0.08, s * 0.08);
        QPolygonF lens{at(0.70, 0.45), at(0.94, 0.32), at(0.94, 0.74), at(0.70, 0.61)};
        p.drawPolygon(lens);
        p.setBrush(colour);
        p.drawEllipse(at(0.2, 0.44), s * 0.045, s * 0.045);
    } else if (name == u"gear") {
        const QPointF c = at(0.5, 0.5);
        QPainterPath path;
        // Sixteen steps of 22.5 degrees alternate between the outer and inner radius. Each adds
        // its start and its end at the same radius, so the jump between two steps becomes a
        // tooth's straight flank; eight teeth result.
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            const double r = (i % 2 == 0) ? s * 0.44 : s * 0.33;
            const double a2 = a + M_PI / 8;
            if (i == 0)
                path.moveTo(c + QPointF(std::cos(a) * r, std::sin(a) * r));
            else
                path.lineTo(c + QPointF(std::cos(a) * r, std::sin(a) * r));
            path.lineTo(c + QPointF(std::cos(a2) * r, std::sin(a2) * r));
        }
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(c, s * 0.13, s * 0.13);
    } else if (name == u"disk") {
        p.drawRoundedRect(QRectF(at(0.12, 0.22), at(0.88, 0.78)), s * 0.08, s * 0.08);
        p.drawLine(at(0.12, 0.56), at(0.88, 0.56));
        p.setBrush(colour);
        p.drawEllipse(at(0.74, 0.67), s * 0.04, s * 0.04);
        p.drawEllipse(at(0.62, 0.67), s * 0.04, s * 0.04);
    } else if (name == u"backup") {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 60 degrees and runs 280, leaving a gap of 80 on the right; the arrow head
        // sits on its start.
        p.drawArc(QRectF(at(0.14, 0.14), at(0.86, 0.86)), 60 * 16, 280 * 16);
        QPolygonF head{at(0.70, 0.05), at(0.84, 0.22), at(0.62, 0.27)};
        p.setBrush(colour);
        p.drawPolygon(head);
        p.setBrush(Qt::NoBrush);
        p.drawLine(at(0.5, 0.32), at(0.5, 0.52));
        p.drawLine(at(0.5, 0.52), at(0.64, 0.62));
    } else if (name == u"users") {
        p.drawEllipse(at(0.36, 0.32), s * 0.13, s * 0.13);
        // From 0 over 180 degrees is the upper half of the ellipse only, which gives the
        // shoulders.
        p.drawArc(QRectF(at(0.12, 0.52), at(0.60, 0.98)), 0, 180 * 16);
        p.drawEllipse(at(0.68, 0.36), s * 0.10, s * 0.10);
        p.drawArc(QRectF(at(0.52, 0.56), at(0.90, 0.92)), 0, 180 * 16);
    } else if (name == u"sensor") {
        p.setBrush(colour);
        p.drawEllipse(at(0.5, 0.62), s * 0.08, s * 0.08);
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            // The radii are 0.25, 0.38 and 0.51 of s round the dot, so the outermost arc peaks at
            // 0.62 - 0.51 = 0.11 and stays inside the square.
            const double r = s * (0.12 + i * 0.13);
            p.drawArc(QRectF(at(0.5, 0.62) - QPointF(r, r), QSizeF(2 * r, 2 * r)), 45 * 16, 90 * 16);
        }
    } else if (name == u"receipt") {
        QPainterPath path(at(0.22, 0.08));
        path.lineTo(at(0.78, 0.08));
        path.lineTo(at(0.78, 0.92));
        // Walks the torn lower edge from right to left, up to 0.85 and down to 0.92. The last turn
        // ends at x 0.64 - 3 * 0.14 = 0.22, exactly the left side.
        for (int i = 0; i < 4; ++i) {
            path.lineTo(at(0.71 - i * 0.14, 0.85));
            path.lineTo(at(0.64 - i * 0.14, 0.92));
        }
        path.lineTo(at(0.22, 0.92));
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(at(0.34, 0.30), at(0.66, 0.30));
        p.drawLine(at(0.34, 0.48), at(0.66, 0.48));
        p.drawLine(at(0.34, 0.66), at(0.54, 0.66));
    } else if (name == u"close") {
        p.drawLine(at(0.28, 0.28), at(0.72, 0.72));
        p.drawLine(at(0.72, 0.28), at(0.28, 0.72));
    } else if (name == u"play" || name == u"pause" || name == u"stop" || name == u"first" ||
               name == u"stepback" || name == u"stepnext" || name == u"rewind" || name == u"forward") {
        // The transport symbols: solid shapes, as on a recorder's front panel.
        p.setBrush(colour);
        // A thinner pen than for the outlined symbols: these shapes are filled, and the stroke
        // only rounds their corners without closing the gaps between them.
        p.setPen(QPen(colour, std::max(1.0, s / 24), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With x2 smaller than x1 the triangle points left, which is how the backward symbols are
        // made from the same helper.
        auto tri = [&](double x1, double x2, double top, double bottom) {
            // Points from x1 (the flat side) to x2 (the tip).
            p.drawPolygon(QPolygonF{at(x1, top), at(x1, bottom), at(x2, (top + bottom) / 2)});
        };
        auto bar = [&](double x1, double x2, double top, double bottom) {
            p.drawRect(QRectF(at(x1, top), at(x2, bottom)));
        };
        if (name == u"play")
            tri(0.31, 0.79, 0.20, 0.80);
        else if (name == u"pause")
            bar(0.28, 0.42, 0.22, 0.78), bar(0.58, 0.72, 0.22, 0.78);
        else if (name == u"stop")
            p.drawRoundedRect(QRectF(at(0.27, 0.27), at(0.73, 0.73)), s * 0.04, s * 0.04);
        else if (name == u"first")
            bar(0.22, 0.31, 0.24, 0.76), tri(0.78, 0.36, 0.24, 0.76);
        else if (name == u"stepback")
            tri(0.60, 0.22, 0.26, 0.74), bar(0.67, 0.78, 0.26, 0.74);
        else if (name == u"stepnext")
            bar(0.22, 0.33, 0.26, 0.74), tri(0.40, 0.78, 0.26, 0.74);
        else if (name == u"rewind")
            tri(0.51, 0.14, 0.26, 0.74), tri(0.87, 0.50, 0.26, 0.74);
        else
            tri(0.13, 0.50, 0.26, 0.74), tri(0.49, 0.86, 0.26, 0.74);
    } else if (name == u"sound" || name == u"mute") {
        p.setBrush(colour);
        p.drawPolygon(QPolygonF{at(0.12, 0.39), at(0.28, 0.39), at(0.48, 0.20), at(0.48, 0.80), at(0.28, 0.61),
                                at(0.12, 0.61)});
        p.setBrush(Qt::NoBrush);
        if (name == u"sound") {
            // The arcs run from 50 degrees below to 50 above three o'clock, so they open to the
            // right of the speaker.
            for (double r : {0.16, 0.30})
                p.drawArc(QRectF(at(0.50 - r, 0.50 - r), at(0.50 + r, 0.50 + r)), -50 * 16, 100 * 16);
        } else {
            p.drawLine(at(0.62, 0.38), at(0.86, 0.62));
            p.drawLine(at(0.86, 0.38), at(0.62, 0.62));
        }
    } else if (name == u"folder") {
        QPainterPath path(at(0.10, 0.26));
        path.lineTo(at(0.38, 0.26));
        path.lineTo(at(0.46, 0.34));
        path.lineTo(at(0.90, 0.34));
        path.lineTo(at(0.90, 0.78));
        path.lineTo(at(0.10, 0.78));
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(at(0.10, 0.44), at(0.90, 0.44));
    } else if (name == u"menu") {
        for (double y : {0.30, 0.50, 0.70})
            p.drawLine(at(0.22, y), at(0.78, y));
    } else if (name == u"keyboard") {
        p.drawRoundedRect(QRectF(at(0.04, 0.22), at(0.96, 0.80)), s * 0.08, s * 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 6; ++col)
                p.drawRect(QRectF(at(0.12 + col * 0.13, 0.32 + row * 0.14), QSizeF(s * 0.08, s * 0.08)));
        // The space bar lies below the two key rows, which start at 0.32 and 0.46 and end at 0.54.
        p.drawRect(QRectF(at(0.26, 0.62), QSizeF(s * 0.48, s * 0.08)));
    }
    p.restore();
}

// Layout is fixed from the left and right edges: accent bar, icon, caption, chevron. Only the
// caption's width follows w, so a narrow face shows up as a caption that does not fit.
QImage SectionFace(int w, int h, const QString& label, const QString& icon, EState state, const QColor& under)
{
    QImage img = Canvas(w, h, under);
    QPainter p(&img);
    Antialias(p);
    tagFACECOLOURS c;
    switch (state) {
    case STATE_NORMAL: c = {QColor(0x19, 0x23, 0x2E), QColor(0x16, 0x1F, 0x29), QColor(0x26, 0x33, 0x43), kText, QColor(0x7F, 0xCF, 0xE6)}; break;
    case STATE_HOVER: c = {QColor(0x21, 0x2E, 0x3B), QColor(0x1C, 0x28, 0x34), QColor(0x3F, 0x9C, 0xB8), Qt::white, QColor(0x9F, 0xE0, 0xF2)}; break;
    case STATE_PRESSED: c = {QColor(0x12, 0x3D, 0x4F), QColor(0x10, 0x34, 0x44), kAccent, Qt::white, Qt::white}; break;
    case STATE_DISABLED: c = {QColor(0x14, 0x1B, 0x22), QColor(0x13, 0x19, 0x20), QColor(0x1F, 0x29, 0x33), QColor(0x55, 0x62, 0x6F), QColor(0x44, 0x50, 0x5C)}; break;
    }
    const QRectF r(0, 0, w, h);
    RoundedFace(p, r, 6, c);
    // Icon, caption and chevron move down and right together when pressed; the accent bar stays
    // with the frame.
    const int shift = state == STATE_PRESSED ? 1 : 0;
    // The accent bar marks the section; bright while pressed or chosen.
    p.setPen(Qt::NoPen);
    p.setBrush(state == STATE_PRESSED ? QColor(0x6F, 0xDD, 0xF5)
                                      : (state == STATE_DISABLED ? QColor(0x24, 0x30, 0x3C) : kAccentDim));
    p.drawRoundedRect(QRectF(3, 8, 3, h - 16), 1.5, 1.5);
    DrawIcon(p, icon, QRectF(18 + shift, (h - 26) / 2.0 + shift, 26, 26), c.icon);
    p.setFont(Font(17, QFont::DemiBold));
    p.setPen(c.text);
    // The caption ends before the chevron.
    DrawCaption(p, QRect(58 + shift, shift, w - 58 - 28, h), Qt::AlignVCenter | Qt::AlignLeft, label);
    // A chevron on the right says "opens".
    p.setPen(QPen(state == STATE_DISABLED ? c.border : Mix(c.icon, c.fill, 0.35), 1.6, Qt::SolidLine, Qt::RoundCap));
    // At w = 240 the normal chevron's points run from x 217 to 222, clear of the caption box,
    // which ends at 212.
    const double cx = w - 20 + shift, cy = h / 2.0 + shift;
    p.drawLine(QPointF(cx - 3, cy - 5), QPointF(cx + 2, cy));
    p.drawLine(QPointF(cx + 2, cy), QPointF(cx - 3, cy + 5));
    return img;
}

// A flat face with the icon above the caption; pressed is shown by colour and a bar, without a
// shift. The rows are fixed: icon from y 8 to 34, caption from 38 to 56. The pressed bar starts at
// h - 5, so h must be at least 61 to keep it off the caption box.
QImage TabFace(int w, int h, const QString& label, const QString& icon, EState state, const QColor& under)
{
    QImage img = Canvas(w, h, under);
    QPainter p(&img);
    Antialias(p);
    QColor fill = QColor(0x18, 0x22, 0x2D), border = QColor(0x26, 0x33, 0x43), text = kTextDim,
           ic = QColor(0x7F, 0xCF, 0xE6);
    // Hover leaves the icon colour as it is; pressed and disabled replace all four colours.
    if (state == STATE_HOVER)
        fill = QColor(0x20, 0x2D, 0x3A), border = QColor(0x3F, 0x9C, 0xB8), text = kText;
    if (state == STATE_PRESSED)
        fill = QColor(0x12, 0x3D, 0x4F), border = kAccent, text = Qt::white, ic = Qt::white;
    if (state == STATE_DISABLED)
        fill = QColor(0x14, 0x1B, 0x22), border = QColor(0x1F, 0x29, 0x33), text = QColor(0x55, 0x62, 0x6F),
        ic = QColor(0x44, 0x50, 0x5C);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    if (state == STATE_PRESSED) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6F, 0xDD, 0xF5));
        p.drawRoundedRect(QRectF(10, h - 5, w - 20, 3), 1.5, 1.5);
    }
    DrawIcon(p, icon, QRectF((w - 26) / 2.0, 8, 26, 26), ic);
    p.setFont(Font(13, QFont::DemiBold));
    p.setPen(text);
    DrawCaption(p, QRect(2, 38, w - 4, 18), Qt::AlignCenter, label);
    return img;
}

// The font follows the height: 16 pixels from h = 38, 15 from h = 30 and 12 below. An empty label
// gives a bare face for a window that writes its own caption.
QImage ButtonFace(int w, int h, const QString& label, const QString& tone, EState state, const QColor& under)
{
    QImage img = Canvas(w, h, under);
    QPainter p(&img);
    Antialias(p);
    const tagFACECOLOURS c = ToneColours(tone, state);
    RoundedFace(p, QRectF(0, 0, w, h), 5, c);
    // A faint light line under the upper frame makes the face look raised, so it is left out when
    // the button is pushed in or disabled.
    if (state != STATE_PRESSED && state != STATE_DISABLED) {
        p.setPen(QPen(QColor(255, 255, 255, 22), 1));
        p.drawLine(QPointF(5, 1.5), QPointF(w - 5, 1.5));
    }
    const int shift = state == STATE_PRESSED ? 1 : 0;
    // Small faces (the player's panel) get a smaller font.
    p.setFont(Font(h >= 38 ? 16 : (h >= 30 ? 15 : 12), QFont::DemiBold));
    p.setPen(c.text);
    // The box is two pixels narrower than the face, leaving room for the shift: at w = 80 it
    // covers x 1 to 78, pressed 2 to 79. Its size stays the same, so the caption fits or fails
    // alike in both.
    DrawCaption(p, QRect(shift + 1, shift, w - 2, h), Qt::AlignCenter, label);
    return img;
}

QImage SwatchFace(int w, int h, const QString& label, const QColor& colour, EState state, const QColor& under)
{
    // A colour key with its caption; pressed (chosen) gets a strong frame.
    // The colour runs as a bar along the bottom edge, so a caption the
    // program writes centred on the face never lies on it.
    QImage img = Canvas(w, h, under);
    QPainter p(&img);
    Antialias(p);
    const bool chosen = state == STATE_PRESSED;
    // The frame is drawn 1.5 pixels inside the edge, so the three-pixel pen reaches the edge
    // exactly and is not cut. Hover has no look of its own here.
    p.setPen(QPen(chosen ? QColor(0x1F, 0x6E, 0x8C) : QColor(0x6B, 0x7A, 0x89), chosen ? 3 : 1));
    p.setBrush(QColor(0xF4, 0xF6, 0xF8));
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 4, 4);
    // A sixth of the height in whole pixels, at least 4: h = 40 gives 6, h = 20 gives 3 and is
    // raised to 4. The caption box below is shortened by the same value.
    const double bar = std::max(4, h / 6);
    p.setPen(QPen(QColor(0x30, 0x3A, 0x44), 1));
    p.setBrush(state == STATE_DISABLED ? colour.lighter(130) : colour);
    p.drawRect(QRectF(6.5, h - 4.5 - bar, w - 13, bar));
    if (!label.isEmpty()) {
        p.setFont(Font(h >= 30 ? 14 : 12, chosen ? QFont::Bold : QFont::Normal));
        p.setPen(QColor(0x1B, 0x25, 0x30));
        DrawCaption(p, QRect(4, 0, w - 8, int(h - bar - 4)), Qt::AlignCenter, label);
    }
    return img;
}

QImage IconFace(int w, int h, const QString& icon, const QString& tone, EState state, const QColor& under)
{
    QImage img = Canvas(w, h, under);
    QPainter p(&img);
    Antialias(p);
    const tagFACECOLOURS c = ToneColours(tone, state);
    RoundedFace(p, QRectF(0, 0, w, h), 5, c);
    const int shift = state == STATE_PRESSED ? 1 : 0;
    // The icon takes 70 percent of the shorter side: on 60 by 40 it is 28 square and starts at x
    // 16, y 6.
    const double s = std::min(w, h) * 0.7;
    DrawIcon(p, icon, QRectF((w - s) / 2.0 + shift, (h - s) / 2.0 + shift, s, s), c.icon);
    return img;
}

namespace {

// The coordinates are fixed for one window layout and only the right and lower edges follow w and
// h. Later fills cover earlier ones, so the shade and grid must come first.
QImage MainBackground(int w, int h)
{
    QImage img = Canvas(w, h, kDeep);
    QPainter p(&img);
    Antialias(p);
    DeepShade(p, img.rect(), h);
    Grid(p, QRect(280, 78, w - 280, h - 78), 24, QColor(0x13, 0x1B, 0x23));
    // Header with the wordmark.
    p.fillRect(QRect(0, 0, w, 76), QColor(0x13, 0x1A, 0x23));
    AccentLine(p, 0, 76, w, 2);
    Wordmark(p, 24, 48, 28, QStringLiteral("Recorder settings"));
    p.setFont(Font(12, QFont::DemiBold, 1.5));
    p.setPen(kTextDim);
    p.drawText(QRect(w - 260, 0, 236, 76), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("SETUP CONSOLE"));
    // The section column.
    p.fillRect(QRect(0, 78, 280, h - 78), kColumn);
    // The last pixel column of the section column, so the rule does not reach into the grid area.
    p.fillRect(QRect(279, 78, 1, h - 78), kLineSoft);
    p.fillRect(QRect(20, 518, 240, 1), kLineSoft);
    p.fillRect(QRect(20, 628, 240, 1), kLineSoft);
    // The caption box of the hovered section.
    const QRect box(296, 404, w - 296 - 20, h - 404 - 20);
    p.setPen(QPen(kLine, 1));
    p.setBrush(QColor(0x12, 0x19, 0x21));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The captions (items 2012..2017) are drawn centred in their rows, so the
    // heading is centred over them; rows are kept apart by rules only, which
    // read right while the rows are still empty.
    p.setFont(Font(12, QFont::DemiBold, 1.5));
    p.setPen(kAccent);
    p.drawText(QRect(box.left() + 16, box.top() + 12, box.width() - 32, 24), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("IN THIS SECTION"));
    // Five rules part six rows of 48 pixels, each 4 pixels above its row: i = 1 gives y 496 and i
    // = 5 gives 688. The picture must be high enough for the box, which ends at h - 20, to hold
    // the last one.
    for (int i = 1; i < 6; ++i)
        p.fillRect(QRect(box.left() + 64, 452 + i * 48 - 4, box.width() - 128, 1), kLineSoft);
    return img;
}

// The live-view client's face: a header strip, the dark video well and the
// control column on the right.
QImage LiveBackground(int w, int h)
{
    QImage img = Canvas(w, h, kDeep);
    QPainter p(&img);
    Antialias(p);
    DeepShade(p, img.rect(), h);
    p.fillRect(QRect(0, 0, w, 44), QColor(0x13, 0x1A, 0x23));
    AccentLine(p, 0, 44, w, 2);
    p.fillRect(QRect(816, 46, w - 816, h - 46), kColumn);
    p.fillRect(QRect(816, 46, 1, h - 46), kLineSoft);
    // Ends at x 8 + 808 = 816, where the control column begins; the three values belong together.
    p.fillRect(QRect(8, 692, 808, 1), kLineSoft);
    return img;
}

QImage FrameBackground(int w, int h)
{
    QImage img = Canvas(w, h, kDeep);
    QPainter p(&img);
    Antialias(p);
    DeepShade(p, img.rect(), h);
    Grid(p, QRect(0, 86, w, h - 86), 24, QColor(0x13, 0x1B, 0x23));
    p.fillRect(QRect(0, 0, w, 86), QColor(0x13, 0x1A, 0x23));
    AccentLine(p, 0, 86, w, 2);
    // A small wordmark: the header's left part below it holds the title of
    // the page shown (item 1503).
    Wordmark(p, 22, 28, 14, QStringLiteral("Recorder settings"));
    // Rails beside the page area.
    p.fillRect(QRect(140, 92, 1, h - 100), kLineSoft);
    // Mirrors the left rail: at w = 1000 it stands at x 859, leaving 140 pixels on either outer
    // side. Both rails end 8 pixels above the bottom.
    p.fillRect(QRect(w - 141, 92, 1, h - 100), kLineSoft);
    return img;
}

// A light body between two dark bars. The header takes 56 pixels plus 2 for its accent line and
// the footer 56, which is the 114 taken off the height: h = 400 leaves a body from y 58 to 344.
QImage PageBackground(int w, int h)
{
    QImage img = Canvas(w, h, kSurface);
    QPainter p(&img);
    Antialias(p);
    QLinearGradient body(0, 58, 0, h - 56);
    body.setColorAt(0, QColor(0xD9, 0xDF, 0xE5));
    body.setColorAt(1, QColor(0xCB, 0xD3, 0xDA));
    p.fillRect(QRect(0, 58, w, h - 114), body);
    p.fillRect(QRect(0, 0, w, 56), QColor(0x17, 0x20, 0x2A));
    AccentLine(p, 0, 56, w, 2);
    p.fillRect(QRect(0, h - 56, w, 56), QColor(0x17, 0x20, 0x2A));
    p.fillRect(QRect(0, h - 56, w, 1), kLine);
    // Drawn last, because the bars run the full width and would cover the edge.
    DialogEdge(p, w, h);
    return img;
}

QImage LoginBackground(int w, int h)
{
    QImage img = Canvas(w, h, kCard);
    QPainter p(&img);
    Antialias(p);
    p.fillRect(QRect(0, 0, w, 92), QColor(0x17, 0x20, 0x2A));
    AccentLine(p, 0, 92, w, 2);
    // No subtitle here: the line under the mark is drawn separately, on its own baseline.
    Wordmark(p, 30, 46, 26, QString());
    p.setFont(Font(14));
    p.setPen(kTextDim);
    p.drawText(QPoint(30, 74), QStringLiteral("Log in to change the recorder's settings"));
    p.setFont(Font(15, QFont::DemiBold));
    p.setPen(QColor(0xC9, 0xD6, 0xE2));
    p.drawText(QRect(30, 126, 112, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("User name"));
    p.drawText(QRect(30, 172, 112, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Password"));
    p.setPen(QPen(QColor(0x3A, 0x4A, 0x5C), 1));
    p.setBrush(Qt::white);
    // The outline lies around the field: inside it stays a white area of 260 by 30 at (150, 126),
    // level with its label. The second field is the same, 46 pixels lower.
    p.drawRect(QRectF(149.5, 125.5, 261, 31));
    p.drawRect(QRectF(149.5, 171.5, 261, 31));
    p.fillRect(QRect(20, 220, w - 40, 1), kLineSoft);
    DialogEdge(p, w, h);
    return img;
}

QImage StatusBackground(int w, int h)
{
    QImage img = Canvas(w, h, kCard);
    QPainter p(&img);
    Antialias(p);
    p.fillRect(QRect(0, 0, w, 3), kAccent);
    p.setFont(Font(12, QFont::DemiBold, 1.5));
    p.setPen(QColor(0x7F, 0xCF, 0xE6));
    p.drawText(QRect(24, 14, w - 48, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("REMOTE SETUP"));
    p.fillRect(QRect(24, h - 16, w - 48, 4), QColor(0x22, 0x2D, 0x39));
    QLinearGradient g(24, 0, w - 24, 0);
    g.setColorAt(0, QColor(0x3F, 0xB6, 0xD6, 0));
    g.setColorAt(0.5, kAccent);
    g.setColorAt(1, QColor(0x3F, 0xB6, 0xD6, 0));
    // Only the middle half of the track is filled, though the gradient spans all of it: at w = 448
    // the track is 400 wide and the light covers x 124 to 324, fading to about half strength at
    // its ends.
    p.fillRect(QRect(24 + (w - 48) / 4, h - 16, (w - 48) / 2, 4), g);
    DialogEdge(p, w, h);
    return img;
}

// The panel beside the captions on the standard main window: an empty well.
// It shows nothing the program does not hold (no pictures, no lights).
QImage WallPanel(int w, int h)
{
    QImage img = Canvas(w, h, kDeep);
    QPainter p(&img);
    Antialias(p);
    DeepShade(p, img.rect(), h);
    p.setPen(QPen(kLine, 1));
    p.setBrush(QColor(0x0F, 0x15, 0x1C));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);
    // One pixel in on each side, so the grid does not run over the frame drawn before it.
    Grid(p, QRect(1, 1, w - 2, h - 2), 24, QColor(0x13, 0x1B, 0x23));
    return img;
}

} // namespace

// A matched name yields a picture of at least one pixel, an unknown one a null picture with known
// set to false. The pointer may be null when the caller does not need the answer.
QImage Background(const QString& name, int w, int h, bool* known)
{
    if (known)
        *known = true;
    if (name == u"main")
        return MainBackground(w, h);
    if (name == u"frame")
        return FrameBackground(w, h);
    if (name == u"live")
        return LiveBackground(w, h);
    if (name == u"page")
        return PageBackground(w, h);
    if (name == u"login")
        return LoginBackground(w, h);
    if (name == u"status")
        return StatusBackground(w, h);
    if (name == u"wall")
        return WallPanel(w, h);
    if (known)
        *known = false;
    return QImage();
}

} // namespace theme

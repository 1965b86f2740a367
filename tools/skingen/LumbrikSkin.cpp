/*
 * Turns the piece list in panel.items into a skin: one bitmap holding the pictures, an ini giving
 * each section's rectangle and, when asked, numbered bitmaps of single pictures. The list is read
 * in full first, because channels need the thumb's width and the left background draws the rules
 * and labels found among the other pieces. Each piece is then drawn and stored under its section
 * name, and the names are matched against PANEL_SKIN_SECTIONS before anything is written. The
 * first error ends the run with a message and result 1.
 */
#include "LumbrikSkin.h"

#include "Atlas.h"
#include "SkinFiles.h"
#include "PanelSkinSections.h"
#include "SkinTables.h"
#include "Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

// The panel's own colour; every face is drawn on it so that rounded corners
// blend into the background they sit on.
const QColor kPanel{0x17, 0x20, 0x2A};
// The thumb's transparent colour (its top-left pixel).
const QColor kKey{0xFF, 0x00, 0xFF};

// One line of the source list. Position and size are in pixels, and strOrigin keeps "file:line" so
// that errors found while drawing can still point at the source.
struct tagPIECESOURCE {
    QString strKind;
    QString strName;
    int x = 0, y = 0, w = 0, h = 0;
    QMap<QString, QString> options;
    QString strOrigin;
};

// Appends one piece per line, skipping blank lines and those starting with #. On failure error is
// set and the pieces read so far stay in the vector, so callers must not use it then.
bool ReadPanelSource(const QString& path, std::vector<tagPIECESOURCE>& pieces, QString& error)
{
    QStringList lines;
    if (!ReadSkinLines(path, lines, error))
        return false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString origin = QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(n + 1);
        const QStringList w = SkinWords(line);
        if (w.size() < 6) {
            error = origin + QStringLiteral(": expected kind name x y w h [key=value ...]");
            return false;
        }
        tagPIECESOURCE piece;
        piece.strKind = w[0];
        piece.strName = w[1];
        bool ok[4];
        piece.x = w[2].toInt(&ok[0]);
        piece.y = w[3].toInt(&ok[1]);
        piece.w = w[4].toInt(&ok[2]);
        piece.h = w[5].toInt(&ok[3]);
        // toInt gives 0 for text that is no number, so the flags are what catches a bad x or y.
        // Negative positions are let through.
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || piece.w <= 0 || piece.h <= 0) {
            error = origin + QStringLiteral(": the geometry must be numbers with a positive size");
            return false;
        }
        for (int i = 6; i < w.size(); ++i) {
            // The first equals sign splits the option, so "text=a=b" has the value "a=b". An empty
            // value is accepted, an empty key is not; a key given twice keeps its last value.
            const int eq = w[i].indexOf(u'=');
            if (eq <= 0) {
                error = origin + QStringLiteral(": option '%1' is not key=value").arg(w[i]);
                return false;
            }
            piece.options.insert(w[i].left(eq), w[i].mid(eq + 1));
        }
        piece.strOrigin = origin;
        pieces.push_back(piece);
    }
    return true;
}

QImage Canvas(int w, int h, const QColor& fill)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

QFont SmallCaps(int pixels)
{
    QFont f;
    f.setFamilies({theme::SansFamily(), QStringLiteral("DejaVu Sans")});
    // Set in pixels, not points, so the label height does not depend on the screen's resolution.
    f.setPixelSize(pixels);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
}

// Where the thumb's middle is at a slider position, as the player's slider
// places the thumb (position x (width - 15) / 107 + 5 for the range 0..100).
double ThumbCentre(int position, int width, int thumbWidth)
{
    // The division is done in integers to land on whole pixels: position 50, width 100 and an
    // 11-wide thumb give 4250 / 107 = 39, plus 5, plus 5.5, so 49.5.
    return position * (width - 15) / 107 + 5 + thumbWidth / 2.0;
}

QImage Channel(int w, int h, const QString& style, int thumbWidth)
{
    QImage img = Canvas(w, h, kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The groove runs from two pixels before the thumb's middle at position 0 to two past its
    // middle at 100, so it follows the thumb's travel and not the picture's full width.
    const double left = ThumbCentre(0, w, thumbWidth) - 2;
    const double right = ThumbCentre(100, w, thumbWidth) + 2;
    const double mid = h / 2.0;
    if (style == u"ramp") {
        // Louder to the right.
        QLinearGradient g(left, 0, right, 0);
        g.setColorAt(0, QColor(0x1F, 0x4E, 0x5E));
        g.setColorAt(1, theme::kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(QPolygonF{QPointF(left, mid + 3), QPointF(right, mid - 5), QPointF(right, mid + 3)});
    } else {
        p.setPen(QPen(theme::kLine, 1));
        p.setBrush(theme::kDeep);
        p.drawRoundedRect(QRectF(left, mid - 2.5, right - left, 5), 2.5, 2.5);
    }
    if (style == u"ticks") {
        // One mark for each step the slider gives (0..5).
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(theme::kTextDim, 1));
        for (int step = 0; step <= 5; ++step) {
            // Steps 0 to 5 stand at positions 0, 20, 40, 60, 80 and 100, using the same formula as
            // the thumb so the marks line up with its middle.
            const int x = static_cast<int>(ThumbCentre(step * 20, w, thumbWidth));
            p.drawLine(x, static_cast<int>(mid) + 5, x, static_cast<int>(mid) + 7);
        }
    }
    return img;
}

QImage Thumb(int w, int h)
{
    // Drawn smoothly on the panel colour, then everything outside the knob's
    // plain outline is set to the key colour, so no edge pixel is a blend of
    // the key colour.
    QImage img = Canvas(w, h, kPanel);
    // The one-pixel margin keeps the corner pixels outside the knob, so the top-left pixel ends up
    // in the key colour.
    const QRectF knob(1, 1, w - 2, h - 2);
    {
        // The inner block ends this painter before the loop below changes the image's pixels
        // directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(0xEE, 0xF3, 0xF7));
        g.setColorAt(1, QColor(0xA6, 0xB6, 0xC4));
        p.setPen(QPen(theme::kAccent, 1));
        p.setBrush(g);
        p.drawRoundedRect(knob.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        p.setPen(QPen(QColor(0x5A, 0x6B, 0x7C), 1));
        for (int y : {h / 2 - 2, h / 2, h / 2 + 2})
            p.drawLine(QPointF(3.5, y + 0.5), QPointF(w - 3.5, y + 0.5));
    }
    QImage shape(w, h, QImage::Format_RGB32);
    shape.fill(Qt::white);
    {
        QPainter p(&shape);
        // Without antialiasing the shape is pure black or white, which the exact comparison with
        // black below relies on.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath path;
        path.addRoundedRect(knob, 2.5, 2.5);
        p.drawPath(path);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape.pixel(x, y) != qRgb(0, 0, 0))
                img.setPixel(x, y, kKey.rgb());
    return img;
}

// Draws the panel's left picture together with the rules and labels of the whole list; their
// coordinates count from this picture's top-left corner. Other kinds are skipped here, as they get
// pictures of their own.
QImage LeftBackground(int w, int h, const std::vector<tagPIECESOURCE>& pieces)
{
    QImage img = Canvas(w, h, kPanel);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w, 1), theme::kLine);
    // The suite's accent line, fading out before the panel's right edge so
    // that the stretched right background carries on seamlessly.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, theme::kAccent);
    g.setColorAt(0.55, QColor(theme::kAccent.red(), theme::kAccent.green(), theme::kAccent.blue(), 70));
    // From this stop on the line is fully transparent: on a 500-wide picture nothing of it shows
    // from x = 450.
    g.setColorAt(0.9, QColor(theme::kAccent.red(), theme::kAccent.green(), theme::kAccent.blue(), 0));
    p.fillRect(QRect(0, 1, w, 1), g);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const tagPIECESOURCE& piece : pieces) {
        const QRect r(piece.x, piece.y, piece.w, piece.h);
        if (piece.strKind == u"rule") {
            p.fillRect(r, theme::kLine);
        } else if (piece.strKind == u"label") {
            p.setFont(SmallCaps(9));
            p.setPen(theme::kTextDim);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignRight, piece.options.value(QStringLiteral("text")));
        }
    }
    return img;
}

QImage RightBackground(int w, int h)
{
    QImage img = Canvas(w, h, kPanel);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w, 1), theme::kLine);
    return img;
}

// The face of a button in state 1 normal, 2 down, 3 hover, 4 disabled.
QImage Face(const tagPIECESOURCE& piece, int state)
{
    // The order must match the state numbers 1 to 4, which also end the section names.
    static const theme::EState kStates[] = {theme::STATE_NORMAL, theme::STATE_PRESSED, theme::STATE_HOVER,
                                            theme::STATE_DISABLED};
    const theme::EState s = kStates[state - 1];
    const QString tone = piece.options.value(QStringLiteral("tone"));
    const QString label = piece.options.value(QStringLiteral("label"));
    // A label wins over an icon: with both given, "icon" and "down" are not looked at.
    if (!label.isEmpty())
        return theme::ButtonFace(piece.w, piece.h, label, tone, s, kPanel);
    QString icon = piece.options.value(QStringLiteral("icon"));
    // Only the pressed face swaps its icon, and only when the piece names another one; the other
    // states keep "icon".
    if (state == 2 && piece.options.contains(QStringLiteral("down")))
        icon = piece.options.value(QStringLiteral("down"));
    return theme::IconFace(piece.w, piece.h, icon, tone, s, kPanel);
}


} // namespace

// Reads source/panel.items and writes lumbrik.bmp and Lumbrik.ini to out; an empty builtin leaves
// out the numbered bitmaps. Returns 0 on success and 1 on failure. Files saved before a late
// failure are not removed.
int GenerateLumbrikSkin(const QString& source, const QString& out, const QString& builtin)
{
    auto fail = [](const QString& why) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(why));
        return 1;
    };
    std::vector<tagPIECESOURCE> pieces;
    QString error;
    if (!ReadPanelSource(source + QStringLiteral("/panel.items"), pieces, error))
        return fail(error);

    // Found in a pass of its own because a channel may stand before the thumb in the list. With
    // several thumbs the last one's width counts.
    int thumbWidth = 0;
    for (const tagPIECESOURCE& piece : pieces)
        if (piece.strKind == u"thumb")
            thumbWidth = piece.w;
    if (thumbWidth == 0)
        return fail(QStringLiteral("panel.items has no thumb"));

    // Every section's picture, and the built-in bitmap numbers that show it.
    std::map<QString, QImage> images;
    std::vector<std::pair<int, QString>> builtins;
    for (const tagPIECESOURCE& piece : pieces) {
        const QString& kind = piece.strKind;
        // The pictures of this piece in state order. Rules and labels leave it empty, so a "res"
        // option on them is refused below.
        std::vector<std::pair<QString, QImage>> made;
        if (kind == u"panel") {
            made.emplace_back(piece.strName, LeftBackground(piece.w, piece.h, pieces));
        } else if (kind == u"strip") {
            made.emplace_back(piece.strName, RightBackground(piece.w, piece.h));
        } else if (kind == u"channel") {
            made.emplace_back(piece.strName,
                              Channel(piece.w, piece.h, piece.options.value(QStringLiteral("style")), thumbWidth));
        } else if (kind == u"thumb") {
            made.emplace_back(piece.strName, Thumb(piece.w, piece.h));
        } else if (kind == u"button" || kind == u"toggle") {
            // Text that is no number becomes 0 here and is refused by the next check.
            const int states = piece.options.value(QStringLiteral("states"), QStringLiteral("3")).toInt();
            if (states != 3 && states != 4)
                return fail(piece.strOrigin + QStringLiteral(": states is 3 or 4"));
            // A button named "play" with three states gives the sections play1, play2 and play3.
            for (int state = 1; state <= states; ++state)
                made.emplace_back(piece.strName + QString::number(state), Face(piece, state));
        } else if (kind != u"rule" && kind != u"label") {
            return fail(piece.strOrigin + QStringLiteral(": unknown kind '%1'").arg(kind));
        }
        // Numbers pair with pictures by place: "res=101,102" gives 101 to the first state and 102
        // to the second. Fewer numbers than pictures is fine.
        const QStringList res = piece.options.value(QStringLiteral("res")).split(u',', Qt::SkipEmptyParts);
        if (!res.isEmpty() && res.size() > static_cast<int>(made.size()))
            return fail(piece.strOrigin + QStringLiteral(": more built-in numbers than pictures"));
        for (int i = 0; i < res.size(); ++i) {
            bool ok = false;
            const int number = res[i].toInt(&ok);
            if (!ok || number <= 0)
                return fail(piece.strOrigin + QStringLiteral(": built-in number '%1'").arg(res[i]));
            builtins.emplace_back(number, made[static_cast<std::size_t>(i)].first);
        }
        for (auto& [name, image] : made) {
            // Generated names count too: a button "zoom" clashes with another piece called
            // "zoom1".
            if (images.count(name))
                return fail(piece.strOrigin + QStringLiteral(": section %1 twice").arg(name));
            images[name] = image;
        }
    }

    CAtlas atlas(512);
    QStringList ini;
    ini << QStringLiteral("; Lumbrik panel skin, generated by skingen from skins/lumbrik; edit the sources, not this file.");
    // Walking the section table, not the map, fixes the order in both the bitmap and the ini, and
    // finds sections that have no picture.
    for (const char* section : PANEL_SKIN_SECTIONS) {
        const auto it = images.find(QString::fromLatin1(section));
        if (it == images.end())
            return fail(QStringLiteral("panel.items gives no picture for section %1").arg(section));
        const QRect r = atlas.Add(it->second);
        // The right and bottom values lie just past the picture: one of 100x20 placed at 0,0 is
        // written as 0,0,100,20.
        ini << QStringLiteral("[%1]").arg(section)
            << QStringLiteral("pos=%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.x() + r.width()).arg(r.y() + r.height())
            << QString();
    }
    // Every listed section was found above, so a differing count means the source names extra
    // ones.
    if (images.size() != std::size(PANEL_SKIN_SECTIONS))
        return fail(QStringLiteral("panel.items gives pictures the player does not read"));

    if (!QDir().mkpath(out))
        return fail(QStringLiteral("cannot create %1").arg(out));
    // A caption reported here stops the run before a bitmap or ini is saved.
    if (!theme::CutCaptions().isEmpty())
        return fail(QStringLiteral("caption ") + theme::CutCaptions().front());
    if (!SaveBmp(out + QStringLiteral("/lumbrik.bmp"), atlas.Render(), error))
        return fail(error);
    {
        // QSaveFile replaces the old ini only on commit, so a failed write leaves the earlier one
        // in place.
        QSaveFile file(out + QStringLiteral("/Lumbrik.ini"));
        const QByteArray bytes = ini.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return fail(QStringLiteral("cannot write %1/Lumbrik.ini").arg(out));
    }

    if (!builtin.isEmpty()) {
        if (!QDir().mkpath(builtin))
            return fail(QStringLiteral("cannot create %1").arg(builtin));
        // A number named for several states (a button without a hover
        // picture of its own) shows the first of them, its normal picture.
        std::set<int> written;
        for (const auto& [number, section] : builtins) {
            // The first use wins across pieces as well, in the order of the source list:
            // "res=5,6,5" writes 5 from state 1 and skips state 3.
            if (!written.insert(number).second)
                continue;
            if (!SaveBmp(QStringLiteral("%1/%2.bmp").arg(builtin).arg(number), images[section], error))
                return fail(error);
        }
    }
    return 0;
}

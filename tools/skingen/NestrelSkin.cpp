/*
 * Turns a text list of buttons into one 400 by 380 picture and an INI file that tells where each
 * button lies in it. The list is read in full into a vector of tagITEM, and that vector is the
 * only data the steps share: Render paints from it and Write derives the INI sections from it, so
 * picture and INI agree as long as both get the same vector. Each button is painted twice in the
 * picture, once in place in its normal look and once elsewhere in its hot look. Reading and
 * painting come before any writing, so a bad list leaves existing output untouched.
 */
#include "NestrelSkin.h"

#include "Theme.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {

struct tagITEM {
    QString section;
    QRect dest;
    // Top left corner of the hot look within the same picture. It has no size of its own: Render
    // gives it the size of dest, so the list must leave that much room there.
    QPoint hot;
    QString glyph;
};

bool ReadItems(const QString& file, std::vector<tagITEM>& items)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "skingen: cannot read %s\n", qPrintable(file));
        return false;
    }
    QTextStream stream(&in);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A line holds four fields parted by spaces: section, x1,y1,x2,y2, then x,y of the hot
        // look, then the glyph. value() yields an empty string for a missing field, which splits
        // into a single part, so a short line fails the size check below instead of reading past
        // the end of the list.
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        const QStringList dest = parts.value(1).split(u',');
        const QStringList hot = parts.value(2).split(u',');
        if (parts.size() != 4 || dest.size() != 4 || hot.size() != 2) {
            std::fprintf(stderr, "skingen: bad line in %s: %s\n", qPrintable(file), qPrintable(line));
            return false;
        }
        tagITEM item;
        item.section = parts[0];
        // The list gives x2,y2 as the first column and row outside the button, while QRect built
        // from two points counts its second corner as inside, hence the -1. For 10,20,50,60 the
        // corners become 10,20 and 49,59, which is 40 by 40.
        item.dest = QRect(QPoint(dest[0].toInt(), dest[1].toInt()), QPoint(dest[2].toInt() - 1, dest[3].toInt() - 1));
        item.hot = QPoint(hot[0].toInt(), hot[1].toInt());
        item.glyph = parts[3];
        items.push_back(item);
    }
    return true;
}

void DrawFace(QPainter& p, const QRect& box, const QString& glyph, bool hot)
{
    // Hint, pen, brush and font are changed below; saving and restoring keeps them from leaking
    // into what Render draws next with the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(box, hot ? theme::kAccent : theme::kCard);
    p.setPen(hot ? theme::kAccentDim : theme::kLine);
    // drawRect with a one pixel pen reaches one pixel beyond the given width and height, so the
    // box is shrunk to keep the outline inside it.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const QColor ink = hot ? theme::kDeep : theme::kText;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Converting to QRectF first gives the true middle; QRect's own center() rounds to a whole
    // pixel and would shift the symbol in boxes of even size.
    const QPointF c = QRectF(box).center();
    // Half the symbol's rough extent, taken from the shorter side so that it fits wide and tall
    // boxes alike. A 40 by 30 box gives 9.6, so the play triangle runs from 7.68 left of the
    // middle to 9.6 right of it.
    const qreal s = std::min(box.width(), box.height()) * 0.32;
    QPainterPath path;
    if (glyph == u"play") {
        path.moveTo(c.x() - s * 0.8, c.y() - s);
        path.lineTo(c.x() + s, c.y());
        path.lineTo(c.x() - s * 0.8, c.y() + s);
    } else if (glyph == u"back") {
        path.moveTo(c.x() + s * 0.8, c.y() - s);
        path.lineTo(c.x() - s, c.y());
        path.lineTo(c.x() + s * 0.8, c.y() + s);
    } else if (glyph == u"stop") {
        path.addRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.8, 1.6 * s, 1.6 * s));
    } else if (glyph == u"up") {
        path.moveTo(c.x() - s * 1.2, c.y() + s * 0.6);
        path.lineTo(c.x(), c.y() - s * 0.6);
        path.lineTo(c.x() + s * 1.2, c.y() + s * 0.6);
    } else if (glyph == u"down") {
        path.moveTo(c.x() - s * 1.2, c.y() - s * 0.6);
        path.lineTo(c.x(), c.y() + s * 0.6);
        path.lineTo(c.x() + s * 1.2, c.y() - s * 0.6);
    }
    // A glyph that is none of the five symbol names leaves the path empty and is written as a
    // caption in capitals instead. That branch has to set the pen again, because NoPen above would
    // leave the text invisible.
    if (!path.isEmpty()) {
        path.closeSubpath();
        p.drawPath(path);
    } else {
        QFont font(theme::SansFamily());
        font.setPixelSize(std::max(8, box.height() / 2));
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, glyph.toUpper());
    }
    p.restore();
}

QImage Render(const std::vector<tagITEM>& items)
{
    QImage image(400, 380, QImage::Format_RGB32);
    image.fill(theme::kDeep);
    QPainter p(&image);
    // The frame: a dark border around the picture well.
    p.fillRect(QRect(0, 0, 400, 302), theme::kColumn);
    p.setPen(theme::kLine);
    p.drawRect(QRect(0, 0, 399, 301));
    p.fillRect(QRect(8, 10, 384, 288), Qt::black);
    // The strip: a bar with a line along its top.
    p.fillRect(QRect(0, 302, 400, 78), theme::kBar);
    p.setPen(theme::kAccentDim);
    p.drawLine(0, 302, 399, 302);
    // Light wells for the date and the hour, minute and second.
    for (const QRect& well : {QRect(136, 309, 78, 30), QRect(228, 309, 26, 30), QRect(285, 309, 26, 30),
                              QRect(342, 309, 26, 30)})
        p.fillRect(well, theme::kSurface);
    // Buttons go on last, over frame, strip and wells. Where rectangles overlap, the later line of
    // the list wins, and a hot look placed over a normal one would hide it.
    for (const tagITEM& item : items) {
        DrawFace(p, item.dest, item.glyph, false);
        DrawFace(p, QRect(item.hot, item.dest.size()), item.glyph, true);
    }
    return image;
}

bool Write(const QString& folder, const QImage& image, const std::vector<tagITEM>& items)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "skingen: cannot make %s\n", qPrintable(folder));
        return false;
    }
    if (!image.convertToFormat(QImage::Format_RGB888).save(folder + QStringLiteral("/Nestrel.bmp"), "BMP")) {
        std::fprintf(stderr, "skingen: cannot write %s/Nestrel.bmp\n", qPrintable(folder));
        return false;
    }
    QFile ini(folder + QStringLiteral("/Nestrel.ini"));
    // Opened without the Text flag, because the line ends are spelled out as \r\n below and would
    // otherwise be translated a second time on Windows.
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "skingen: cannot write %s/Nestrel.ini\n", qPrintable(folder));
        return false;
    }
    QByteArray text;
    for (const tagITEM& item : items) {
        const QRect& d = item.dest;
        text += "[" + item.section.toLatin1() + "]\r\n";
        // Left plus width gives back the outside edge of the list, where right() would be one
        // less: the 10,20,50,60 from above is written unchanged. POS_DSRC carries only the corner
        // of the hot look, with zeros in the last two places.
        text += QStringLiteral("POS_DEST=%1,%2,%3,%4\r\n")
                    .arg(d.left())
                    .arg(d.top())
                    .arg(d.left() + d.width())
                    .arg(d.top() + d.height())
                    .toLatin1();
        text += QStringLiteral("POS_DSRC=%1,%2,0,0\r\n").arg(item.hot.x()).arg(item.hot.y()).toLatin1();
    }
    return ini.write(text) == text.size();
}

} // namespace

int GenerateNestrelSkin(const QString& source, const QString& out, const QString& builtin)
{
    std::vector<tagITEM> items;
    if (!ReadItems(source + QStringLiteral("/nestrel.items"), items))
        return 1;
    const QImage image = Render(items);
    if (!Write(out + QStringLiteral("/skin"), image, items))
        return 1;
    // The built-in copy goes straight into its folder, without the skin subfolder. If it fails,
    // the files already written under out stay there.
    if (!builtin.isEmpty() && !Write(builtin, image, items))
        return 1;
    return 0;
}

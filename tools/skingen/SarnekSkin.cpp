/*
 * Builds the skin of the recording search window from two text lists: one picture holding the
 * window's face and the buttons' other looks, an INI file locating them, and a separate logo.
 * ReadPieces gathers both lists into one vector, which then drives everything: DrawFace paints the
 * normal looks in place, the atlas takes the face and then the further looks, and the rectangle it
 * returns for a look is kept in the piece's source. The INI text can only be put together after
 * that pass, since it prints those rectangles. Files are saved last, once all drawing is done.
 */
#include "SarnekSkin.h"

#include "Atlas.h"
#include "SkinFiles.h"
#include "Theme.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kFaceWidth = 1024;
constexpr int kFaceHeight = 768;
const QColor kPanel{0x13, 0x1A, 0x23};

struct tagSKINPIECE {
    // Decides how a piece is used: button and look pieces get an image in the atlas, label pieces
    // are only painted on a dialog, and text pieces get a font block in the INI. Other kinds, such
    // as place, yield just a section with their position.
    QString strKind;
    QString strName;
    QRect dest;
    std::map<QString, QString> options;
    // Stays empty until the atlas has placed the look, and for kinds that have none; the INI
    // writer leaves out POS_DSRC then.
    QRect source; // where its look lies in search.bmp
};

QString Option(const tagSKINPIECE& piece, const char* key)
{
    auto it = piece.options.find(QString::fromLatin1(key));
    if (it == piece.options.end())
        return {};
    // Words in the lists are split at spaces, so a value spells a space as an underscore:
    // label=Go_to gives "Go to". The copy keeps the stored value as written. A missing key and an
    // empty value both come back empty.
    QString value = it->second;
    return value.replace(u'_', u' ');
}

bool ReadPieces(const QString& path, std::vector<tagSKINPIECE>& pieces, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&file);
    // Counts blank and comment lines too, so that the number in the error message matches the list
    // as seen in an editor.
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 6) {
            error = QStringLiteral("%1:%2: kind, name and four numbers expected").arg(path).arg(lineNumber);
            return false;
        }
        tagSKINPIECE piece;
        piece.strKind = words[0];
        piece.strName = words[1];
        const int x1 = words[2].toInt(), y1 = words[3].toInt(), x2 = words[4].toInt(), y2 = words[5].toInt();
        // x2,y2 lie just outside the piece, so plain differences give the size: 10 20 110 50
        // becomes 100 by 30. RectText adds the size back and prints the same four numbers.
        piece.dest = QRect(x1, y1, x2 - x1, y2 - y1);
        // The remaining words are key=value options, split at the first equals sign, so a value
        // may contain further ones. A word without a key before the sign is passed over, and a
        // repeated key keeps its last value.
        for (int i = 6; i < words.size(); ++i) {
            const int eq = words[i].indexOf(u'=');
            if (eq > 0)
                piece.options[words[i].left(eq)] = words[i].mid(eq + 1);
        }
        // Pieces are appended, never cleared, which lets a second list be read into the same
        // vector.
        pieces.push_back(piece);
    }
    return true;
}

QImage Look(const tagSKINPIECE& piece, theme::EState state)
{
    const int w = piece.dest.width();
    const int h = piece.dest.height();
    QString tone = Option(piece, "tone");
    const QString lit = Option(piece, "lit");
    if (!lit.isEmpty() && state == theme::STATE_PRESSED) {
        // A button that is on while pressed (Play while playing) lights up
        // rather than sinking in, so its state reads at a glance.
        tone = lit;
        state = theme::STATE_HOVER;
    }
    const QString icon = Option(piece, "icon");
    if (icon == u"playback") {
        // Play backwards: the play symbol turned round.
        return theme::IconFace(w, h, QStringLiteral("play"), tone, state, kPanel).mirrored(true, false);
    }
    if (!icon.isEmpty())
        return theme::IconFace(w, h, icon, tone, state, kPanel);
    // Without an icon the face shows the label, which may be empty.
    return theme::ButtonFace(w, h, Option(piece, "label"), tone, state, kPanel);
}

void DrawFace(QPainter& p, const std::vector<tagSKINPIECE>& pieces)
{
    p.fillRect(QRect(0, 0, kFaceWidth, kFaceHeight), QColor(0x0C, 0x11, 0x17));
    // Title band.
    p.fillRect(QRect(0, 0, kFaceWidth, 42), kPanel);
    p.fillRect(QRect(0, 42, kFaceWidth, 2), theme::kAccent);
    p.setPen(theme::kText);
    QFont title(theme::SansFamily());
    title.setPixelSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(16, 0, 400, 42), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Sarnek"));
    QFont small(theme::SansFamily());
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(theme::kTextDim);
    p.drawText(QRect(110, 0, 400, 42), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("RECORDING SEARCH"));
    // The picture area's frame and the right column.
    p.fillRect(QRect(8, 44, 708, 484), theme::kLine);
    p.fillRect(QRect(720, 44, 300, 720), kPanel);
    // Hour and minute scales above their rows.
    p.setPen(theme::kTextDim);
    // Hours share 650 pixels starting at x 64. Multiplying before dividing keeps the rounding from
    // adding up: hour 23 lands at 64 + 14950 / 24 = 686.
    for (int h = 0; h < 24; ++h) {
        const int x = 64 + h * 650 / 24;
        p.drawText(QRect(x, 538, 27, 18), Qt::AlignCenter, QString::number(h));
    }
    p.drawText(QRect(10, 712, 52, 24), Qt::AlignCenter, QStringLiteral("MIN"));
    // Same span as the hours, so minute 55 lands at 64 + 35750 / 60 = 659. Dividing 650 by 60
    // first would truncate the step to 10 and put it at 614.
    for (int m = 0; m < 60; m += 5) {
        const int x = 64 + m * 650 / 60;
        p.drawText(QRect(x, 738, 22, 16), Qt::AlignLeft, QString::number(m));
    }
    p.drawText(QRect(64, 692, 400, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Minutes of the chosen hour and camera"));
    // Every button in its normal look.
    for (const tagSKINPIECE& piece : pieces) {
        if (piece.strKind != u"button" || piece.strName.startsWith(QStringLiteral("ID_USERSCREEN"))
            || piece.strName.startsWith(QStringLiteral("ID_AVIMAKE_")))
            continue; // the dialogs' own buttons
        if (piece.strName.startsWith(QStringLiteral("ID_IMGTOOL_")))
            continue; // the image-tool panel is drawn only while open
        // Look makes the image in the size of dest, so the corner alone is enough to fill the
        // button's place.
        p.drawImage(piece.dest.topLeft(), Look(piece, theme::STATE_NORMAL));
    }
}

QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.x() + r.width()).arg(r.y() + r.height());
}

QImage DialogBackground(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kPanel);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w, 2), theme::kAccent);
    p.setPen(theme::kLine);
    // Drawn after the accent band, so the frame takes the band's top row and only its second row
    // stays visible between the side lines.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    return img;
}

QImage CellLook(int w, int h, bool lit)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(lit ? theme::kAccentDim : theme::kLine);
    QPainter p(&img);
    p.setPen(QColor(0x0C, 0x11, 0x17));
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    return img;
}

// A dialog's face: its labels (those named with labelPrefix), and its
// buttons (items named with itemPrefix) in their normal look, as a button's
// item holds only its pressed look; the wells its controls sit in (its
// places, but those marked well=no).
QImage DialogFace(int w, int h, const std::vector<tagSKINPIECE>& pieces, const QString& itemPrefix,
                  const QString& labelPrefix)
{
    // The dest of a dialog's pieces is used here without any offset, so the lists must give it
    // relative to the dialog's own corner, not to the window.
    QImage img = DialogBackground(w, h);
    QPainter p(&img);
    QFont f(theme::SansFamily());
    f.setPixelSize(13);
    // The dialog's own piece also starts with itemPrefix, but as a look it matches none of the
    // branches. Listed as a button it would be painted over its own face. Pieces are drawn in list
    // order, so a well covers whatever was drawn there before it.
    for (const tagSKINPIECE& piece : pieces) {
        if (piece.strKind == u"label" && piece.strName.startsWith(labelPrefix)) {
            // One font object serves all labels, so bold is set both ways for each label;
            // otherwise a title would leave the labels after it bold.
            const bool title = piece.strName.endsWith(QStringLiteral("TITLE"));
            f.setBold(title);
            p.setFont(f);
            p.setPen(title ? theme::kText : theme::kTextDim);
            theme::DrawCaption(p, piece.dest, Qt::AlignVCenter | Qt::AlignLeft, Option(piece, "label"));
        } else if (piece.strKind == u"button" && piece.strName.startsWith(itemPrefix)) {
            p.drawImage(piece.dest.topLeft(), Look(piece, theme::STATE_NORMAL));
        } else if (piece.strKind == u"place" && piece.strName.startsWith(itemPrefix)
                   && Option(piece, "well") != u"no") {
            // The well a control sits in.
            p.fillRect(piece.dest.adjusted(-1, -1, 1, 1), theme::kLine);
        }
    }
    return img;
}

QImage ComboButton(int w, int h, bool pressed)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(pressed ? theme::kAccentDim : QColor(0x26, 0x32, 0x41));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? QColor(Qt::white) : theme::kText);
    const double cx = w / 2.0, cy = h / 2.0;
    // A triangle pointing down, 9 wide and 5 high. In a 20 by 20 button its corners are 5.5,8 and
    // 14.5,8 and 10,13.
    const QPointF arrow[3] = {{cx - 4.5, cy - 2.0}, {cx + 4.5, cy - 2.0}, {cx, cy + 3.0}};
    p.drawPolygon(arrow, 3);
    return img;
}

} // namespace

QImage NoPictureLogo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x0C, 0x11, 0x17));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(w, h) * 0.4;
    // The icon sits 10 pixels above the middle to leave room for the caption. At 176 by 144 it is
    // 57.6 across and ends at y 90.8, while the caption box starts at 104.
    theme::DrawIcon(p, QStringLiteral("camera"), QRectF((w - s) / 2, (h - s) / 2 - 10, s, s), theme::kLine);
    QFont f(theme::SansFamily());
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(theme::kTextDim);
    p.drawText(QRect(0, h - 40, w, 24), Qt::AlignCenter, QStringLiteral("NO PICTURE"));
    return img;
}


int GenerateSarnekSkin(const QString& source, const QString& out)
{
    QString error;
    std::vector<tagSKINPIECE> pieces;
    // Both lists must be read before the first drawing, because the face, the dialogs and the tool
    // panel each search the whole vector for their pieces.
    if (!ReadPieces(source + QStringLiteral("/search.items"), pieces, error)
        || !ReadPieces(source + QStringLiteral("/export.items"), pieces, error)) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
        return 1;
    }
    // The face first, at the top left; every look packed below it.
    QImage face(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
    {
        // The inner block ends this painter before the finished face is handed to the atlas.
        QPainter p(&face);
        DrawFace(p, pieces);
    }
    CAtlas atlas(kFaceWidth);
    // ID_MAIN below is written with a fixed source at 0,0, so the face has to stay the first image
    // added.
    atlas.Add(face);
    for (tagSKINPIECE& piece : pieces) {
        if (piece.strKind != u"button" && piece.strKind != u"look")
            continue;
        const int w = piece.dest.width();
        const int h = piece.dest.height();
        QImage look;
        // Special names are tested before the kind, so they get their own drawing whether listed
        // as button or look. What remains follows the kind: a look is stored in its normal state,
        // a button in its pressed state, because its normal state is already painted on the
        // window, dialog or panel beneath it.
        if (piece.strName == u"ID_USERSCREEN_DIALOGPOS")
            look = DialogFace(w, h, pieces, QStringLiteral("ID_USERSCREEN_"), QStringLiteral("LAYOUT_LABEL_"));
        else if (piece.strName == u"ID_AVIMAKE_DIALOGPOS")
            look = DialogFace(w, h, pieces, QStringLiteral("ID_AVIMAKE_"), QStringLiteral("LABEL_"));
        else if (piece.strName == u"ID_SKIN_COMBOBOX1" || piece.strName == u"ID_SKIN_COMBOBOX2")
            look = ComboButton(w, h, piece.strName.endsWith(u'2'));
        else if (piece.strName.endsWith(QStringLiteral("SIZE")))
            look = CellLook(w, h, false);
        else if (piece.strName.endsWith(QStringLiteral("SIZE_D")))
            look = CellLook(w, h, true);
        else if (piece.strName == u"ID_IMGTOOL_PANNEL") {
            look = theme::ButtonFace(w, h, QString(), QString(), theme::STATE_PRESSED, kPanel);
            // The panel covers the speed buttons, so it carries the tools'
            // normal looks; a pressed tool is drawn over it.
            QPainter p(&look);
            // Tools are placed relative to the window, so the panel's corner is subtracted: a tool
            // at 740,410 in a panel at 730,400 is drawn at 10,10. The panel's name has the same
            // prefix as its tools, and only its kind keeps it from being drawn into itself.
            for (const tagSKINPIECE& tool : pieces)
                if (tool.strKind == u"button" && tool.strName.startsWith(QStringLiteral("ID_IMGTOOL_")))
                    p.drawImage(tool.dest.topLeft() - piece.dest.topLeft(), Look(tool, theme::STATE_NORMAL));
        }
        else if (piece.strKind == u"look")
            look = Look(piece, theme::STATE_NORMAL);
        else
            look = Look(piece, theme::STATE_PRESSED);
        // Needs pieces to be walked by reference, as the rectangle is read again when the INI
        // sections are written.
        piece.source = atlas.Add(look);
    }
    // Comes after the last Add, so that the picture holds every look whose rectangle was recorded.
    const QImage picture = atlas.Render();

    QString ini;
    // The tile captions: the size of the single and four-tile views; the
    // client writes smaller in tiles too narrow for it.
    ini += QStringLiteral("[SYSTEM]\r\nTIMEOUT=4\r\nCAPTION_FONT=%1,13\r\n\r\n").arg(theme::SansFamily());
    ini += QStringLiteral("[ID_MAIN]\r\nPOS_DSRC=0,0,%1,%2\r\nPOS_DEST=0,0,%1,%2\r\n\r\n").arg(kFaceWidth).arg(kFaceHeight);
    for (const tagSKINPIECE& piece : pieces) {
        if (piece.strKind == u"label")
            continue; // drawn on a background, not an item
        ini += QStringLiteral("[%1]\r\n").arg(piece.strName);
        if (!piece.source.isEmpty())
            ini += QStringLiteral("POS_DSRC=%1\r\n").arg(RectText(piece.source));
        ini += QStringLiteral("POS_DEST=%1\r\n").arg(RectText(piece.dest));
        // The colours are copied as they stand in the list, without the underscore replacement of
        // Option, and are written even when the value is empty. The list's key back becomes
        // backcolor in the INI.
        if (piece.options.count(QStringLiteral("textcolor")))
            ini += QStringLiteral("textcolor=%1\r\n").arg(piece.options.at(QStringLiteral("textcolor")));
        if (piece.options.count(QStringLiteral("back")))
            ini += QStringLiteral("backcolor=%1\r\n").arg(piece.options.at(QStringLiteral("back")));
        const QString tip = Option(piece, "tooltip");
        if (!tip.isEmpty())
            ini += QStringLiteral("tooltip=%1\r\n").arg(tip);
        if (piece.strKind == u"text") {
            ini += QStringLiteral("FONT_NAME=Arial\r\nFONT_HEIGHT=22\r\nFONT_WIDTH=0\r\nFONT_WEIGHT=700\r\n"
                                  "FONT_TRANSPARENT=0\r\nFONT_FCOLOR=14150975\r\nFONT_BCOLOR=2300435\r\n"
                                  "FONT_FORMAT=37\r\n");
        }
        ini += QStringLiteral("\r\n");
    }

    // Creating the subfolder also creates out itself, which the two logo files need.
    QDir().mkpath(out + QStringLiteral("/skin"));
    const QSize logoSize(176, 144);
    QImage logo = NoPictureLogo(logoSize.width(), logoSize.height());
    const QString logoIni = QStringLiteral("[ID_LOGO]\r\nPOS_DSRC=0,0,%1,%2\r\nPOS_DEST=0,0,%1,%2\r\n")
                                .arg(logoSize.width())
                                .arg(logoSize.height());
    // Checked after the last drawing, logo included, and before the first save, so a run that
    // reports a caption here writes no files. Only the first entry is named, so another may show
    // up on the next run.
    if (!theme::CutCaptions().isEmpty()) {
        std::fprintf(stderr, "skingen: caption %s\n", qPrintable(theme::CutCaptions().front()));
        return 1;
    }
    // The chain stops at the first failure, leaving its message in error; files saved before it
    // remain on disk.
    if (!SaveBmp(out + QStringLiteral("/skin/search.bmp"), picture, error)
        || !SaveText(out + QStringLiteral("/skin/search.ini"), ini, error)
        || !SaveBmp(out + QStringLiteral("/logo.bmp"), logo, error)
        || !SaveText(out + QStringLiteral("/logo.ini"), logoIni, error)) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

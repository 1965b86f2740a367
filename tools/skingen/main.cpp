// skingen: renders a skin from its readable sources (skins/<name>/) into the
// skin description and pictures that the skin library loads:
//   skingen --source skins/harnix --layout standard --out build/bin/skin
// writes Harnix.ini, Harnix0.png (set 0), Harnix1.png (set 1) and
// HarnixCommon.png (the control kinds). Runs on the offscreen platform.
//   skingen --target lumbrik --source skins/lumbrik --out build/bin [--builtin DIR]
// writes the clip player's panel skin, lumbrik.bmp and Lumbrik.ini, and its
// built-in bitmaps (LumbrikSkin.h).
//   skingen --target tulvar --source skins/tulvar --out build/bin/skin
// writes the live-view client's Dovrane.ini and Dovrane.bmp (set 1).
//   skingen --target harnix-logos --source skins/harnix --out build/bin
// writes the camera page's logos rlogo0.bmp and rlogo1.bmp (video sorts 0
// and 1) beside the settings program.
//   skingen --target sarnek --source skins/sarnek --out build/bin
//   skingen --target nestrel --source skins/nestrel --out build/bin --builtin DIR
// writes the search client's skin/search.bmp, skin/search.ini, logo.bmp and
// logo.ini (SarnekSkin.h).

#include "Atlas.h"
#include "CommonKinds.h"
#include "LumbrikSkin.h"
#include "NestrelSkin.h"
#include "SarnekSkin.h"
#include "SkinTables.h"
#include "Theme.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>
#include <map>
#include <set>

namespace {

// Values of the command line. An option not given keeps its default here; strSource and strOut
// have none, and main refuses to run while either is empty.
struct tagOPTIONS {
    QString strSource;
    QString strLayout = QStringLiteral("standard");
    QString strOut;
    QString strName = QStringLiteral("Harnix");
    QString strTarget = QStringLiteral("harnix");
    // Handed on to the lumbrik and nestrel targets; the other targets do not read it.
    QString strBuiltin;
    // Set 1's picture as "<name>.bmp" instead of "<name>1.png" (the live-view
    // client names its one picture that way).
    bool bBmp = false;
};

QString RectText(int l, int t, int r, int b)
{
    return QStringLiteral("%1,%2,%3,%4").arg(l).arg(t).arg(r).arg(b);
}

// The right and bottom edges are exclusive: x + width, where QRect::right() would give one less.
// QRect(10, 20, 30, 40) becomes "10,20,40,60".
QString RectText(const QRect& r)
{
    return RectText(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

// A text as an INI value: quoted when blanks at either end would be trimmed
// or quotes at both ends stripped on reading.
QString IniValue(const QString& text)
{
    if (text.isEmpty())
        return text;
    const bool edgeBlank = text.front().isSpace() || text.back().isSpace();
    const bool edgeQuote = text.front() == u'"' || text.front() == u'\'';
    return edgeBlank || edgeQuote ? u'"' + text + u'"' : text;
}

// The colour taken to lie under a face when its item has no under= option. In set 1 tabs have a
// shade of their own and other items get the column colour; set 0 has one colour for all styles.
QColor DefaultUnder(const tagTABLEITEM& item)
{
    if (item.nSet == 1)
        return item.strStyle == u"tab" ? QColor(0x13, 0x1A, 0x23) : theme::kColumn;
    return QColor(0x17, 0x20, 0x2A);
}

// QSaveFile collects the bytes in a temporary file and puts it in place at commit(), so when a
// step fails the file that was at path stays as it was. A short write counts as a failure too.
bool SaveFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Encodes into memory first, so that a picture the encoder refuses is reported with the encoder's
// own text and the disk is not touched until all bytes are there.
bool SavePng(const QString& path, const QImage& image, QString& error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        error = QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString());
        return false;
    }
    return SaveFile(path, bytes, error);
}

// The conversion to RGB888 gives three bytes a pixel and no alpha channel, whatever format the
// picture came in.
bool SaveBmp(const QString& path, const QImage& image, QString& error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
        error = QStringLiteral("cannot encode %1").arg(path);
        return false;
    }
    return SaveFile(path, bytes, error);
}

// Builds all pictures and INI lines in memory and writes files only at the end, so a source that
// is refused on the way leaves earlier output as it was. Returns 0 on success and 1 after printing
// the reason, which main passes on as the exit code.
int Generate(const tagOPTIONS& options)
{
    tagSKINSOURCE source;
    QString error;
    if (!ReadSkinSource(options.strSource, options.strLayout, source, error)) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
        return 1;
    }

    // Later lines replace earlier items of the same set and id.
    std::map<std::pair<int, int>, tagTABLEITEM> items;
    // The map also sets the order of the output, by set and then by id. An item that a later line
    // replaced is neither checked nor drawn.
    for (const tagTABLEITEM& item : source.items)
        items[{item.nSet, item.nId}] = item;

    // Checked for an item of whatever style before anything is drawn for it; a new icon has to be
    // added here as well as where it is drawn.
    static const std::set<QString> kIcons{QStringLiteral("camera"),  QStringLiteral("gear"),
                                          QStringLiteral("disk"),    QStringLiteral("backup"),
                                          QStringLiteral("users"),   QStringLiteral("sensor"),
                                          QStringLiteral("receipt"), QStringLiteral("close"),
                                          QStringLiteral("keyboard")};
    // One picture per set, indexed by nSet, which therefore has to be 0 or 1. Add() tells the
    // place a picture gets, and that goes into the INI lines long before Render() makes the whole.
    CAtlas atlas[2] = {CAtlas(1024), CAtlas(1024)};
    QStringList sections;
    for (const auto& entry : items) {
        const auto& item = entry.second;
        QStringList lines;
        const QString style = item.strStyle;
        auto fail = [&](const QString& why) {
            std::fprintf(stderr, "skingen: %s: %s\n", qPrintable(item.strOrigin), qPrintable(why));
            return 1;
        };
        if (item.w < 0 || item.h < 0)
            return fail(QStringLiteral("negative size"));
        // A place writes its four numbers as they stand, other styles turn the size into right and
        // bottom edges: 10, 20, 30, 40 gives Rect=10,20,30,40 for a place and Rect=10,20,40,60
        // otherwise.
        if (style == u"place")
            lines << QStringLiteral("Rect=") + RectText(item.x, item.y, item.w, item.h);
        else
            lines << QStringLiteral("Rect=") + RectText(item.x, item.y, item.x + item.w, item.y + item.h);

        const QString icon = item.Option(QStringLiteral("icon"));
        if (!icon.isEmpty() && !kIcons.count(icon))
            return fail(QStringLiteral("unknown icon '%1'").arg(icon));
        const QColor under = item.options.contains(QStringLiteral("under"))
                                 ? QColor(item.Option(QStringLiteral("under")))
                                 : DefaultUnder(item);
        if (style == u"window" || style == u"panel") {
            // Background() tells through known whether it has the name; a window or panel has this
            // one picture, as State1.
            bool known = false;
            const QImage bg = theme::Background(item.Option(QStringLiteral("bg")), item.w, item.h, &known);
            if (!known)
                return fail(QStringLiteral("unknown background '%1'").arg(item.Option(QStringLiteral("bg"))));
            lines << QStringLiteral("State1=") + RectText(atlas[item.nSet].Add(bg));
        } else if (style == u"section" || style == u"tab" || style == u"button" || style == u"icon" ||
                   style == u"swatch") {
            if (item.w == 0 || item.h == 0)
                return fail(QStringLiteral("a face needs a size"));
            const QString label = item.Option(QStringLiteral("label"));
            const QString tone = item.Option(QStringLiteral("tone"));
            // The list is shared by the faces drawn in the program, so it is emptied here: what it
            // holds after the four states belongs to this item.
            theme::CutCaptions().clear();
            for (int state : {theme::STATE_PRESSED, theme::STATE_NORMAL, theme::STATE_HOVER, theme::STATE_DISABLED}) {
                const auto s = static_cast<theme::EState>(state);
                QImage face;
                if (style == u"section")
                    face = theme::SectionFace(item.w, item.h, label, icon, s, under);
                else if (style == u"tab")
                    face = theme::TabFace(item.w, item.h, label, icon, s, under);
                else if (style == u"button")
                    face = theme::ButtonFace(item.w, item.h, label, tone, s, under);
                else if (style == u"swatch")
                    face = theme::SwatchFace(item.w, item.h, label, QColor(item.Option(QStringLiteral("back"))), s,
                                             under);
                else
                    face = theme::IconFace(item.w, item.h, icon, tone, s, under);
                lines << QStringLiteral("State%1=").arg(state) + RectText(atlas[item.nSet].Add(face));
            }
            if (!theme::CutCaptions().isEmpty())
                return fail(QStringLiteral("caption %1").arg(theme::CutCaptions().front()));
        } else if (style == u"keyed") {
            // A check box or radio with its colour key: states 0 checked, 1
            // unchecked, 2 and 3 the same disabled, 4 the mask.
            const QColor key(item.Option(QStringLiteral("key")));
            if (!key.isValid())
                return fail(QStringLiteral("a keyed mark needs key=#RRGGBB"));
            const std::vector<QImage> marks = KeyedMarks(item.Option(QStringLiteral("mark")) != u"check", key);
            for (std::size_t state = 0; state < marks.size(); ++state)
                lines << QStringLiteral("State%1=").arg(state) + RectText(atlas[item.nSet].Add(marks[state]));
        } else if (style != u"label" && style != u"field" && style != u"rect" && style != u"place") {
            // The four styles named in the test have no picture and go on with their Rect line
            // alone; anything else is refused.
            return fail(QStringLiteral("unknown style '%1'").arg(style));
        }
        if (item.options.contains(QStringLiteral("color")))
            lines << QStringLiteral("TextColor=") + item.Option(QStringLiteral("color"));
        // These options are copied when the item has them, even with an empty value. For a swatch
        // back= does double duty: it colours the chip above and is written as BackColor here.
        if (item.options.contains(QStringLiteral("back")))
            lines << QStringLiteral("BackColor=") + item.Option(QStringLiteral("back"));
        if (item.options.contains(QStringLiteral("font"))) {
            // Missing trailing fields are filled with 0 up to six, so "Arial,9" becomes
            // "Arial,9,0,0,0,0"; a longer list is left as it is.
            QStringList font = item.Option(QStringLiteral("font")).split(u',');
            while (font.size() < 6)
                font << QStringLiteral("0");
            lines << QStringLiteral("Font=") + font.join(u',');
        }
        if (item.options.contains(QStringLiteral("values")))
            lines << QStringLiteral("Values=") + item.Option(QStringLiteral("values"));
        if (item.options.contains(QStringLiteral("sections")))
            lines << QStringLiteral("Sections=") + item.Option(QStringLiteral("sections"));
        if (item.options.contains(QStringLiteral("entry"))) {
            // toInt() gives 0 for a text that is no number, so such a value is looked up as entry
            // 0.
            const int entry = item.Option(QStringLiteral("entry")).toInt();
            if (!source.entries.count(entry))
                return fail(QStringLiteral("entry %1 is not in entries.txt").arg(entry));
            lines << QStringLiteral("Entry=") + QString::number(entry);
        }
        sections << QStringLiteral("[S%1.%2]").arg(item.nSet).arg(item.nId);
        sections += lines;
        sections << QString();
    }

    // The control kinds, all in one picture.
    CAtlas common(256);
    QStringList commonLines;
    const QString commonFile = options.strName + QStringLiteral("Common.png");
    for (const auto& [kind, parts] : RenderCommonKinds()) {
        commonLines << QStringLiteral("Kind%1=%2").arg(kind).arg(commonFile);
        for (std::size_t i = 0; i < parts.size(); ++i)
            commonLines << QStringLiteral("Kind%1.Part%2=").arg(kind).arg(i + 1) + RectText(common.Add(parts[i]));
    }

    QStringList ini;
    // The two-argument arg() fills both marks at once, so a % in the name is not taken for a mark.
    ini << QStringLiteral("; %1 skin (%2 layout), generated by skingen from skins/; edit the sources, not this file.")
               .arg(options.strName, options.strLayout);
    // The picture names given here have to match those of the files saved at the end, including
    // the choice that bBmp makes for set 1.
    ini << QStringLiteral("[Skin]") << QStringLiteral("Format=1") << QStringLiteral("Layout=%1").arg(source.nLayout)
        << QStringLiteral("Framed=%1").arg(source.nFramed)
        << QStringLiteral("Picture0=%1").arg(options.strName + QStringLiteral("0.png"))
        << QStringLiteral("Picture1=%1").arg(options.strName + (options.bBmp ? QStringLiteral(".bmp") : QStringLiteral("1.png")))
        << QString();
    // A number of 0 or less means no single entry, and the section is left out.
    if (source.nSingle > 0) {
        if (!source.entries.count(source.nSingle)) {
            std::fprintf(stderr, "skingen: @single %d is not in entries.txt\n", source.nSingle);
            return 1;
        }
        ini << QStringLiteral("[Single]") << QStringLiteral("Entry=%1").arg(source.nSingle) << QString();
    }
    for (const auto& [n, entry] : source.entries) {
        ini << QStringLiteral("[Entry%1]").arg(n) << QStringLiteral("Enabled=%1").arg(entry.nEnabled)
            << QStringLiteral("Kind=%1").arg(entry.nKind);
        if (!entry.strCommand.isEmpty())
            ini << QStringLiteral("Command=") + IniValue(entry.strCommand);
        ini << QString();
    }
    ini << QStringLiteral("[Common]") << commonLines << QString();
    ini << QStringLiteral("[Text]");
    // The text is appended and not passed through arg(), so % signs in it stay as they are.
    for (const auto& [id, text] : source.texts)
        ini << QStringLiteral("%1=").arg(id) + IniValue(text);
    ini << QString();
    ini += sections;

    if (!QDir().mkpath(options.strOut)) {
        std::fprintf(stderr, "skingen: cannot create %s\n", qPrintable(options.strOut));
        return 1;
    }
    const QString out = options.strOut + u'/';
    // The first failure ends the chain. The INI comes last, so it is written only after the
    // pictures it names have been saved.
    if (!SavePng(out + options.strName + QStringLiteral("0.png"), atlas[0].Render(), error) ||
        (options.bBmp ? !SaveBmp(out + options.strName + QStringLiteral(".bmp"), atlas[1].Render(), error)
                      : !SavePng(out + options.strName + QStringLiteral("1.png"), atlas[1].Render(), error)) ||
        !SavePng(out + commonFile, common.Render(), error) ||
        !SaveFile(out + options.strName + QStringLiteral(".ini"), ini.join(QStringLiteral("\r\n")).toUtf8() + "\r\n",
                  error)) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

// Exit codes: 2 for a wrong command line, 1 when a skin cannot be made or saved, 0 for success;
// the targets with their own generator return that generator's result.
int main(int argc, char** argv)
{
    // Has to be set before the QGuiApplication is built, which picks its platform plugin then. It
    // replaces a value set in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    tagOPTIONS options;
    const QStringList args = app.arguments();
    // Options are read as name and value pairs; an odd one at the end is not looked at here but
    // caught by the count below.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--source")
            options.strSource = args[i + 1];
        else if (args[i] == u"--layout")
            options.strLayout = args[i + 1];
        else if (args[i] == u"--out")
            options.strOut = args[i + 1];
        else if (args[i] == u"--name")
            options.strName = args[i + 1];
        else if (args[i] == u"--target")
            options.strTarget = args[i + 1];
        else if (args[i] == u"--picture" && args[i + 1] == u"bmp")
            options.bBmp = true;
        else if (args[i] == u"--builtin")
            options.strBuiltin = args[i + 1];
        else {
            std::fprintf(stderr, "skingen: unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    // The program name and whole pairs make an odd count. skingen --source a --out counts 4, so an
    // option lacks its value and the usage is shown.
    if (options.strSource.isEmpty() || options.strOut.isEmpty() || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: skingen --source DIR --out DIR [--layout standard|framed|single] [--name Harnix]\n"
                             "       skingen --target lumbrik --source DIR --out DIR [--builtin DIR]\n");
        return 2;
    }
    if (options.strTarget == u"lumbrik")
        return GenerateLumbrikSkin(options.strSource, options.strOut, options.strBuiltin);
    if (options.strTarget == u"sarnek")
        return GenerateSarnekSkin(options.strSource, options.strOut);
    if (options.strTarget == u"nestrel")
        return GenerateNestrelSkin(options.strSource, options.strOut, options.strBuiltin);
    if (options.strTarget == u"tulvar") {
        // The live-view client: Dovrane.ini and Dovrane.bmp, in the settings
        // program's item language.
        options.strName = QStringLiteral("Dovrane");
        // Overrides whatever --name and --picture said. Set 1 goes to Dovrane.bmp, and Generate
        // still writes Dovrane0.png and DovraneCommon.png beside it.
        options.bBmp = true;
        return Generate(options);
    }
    if (options.strTarget == u"harnix-logos") {
        // The picture section shows the logo of its video sort while a camera
        // has no picture of its own.
        QString error;
        const QSize sizes[2] = {QSize(352, 240), QSize(352, 288)};
        for (int sort = 0; sort < 2; ++sort) {
            const QString path = options.strOut + QStringLiteral("/rlogo%1.bmp").arg(sort);
            if (!QDir().mkpath(options.strOut)
                || !SaveBmp(path, NoPictureLogo(sizes[sort].width(), sizes[sort].height()), error)) {
                // A failed mkpath() leaves error empty, and then the path is printed as the
                // reason.
                std::fprintf(stderr, "skingen: %s\n", qPrintable(error.isEmpty() ? path : error));
                return 1;
            }
        }
        return 0;
    }
    if (options.strTarget != u"harnix") {
        std::fprintf(stderr, "skingen: unknown target %s\n", qPrintable(options.strTarget));
        return 2;
    }
    return Generate(options);
}

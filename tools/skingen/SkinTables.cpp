#include "SkinTables.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Splits a line into words; "double quoted" words may hold blanks.
QStringList Words(const QString& line)
{
    QStringList words;
    QString current;
    bool quoted = false;
    bool any = false;
    for (QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (any)
                words << current;
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    if (any)
        words << current;
    return words;
}

bool ReadLines(const QString& path, QStringList& lines, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd())
        lines << in.readLine();
    return true;
}

bool ReadItems(const QString& path, tagSKINSOURCE& source, QString& error)
{
    QStringList lines;
    if (!ReadLines(path, lines, error))
        return false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const QString origin = QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(n + 1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'@')) {
            const QStringList w = Words(line.mid(1));
            bool ok = w.size() == 2;
            const int value = ok ? w[1].toInt(&ok) : 0;
            if (!ok || (w[0] != u"layout" && w[0] != u"framed" && w[0] != u"single")) {
                error = origin + QStringLiteral(": expected @layout/@framed/@single <number>");
                return false;
            }
            (w[0] == u"layout" ? source.nLayout : w[0] == u"framed" ? source.nFramed : source.nSingle) = value;
            continue;
        }
        const QStringList w = Words(line);
        if (w.size() < 7) {
            error = origin + QStringLiteral(": expected set id style x y w h [key=value ...]");
            return false;
        }
        tagTABLEITEM item;
        bool ok[6];
        item.nSet = w[0].toInt(&ok[0]);
        item.nId = w[1].toInt(&ok[1]);
        item.strStyle = w[2];
        item.x = w[3].toInt(&ok[2]);
        item.y = w[4].toInt(&ok[3]);
        item.w = w[5].toInt(&ok[4]);
        item.h = w[6].toInt(&ok[5]);
        for (bool b : ok)
            if (!b) {
                error = origin + QStringLiteral(": set, id and geometry must be numbers");
                return false;
            }
        if (item.nSet != 0 && item.nSet != 1) {
            error = origin + QStringLiteral(": the set is 0 or 1");
            return false;
        }
        for (int i = 7; i < w.size(); ++i) {
            const int eq = w[i].indexOf(u'=');
            if (eq <= 0) {
                error = origin + QStringLiteral(": option '%1' is not key=value").arg(w[i]);
                return false;
            }
            item.options.insert(w[i].left(eq), w[i].mid(eq + 1));
        }
        item.strOrigin = origin;
        source.items.push_back(item);
    }
    return true;
}

} // namespace

QStringList SkinWords(const QString& line)
{
    return Words(line);
}

bool ReadSkinLines(const QString& path, QStringList& lines, QString& error)
{
    return ReadLines(path, lines, error);
}

bool ReadSkinSource(const QString& folder, const QString& layout, tagSKINSOURCE& source, QString& error)
{
    QDir windows(folder + QStringLiteral("/windows"));
    const QStringList files = windows.entryList({QStringLiteral("*.items")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        if (!ReadItems(windows.filePath(file), source, error))
            return false;
    if (!ReadItems(folder + QStringLiteral("/layouts/") + layout + QStringLiteral(".items"), source, error))
        return false;

    QStringList lines;
    if (!ReadLines(folder + QStringLiteral("/entries.txt"), lines, error))
        return false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList w = Words(line);
        bool ok1 = false, ok2 = false, ok3 = false;
        tagTABLEENTRY e;
        if (w.size() >= 3) {
            e.nEntry = w[0].toInt(&ok1);
            e.nKind = w[1].toInt(&ok2);
            e.nEnabled = w[2].toInt(&ok3);
        }
        if (!ok1 || !ok2 || !ok3 || e.nEntry <= 0) {
            error = QStringLiteral("entries.txt:%1: expected entry kind enabled [command]").arg(n + 1);
            return false;
        }
        e.strCommand = w.mid(3).join(u' ');
        source.entries[e.nEntry] = e;
    }

    // texts.txt, then one file per window in texts/ (so that windows added
    // side by side do not edit one list); an id may be defined once in all.
    QStringList textFiles{folder + QStringLiteral("/texts.txt")};
    QDir textDir(folder + QStringLiteral("/texts"));
    for (const QString& file : textDir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        textFiles << textDir.filePath(file);
    for (const QString& path : textFiles) {
        const QString name = QFileInfo(path).fileName();
        lines.clear();
        if (!ReadLines(path, lines, error))
            return false;
        for (int n = 0; n < lines.size(); ++n) {
            const QString line = lines[n];
            if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
                continue;
            const int eq = line.indexOf(u'=');
            bool ok = false;
            const int id = eq > 0 ? line.left(eq).trimmed().toInt(&ok) : 0;
            if (!ok) {
                error = QStringLiteral("%1:%2: expected id=text").arg(name).arg(n + 1);
                return false;
            }
            if (source.texts.count(id)) {
                error = QStringLiteral("%1:%2: text %3 is defined twice").arg(name).arg(n + 1).arg(id);
                return false;
            }
            source.texts[id] = line.mid(eq + 1);
        }
    }
    return true;
}

#pragma once

// The readable sources of a skin (skins/<name>/): item tables, entries and
// texts. See skins/harnix/windows/page.items for the item table columns.

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct tagTABLEITEM {
    int nSet = 0;
    int nId = 0;
    QString strStyle;
    int x = 0, y = 0, w = 0, h = 0;
    QMap<QString, QString> options;
    QString strOrigin;  // file:line, for messages
    QString Option(const QString& key, const QString& fallback = QString()) const
    {
        return options.value(key, fallback);
    }
};

struct tagTABLEENTRY {
    int nEntry = 0;
    int nKind = 0;
    int nEnabled = 1;
    QString strCommand;
};

struct tagSKINSOURCE {
    std::vector<tagTABLEITEM> items;  // later lines replace earlier ones of the same set and id
    std::map<int, tagTABLEENTRY> entries;
    std::map<int, QString> texts;
    int nLayout = 1;
    int nFramed = 0;
    int nSingle = 0;
};

// Reads windows/*.items, layouts/<layout>.items, entries.txt and texts.txt of
// a skin source folder. Returns false with a message on a malformed line.
bool ReadSkinSource(const QString& folder, const QString& layout, tagSKINSOURCE& source, QString& error);

// Splits a line of a skin source into words; "double quoted" words may hold blanks.
QStringList SkinWords(const QString& line);
// Reads a skin source file as UTF-8 lines; false with a message when it cannot be read.
bool ReadSkinLines(const QString& path, QStringList& lines, QString& error);

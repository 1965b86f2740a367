/*
 * Cuts the text at the bars, takes the pieces in pairs of description and patterns, and joins one
 * Qt filter per pair.
 */
#include "FileFilter.h"

#include <QStringList>

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // A last piece without a partner is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            break; // the "||" that ends the list
        QStringList list = patterns.split(u';', Qt::SkipEmptyParts);
        for (QString& p : list) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        const QString joined = list.join(u' ');
        // Qt reads the patterns from the last parentheses of the text.
        description.replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
        // "Text|*.txt;*.log||" has no parentheses in its description, so it becomes "Text (*.txt
        // *.log)"; the two empty pieces after it end the loop.
        if (!description.endsWith(u')') || !description.contains(u'('))
            description += QStringLiteral(" (") + joined + u')';
        else if (joined.isEmpty())
            continue;
        out << description;
    }
    return out.join(QLatin1String(";;"));
}

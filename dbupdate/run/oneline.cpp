/*
 * Joins the trimmed, non-blank lines of a multi-line text with "; "; text without line breaks is
 * returned unchanged.
 */
#include "oneline.h"

#include <QtCore/qstringlist.h>

QString oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QStringList parts;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString part = line.trimmed();
        // Blank lines are dropped, so "a\n\n b" gives "a; b".
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1String("; "));
}

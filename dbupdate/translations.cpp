/*
 * Lists the folders in which translations are looked for and writes the warning given when a
 * translation is found in none of them.
 */
#include "translations.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>
#include <QtCore/qlibraryinfo.h>

QStringList translationDirectories()
{
    // The first two entries are relative, so they resolve against the working directory; the last
    // is built from the executable's folder and cleaned of any dot segments.
    return {QStringLiteral("."), QStringLiteral(".."),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QLatin1String(DBUPDATE_INSTALLED_TRANSLATIONS))};
}

void warnTranslationNotFound(const QString &name, const QStringList &dirs)
{
    // An absolute path is looked up only where it points.
    const QString where = QDir::isAbsolutePath(name)
        ? QCoreApplication::translate("dbupdate", "translation %1 not found").arg(name)
        : QCoreApplication::translate("dbupdate", "translation %1 not found in %2")
              .arg(name, dirs.join(QLatin1String(", ")));
    // The finished text goes in as the argument of a fixed "%s", so a percent sign in a name or
    // folder is not read as a format directive.
    qWarning("%s",
        qUtf8Printable(
            QCoreApplication::translate("dbupdate", "%1; its texts stay untranslated").arg(where)));
}

/*
 * Lists the folders a translation named on the command line is looked up in. When a name does not
 * load, it finds which file stood in the way, so the warning can name it.
 */
#include "translations.h"

#include "filekind.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>
#include <QtCore/qlibraryinfo.h>

QStringList translationDirectories()
{
    // The order matters, because loadTranslator stops at the first folder that loads.
    // applicationDirPath needs the QCoreApplication, which main creates before it loads
    // translations.
    return {QStringLiteral("."), QStringLiteral(".."),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QLatin1String(DBUPDATE_INSTALLED_TRANSLATIONS))};
}

namespace {

// The first file that a translator would try for `name`: the name with
// ".qm", then the name itself, in each folder.
QString firstCandidate(const QString &name, const QStringList &dirs, FileKind *kind)
{
    // An absolute name is tried once, as it stands: the single empty folder makes the loop use the
    // file name unchanged.
    const QStringList folders = QDir::isAbsolutePath(name) ? QStringList {QString()} : dirs;
    for (const QString &folder : folders) {
        for (const QString &file : {name + QLatin1String(".qm"), name}) {
            const QString path = folder.isEmpty() ? file : QDir(folder).filePath(file);
            *kind = FileKind::of(path);
            // A directory is passed over, because it cannot be the file meant. Any other existing
            // kind, a device included, is reported.
            if (kind->exists() && kind->type != FileKind::Directory)
                return path;
        }
    }
    return QString();
}

} // namespace

void warnTranslationNotFound(const QString &name, const QStringList &dirs)
{
    FileKind kind;
    const QString found = firstCandidate(name, dirs, &kind);
    // Something exists under the name but did not load. A regular file is said to be no
    // translation, and any other kind is described by what it is.
    if (!found.isEmpty()) {
        const QString what = kind.isRegular()
            ? QCoreApplication::translate("dbupdate", "translation %1: %2 is no translation file")
                  .arg(name, found)
            : QCoreApplication::translate(
                "dbupdate", "translation %1: %2 is %3, not a translation file")
                  .arg(name, found, kind.description());
        qWarning("%s",
            qUtf8Printable(
                QCoreApplication::translate("dbupdate", "%1; its texts stay untranslated")
                    .arg(what)));
        return;
    }
    // An absolute path is looked up only where it points.
    const QString where = QDir::isAbsolutePath(name)
        ? QCoreApplication::translate("dbupdate", "translation %1 not found").arg(name)
        : QCoreApplication::translate("dbupdate", "translation %1 not found in %2")
              .arg(name, dirs.join(QLatin1String(", ")));
    qWarning("%s",
        qUtf8Printable(
            QCoreApplication::translate("dbupdate", "%1; its texts stay untranslated").arg(where)));
}

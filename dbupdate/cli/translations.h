#ifndef TRANSLATIONS_H
#define TRANSLATIONS_H

#include <QtCore/qstringlist.h>

// The folders a translation named on the command line is looked up in, in
// this order: ".", "..", Qt's translations folder, then the folder the
// package installs the program's translations to, relative to the program
// (so that `dbupdate update.log dbupdate_en` works in any working directory).
// Needs the application object.
QStringList translationDirectories();

// Logs that the translation `name` was found in none of `dirs`, or that the
// file found under its name is no translation (a file of another kind, or
// not a regular file, which is never opened): the texts it would have
// translated reach the databases untranslated, and the upgrade steps that
// write them do not run again.
void warnTranslationNotFound(const QString &name, const QStringList &dirs);

#endif // TRANSLATIONS_H

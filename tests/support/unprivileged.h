#ifndef UNPRIVILEGED_H
#define UNPRIVILEGED_H

#include <QtCore/qstring.h>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

// Permission bits do not stop the superuser, and CI runs the suite as root.
// A test about a file that cannot be written runs the program under test as
// an ordinary user instead: the user and group nobody (65534).
namespace Unprivileged {

constexpr unsigned int userId = 65534;
constexpr unsigned int groupId = 65534;

// Whether this process runs as root, so that the two functions below act.
bool needed();

// Gives path and everything below it to the unprivileged user, so that a
// program run as that user can work in it (a working directory, its files).
// Does nothing when not running as root. False with error set on failure.
bool handOver(const QString &path, QString *error = nullptr);

// Makes process drop to the unprivileged user after it forks and before it
// runs the program. Does nothing when not running as root.
void dropPrivileges(QProcess &process);

} // namespace Unprivileged

#endif // UNPRIVILEGED_H

#ifndef QUICKCHECK_H
#define QUICKCHECK_H

#include <QtCore/qstring.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
QT_END_NAMESPACE

// SQLite's quick check of an open database: whether its pages, records and
// the structure of its tables hold together. A damaged database is never
// written to: a change on top of damage spreads it and hides where it began.
struct QuickCheck
{
    enum Result { Sound, Damaged, CannotRun };
    Result result = CannotRun;
    // The first finding (or why the check could not run), as one line.
    QString detail;

    [[nodiscard]] static QuickCheck of(const QSqlDatabase &db);
    // The file `fileName`, opened for reading only with `options`.
    [[nodiscard]] static QuickCheck ofFile(const QString &fileName, const QString &options);
};

#endif // QUICKCHECK_H

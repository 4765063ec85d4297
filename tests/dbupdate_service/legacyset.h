#ifndef LEGACYSET_H
#define LEGACYSET_H

#include "testdatabase.h"

#include <QtCore/qstringlist.h>

// The workstation's four databases, in the order a run takes them.
inline const QStringList legacyDatabases = {"profile.db", "data.db", "qc.db", "syslog.db"};

// The four databases at version 0 in the working folder.
inline bool loadLegacySet()
{
    const QStringList fixtures = {"profile_v0", "data_v0", "qc_v0", "syslog_v0"};
    for (int i = 0; i < legacyDatabases.size(); ++i) {
        QString error;
        if (!loadSql(QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(fixtures.at(i)),
                legacyDatabases.at(i), &error)) {
            qWarning("%s: %s", qPrintable(fixtures.at(i)), qPrintable(error));
            return false;
        }
    }
    return true;
}

#endif // LEGACYSET_H

#ifndef PROFILETABLE_H
#define PROFILETABLE_H

#include "storedvalue.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

#include <functional>
#include <optional>

class QSqlError;

// The profile table of one settings database, on a connection of its own.
//
// A missing file is never created. Read-only opens cannot change the file in
// any way, so that reading leaves its bytes and times alone. Changes happen
// between begin() and commit(): begin() takes the write lock at once, waiting
// up to the busy time-out for another writer, so that the transaction itself
// stays short and either all of its changes reach the file or none.
class ProfileTable
{
    Q_DECLARE_TR_FUNCTIONS(ProfileTable)

public:
    enum Mode { ReadOnly, ReadWrite };
    enum Order { ByName, TableOrder };

    ProfileTable(const QString &fileName, int busyTimeoutSeconds);
    ~ProfileTable();
    ProfileTable(const ProfileTable &) = delete;
    ProfileTable &operator=(const ProfileTable &) = delete;

    // Opens the file and checks that it holds a profile table with a name
    // and a value column.
    [[nodiscard]] bool open(Mode mode);
    // Every failure names the file and says why.
    QString errorString() const { return m_error; }

    // The rows whose names match the glob (every row for an empty one).
    [[nodiscard]] bool rows(Order order, const QString &glob, QList<Setting> *settings);
    // *value stays empty when there is no row of that name.
    [[nodiscard]] bool find(const QString &name, std::optional<StoredValue> *value);

    // `waiting` is called once when another program holds the write lock,
    // before waiting for it.
    [[nodiscard]] bool begin(const std::function<void()> &waiting);
    [[nodiscard]] bool write(const QString &name, const StoredValue &value);
    [[nodiscard]] bool remove(const QString &name);
    [[nodiscard]] bool commit();
    void rollback();

private:
    bool fail(const QString &message);
    bool failQuery(const QString &what, const QSqlError &error);
    bool exec(const QString &what, const QString &statement, const QVariantList &values = {},
        int *rowsAffected = nullptr);
    bool setBusyTimeout(int milliseconds);
    bool checkTable();

    QString m_fileName;
    QString m_connection;
    QString m_error;
    int m_busyTimeout;
    Mode m_mode = ReadOnly;
    int m_lastCode = 0; // SQLite's primary result code of the last failed statement
};

#endif // PROFILETABLE_H

#ifndef UPDATEBASE_H
#define UPDATEBASE_H

#include <QtCore/qobject.h>
#include <QtCore/qstringlist.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlrecord.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
class QSqlQuery;
QT_END_NAMESPACE

class RunObserver;

// The source file's own name, never the build machine's path.
#define UPDATE_SOURCE_FILE __FILE_NAME__

// Runs one statement and logs it with the caller's location when it fails.
#define EXECUTE(sql) execute((sql), UPDATE_SOURCE_FILE, __LINE__)

// Base of the four upgraders. The constructor registers the database under the
// default connection name, opens it and reads its version (the runner removes
// that connection once the upgrader and every handle on it are gone); every statement of a step
// then runs on that connection. A statement that fails is written to the log; the step goes
// on, and only the step's own code decides whether to give up.
class UpdateBase : public QObject
{
    Q_OBJECT
public:
    explicit UpdateBase(const QString &fileName, QObject *parent = nullptr);
    ~UpdateBase() override;

    int version() const;

    // Who is told that the step is still at work (after every statement);
    // null: nobody. The observer must outlive this upgrader.
    void setObserver(RunObserver *observer);
    RunObserver *observer() const;

    bool execute(const QString &sql, const char *file, int line);
    // Like execute(), but the caller learns whether the statement succeeded.
    bool executeChecked(const QString &sql, const char *file, int line);
    bool renameTable(const QString &from, const QString &to);
    bool copyTable(const QString &target, const QString &source,
        const QSqlRecord &extra = QSqlRecord(), const QStringList &dropColumns = QStringList());

    // Logs `query`'s failure with the caller's location and counts it.
    void reportQueryError(const QSqlQuery &query, const char *file, int line);
    // How many failed statements this upgrader has logged.
    int failedStatements() const;
    // The version `db` records: the largest value of its version table, 0 when
    // the table is missing, empty or holds no number. Logs nothing.
    static int readVersion(const QSqlDatabase &db);

    virtual bool update() = 0;

    // The whole step as one transaction: begin() takes the database for this
    // program alone (nobody else may read or write it until the end) and
    // reads its version again under that lock, commit()
    // keeps what the step did, rollBack() undoes all of it. Without begin(),
    // every statement commits on its own.
    // An error of type NoError when the transaction began.
    QSqlError begin();
    bool commit(QString *error);
    void rollBack();
    // Whether the step was stopped because its transaction cannot go on
    // (SQLite ended it, or the disk, the file or the memory failed): the
    // statements after that point are not run, and only a roll-back is left.
    bool stopped() const;
    QString stopReason() const;
    bool inTransaction() const;

protected:
    // Notes a failed statement of the step: it stops the step where the
    // transaction cannot go on.
    void checkTransaction(const QSqlQuery &failed);

    int m_version = 0;

private:
    void reportFailedRow(const QString &literal, const QSqlQuery &failed);

    RunObserver *m_observer = nullptr;
    int m_failedStatements = 0;
    bool m_inStep = false;
    bool m_stopped = false;
    QString m_stopReason;
};

#endif // UPDATEBASE_H

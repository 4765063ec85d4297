#include "updatebase.h"

#include "runobserver.h"
#include "sqliteconnection.h"

#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqldriver.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlfield.h>
#include <QtSql/qsqlquery.h>

namespace {

QString identifier(const QSqlDriver *driver, const QString &name, QSqlDriver::IdentifierType type)
{
    return driver->isIdentifierEscaped(name, type) ? name : driver->escapeIdentifier(name, type);
}

// The insert statements of one table copy, written the way the driver writes
// them. Each row runs on one prepared statement; the statement with the row's
// values written as literals is only built to show a failing row in its error
// line. The driver would choose a literal's form from the column's declared
// type, but an SQLite column holds values of any class (a text in an integer
// column would go in unquoted, a number in an untyped column would turn into
// text and a blob into a quoted hex text), so each value is written as a
// literal of its own storage class, as binding it does.
class InsertStatements
{
public:
    InsertStatements(const QSqlDriver *driver, const QString &table, const QSqlRecord &source,
        const QSqlRecord &extra, const QStringList &dropColumns);
    QString prepared() const;
    void bind(QSqlQuery &insert, const QSqlQuery &row) const;
    // The insert that takes its values from `source` itself, followed by
    // `tail`; the values of the extra record are bound to its placeholders.
    QString fromSource(const QString &source, const QString &tail) const;
    // Returns how many values it bound.
    int bindExtra(QSqlQuery &insert) const;
    QString statement(const QSqlQuery &row) const;

private:
    struct Column
    {
        QString name;
        int sourceIndex; // -1: the value comes from the extra record
        QVariant value;
    };
    QVariant value(const Column &column, const QSqlQuery &row) const
    {
        return column.sourceIndex >= 0 ? row.value(column.sourceIndex) : column.value;
    }
    QString literal(const QVariant &value) const;

    const QSqlDriver *m_driver;
    QList<Column> m_columns;
    QString m_prefix;
};

InsertStatements::InsertStatements(const QSqlDriver *driver, const QString &table,
    const QSqlRecord &source, const QSqlRecord &extra, const QStringList &dropColumns)
    : m_driver(driver)
{
    for (int i = 0; i < source.count(); ++i)
        m_columns.append({source.fieldName(i), i, QVariant()});
    // Field names compare without regard to case, as in a record.
    const auto indexOf = [this](const QString &name) {
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    for (const QString &name : dropColumns) {
        const int index = indexOf(name);
        if (index >= 0)
            m_columns.removeAt(index);
    }
    for (int i = 0; i < extra.count(); ++i) {
        const int index = indexOf(extra.fieldName(i));
        if (index >= 0)
            m_columns[index] = {m_columns.at(index).name, -1, extra.value(i)};
        else
            m_columns.append({extra.fieldName(i), -1, extra.value(i)});
    }

    QStringList names;
    for (const Column &column : std::as_const(m_columns))
        names.append(identifier(driver, column.name, QSqlDriver::FieldName));
    m_prefix = QLatin1String("INSERT INTO ") + identifier(driver, table, QSqlDriver::TableName)
        + QLatin1String(" (") + names.join(QLatin1String(", ")) + QLatin1String(") VALUES (");
}

QString InsertStatements::prepared() const
{
    QStringList placeholders;
    for (int i = 0; i < m_columns.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    return m_prefix + placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
}

void InsertStatements::bind(QSqlQuery &insert, const QSqlQuery &row) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        insert.bindValue(i, value(m_columns.at(i), row));
}

QString InsertStatements::fromSource(const QString &source, const QString &tail) const
{
    QStringList values;
    for (const Column &column : m_columns) {
        values.append(column.sourceIndex >= 0
                ? identifier(m_driver, column.name, QSqlDriver::FieldName)
                : QStringLiteral("?"));
    }
    QString sql = m_prefix;
    sql.chop(QLatin1String("VALUES (").size());
    return sql + QLatin1String("SELECT ") + values.join(QLatin1String(", "))
        + QLatin1String(" FROM ") + source + tail;
}

int InsertStatements::bindExtra(QSqlQuery &insert) const
{
    int index = 0;
    for (const Column &column : m_columns) {
        if (column.sourceIndex < 0)
            insert.bindValue(index++, column.value);
    }
    return index;
}

QString InsertStatements::statement(const QSqlQuery &row) const
{
    QStringList values;
    for (const Column &column : m_columns)
        values.append(literal(value(column, row)));
    return m_prefix + values.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString InsertStatements::literal(const QVariant &value) const
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QLatin1String("X'") + QString::fromLatin1(value.toByteArray().toHex())
            + QLatin1Char('\'');
    case QMetaType::QString: {
        QString text = value.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return value.toString();
    default: {
        // Values of an extra record may be of any type the driver knows.
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        return m_driver->formatValue(field);
    }
    }
}

} // namespace

UpdateBase::UpdateBase(const QString &fileName, QObject *parent) : QObject(parent)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(fileName);
    if (!db.open()) {
        qWarning(
            "Can't open %s: %s", qUtf8Printable(fileName), qUtf8Printable(db.lastError().text()));
    } else {
        // The steps were written for an SQLite whose "alter table ... rename
        // to" left triggers and views alone; a current one rewrites them and
        // then fails on a later rename once a renamed table is dropped.
        EXECUTE(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    }

    m_version = readVersion(db);
}

UpdateBase::~UpdateBase() = default;

int UpdateBase::version() const
{
    return m_version;
}

void UpdateBase::setObserver(RunObserver *observer)
{
    m_observer = observer;
}

RunObserver *UpdateBase::observer() const
{
    return m_observer;
}

bool UpdateBase::execute(const QString &sql, const char *file, int line)
{
    executeChecked(sql, file, line);
    return true;
}

bool UpdateBase::executeChecked(const QString &sql, const char *file, int line)
{
    if (m_stopped)
        return false;
    QSqlQuery query;
    const bool ok = query.exec(sql);
    if (!ok) {
        reportQueryError(query, file, line);
        checkTransaction(query);
    }
    // SQLite's progress handler sees only long statements; a step made of
    // many short ones shows its progress here.
    if (m_observer)
        m_observer->progressed();
    return ok;
}

QSqlError UpdateBase::begin()
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral("begin exclusive transaction")))
        return query.lastError();
    // SQLite opens a file it may not write for reading, and only its first
    // write would fail.
    if (SqliteConnection::isReadOnly(QSqlDatabase::database())) {
        query.exec(QStringLiteral("rollback transaction"));
        return QSqlError(QString(), QStringLiteral("the file is read-only"),
            QSqlError::ConnectionError, QString::number(8 /* SQLITE_READONLY */));
    }
    // Read once more now that nobody else can change the file: the reading at
    // construction may have been refused while another program held it, and
    // a database taken for version 0 would get every block again.
    m_version = readVersion(QSqlDatabase::database());
    m_inStep = true;
    return QSqlError();
}

bool UpdateBase::commit(QString *error)
{
    // A statement that failed outside execute() may have made SQLite end the
    // transaction; what ran after it is no part of the step.
    if (m_inStep && !m_stopped && !inTransaction()) {
        m_stopped = true;
        m_stopReason = QStringLiteral("SQLite ended the transaction after an error");
    }
    QSqlQuery query;
    if (m_stopped || !query.exec(QStringLiteral("commit transaction"))) {
        *error = m_stopped ? m_stopReason : query.lastError().text();
        rollBack();
        return false;
    }
    m_inStep = false;
    return true;
}

void UpdateBase::rollBack()
{
    if (inTransaction()) {
        QSqlQuery query;
        query.exec(QStringLiteral("rollback transaction"));
    }
    m_inStep = false;
}

bool UpdateBase::stopped() const
{
    return m_stopped;
}

QString UpdateBase::stopReason() const
{
    return m_stopReason;
}

bool UpdateBase::inTransaction() const
{
    return SqliteConnection::inTransaction(QSqlDatabase::database());
}

// Going on in autocommit after SQLite ended the step's transaction would
// commit the rest of the step piece by piece over a half-undone database.
void UpdateBase::checkTransaction(const QSqlQuery &failed)
{
    if (!m_inStep || m_stopped)
        return;
    if (inTransaction() && !SqliteConnection::isFatal(failed.lastError()))
        return;
    m_stopped = true;
    m_stopReason = failed.lastError().databaseText();
    if (m_stopReason.isEmpty())
        m_stopReason = failed.lastError().text();
}

bool UpdateBase::renameTable(const QString &from, const QString &to)
{
    return EXECUTE(QStringLiteral("alter table %1 rename to %2").arg(from, to));
}

bool UpdateBase::copyTable(const QString &target, const QString &source, const QSqlRecord &extra,
    const QStringList &dropColumns)
{
    if (m_stopped)
        return true;
    QSqlQuery select;
    select.setForwardOnly(true);
    select.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!select.exec(QLatin1String("select * from ") + source)) {
        reportQueryError(select, UPDATE_SOURCE_FILE, __LINE__);
        checkTransaction(select);
        return true;
    }
    const InsertStatements statements(
        QSqlDatabase::database().driver(), target, select.record(), extra, dropColumns);
    select.finish();

    // One savepoint around all rows spares a disk sync per row when no
    // transaction is open. Savepoints nest, so this also works inside a
    // transaction of the caller, and it is released, never rolled back: rows
    // copied before a failing row stay.
    QSqlQuery savepoint;
    const bool batched = savepoint.exec(QStringLiteral("savepoint copy_table"));
    const auto release = [&](bool result) {
        if (batched && !m_stopped)
            EXECUTE(QStringLiteral("release copy_table"));
        return result;
    };

    // SQLite moves the values itself, so each keeps its storage class and its
    // exact bytes (also a text that is not valid UTF-8, which would not
    // survive a round trip through QString). Rows go in the order of their
    // row ids, one statement for all of them; only when that fails are they
    // copied one by one, to keep the rows before the failing one and to show
    // that one in the error line.
    if (batched) {
        QSqlQuery all;
        if (all.prepare(statements.fromSource(source, QStringLiteral(" ORDER BY rowid")))) {
            statements.bindExtra(all);
            if (all.exec())
                return release(true);
            checkTransaction(all);
            if (m_stopped)
                return true;
        }
        all.finish();
        savepoint.exec(QStringLiteral("rollback to copy_table"));
    }

    QSqlQuery rowIds;
    rowIds.setForwardOnly(true);
    if (!rowIds.exec(
            QLatin1String("select rowid from ") + source + QLatin1String(" order by rowid"))) {
        // A source without row ids (a view) is read row by row and written
        // through bound values.
        rowIds.finish();
        QSqlQuery insert;
        const bool prepared = insert.prepare(statements.prepared());
        select.setForwardOnly(true);
        select.exec(QLatin1String("select * from ") + source);
        while (select.next()) {
            if (prepared) {
                statements.bind(insert, select);
                if (insert.exec())
                    continue;
            }
            const QString literal = statements.statement(select);
            select.finish();
            reportFailedRow(literal, insert);
            return release(false);
        }
        return release(true);
    }

    QSqlQuery insert;
    const bool prepared
        = insert.prepare(statements.fromSource(source, QStringLiteral(" WHERE rowid = ?")));
    while (rowIds.next()) {
        if (prepared) {
            insert.bindValue(statements.bindExtra(insert), rowIds.value(0));
            if (insert.exec())
                continue;
        }
        QSqlQuery row;
        row.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        row.prepare(QLatin1String("select * from ") + source + QLatin1String(" where rowid = ?"));
        row.addBindValue(rowIds.value(0));
        const QString literal
            = row.exec() && row.next() ? statements.statement(row) : insert.lastQuery();
        row.finish();
        rowIds.finish();
        reportFailedRow(literal, insert);
        insert.finish();
        return release(false);
    }
    insert.finish();
    return release(true);
}

// The failing row is shown as the insert statement with its values written
// as literals, the way the driver writes one, with the error that statement
// gives. It runs only for its error: whatever it does is undone.
void UpdateBase::reportFailedRow(const QString &literal, const QSqlQuery &failed)
{
    QSqlQuery savepoint;
    const bool undo = savepoint.exec(QStringLiteral("savepoint copy_row"));
    QSqlQuery statement;
    if (!statement.exec(literal)) {
        reportQueryError(statement, UPDATE_SOURCE_FILE, __LINE__);
        checkTransaction(statement);
    } else {
        reportQueryError(failed, UPDATE_SOURCE_FILE, __LINE__);
        checkTransaction(failed);
    }
    statement.finish();
    if (undo && inTransaction()) {
        savepoint.exec(QStringLiteral("rollback to copy_row"));
        savepoint.exec(QStringLiteral("release copy_row"));
    }
}

int UpdateBase::readVersion(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select version from version order by version desc"))
        || !query.next())
        return 0;
    bool ok = false;
    const int value = query.value(0).toInt(&ok);
    return ok ? value : 0;
}

int UpdateBase::failedStatements() const
{
    return m_failedStatements;
}

void UpdateBase::reportQueryError(const QSqlQuery &query, const char *file, int line)
{
    ++m_failedStatements;
    // Eight items, each followed by one space.
    const QStringList items = {
        QString::fromUtf8(file),
        QStringLiteral("("),
        QString::number(line),
        QStringLiteral("): "),
        query.lastError().text(),
        QStringLiteral(": ["),
        query.lastQuery(),
        QStringLiteral("]"),
    };
    QString message;
    for (const QString &item : items)
        message += item + QLatin1Char(' ');
    qWarning("%s", message.toUtf8().constData());
}

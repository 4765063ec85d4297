#ifndef EXACTDUMP_H
#define EXACTDUMP_H

// A database as text, exact enough that two files with equal dumps hold the
// same data for every reader: the schema text, then every row of every table
// in row order with its row id and, for each value, its storage type and its
// exact content (the bytes of a text or blob, every bit of a real).

#include <QtCore/qfileinfo.h>
#include <QtCore/qstringlist.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqldriver.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

namespace CrashHarness {

namespace Detail {

inline QString identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One value as "type:content". Texts and blobs come as the hex of their
// bytes, so an invalid UTF-8 sequence is not hidden by a decoder.
inline QString valueText(const QString &type, const QVariant &content)
{
    if (type == QLatin1String("real"))
        return type + QLatin1Char(':') + QString::number(content.toDouble(), 'g', 17);
    if (type == QLatin1String("integer"))
        return type + QLatin1Char(':') + QString::number(content.toLongLong());
    if (type == QLatin1String("null"))
        return type;
    return type + QLatin1Char(':') + content.toString();
}

inline QStringList dumpTable(QSqlDatabase db, const QString &table)
{
    QSqlQuery info(db);
    QStringList columns;
    if (!info.exec(QStringLiteral("pragma table_info(%1)").arg(identifier(table))))
        return {table + QLatin1String(": <error> ") + info.lastError().text()};
    while (info.next())
        columns.append(identifier(info.value(1).toString()));

    QStringList selected;
    for (const QString &column : columns)
        selected.append(QStringLiteral("typeof(%1), case typeof(%1) when 'integer' then %1 "
                                       "when 'real' then %1 else hex(%1) end")
                            .arg(column));
    // A table without row ids is ordered by its values.
    QSqlQuery probe(db);
    const bool rowids
        = probe.exec(QStringLiteral("select rowid from %1 limit 0").arg(identifier(table)));
    QStringList order;
    for (int i = 1; i <= columns.size(); ++i)
        order.append(QString::number(i * 2 + (rowids ? 1 : 0)));
    const QString sql = QStringLiteral("select %1%2 from %3 order by %4")
                            .arg(rowids ? QStringLiteral("rowid, ") : QString(),
                                selected.join(QLatin1String(", ")), identifier(table),
                                rowids ? QStringLiteral("rowid") : order.join(QLatin1String(", ")));

    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    rows.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!rows.exec(sql))
        return {table + QLatin1String(": <error> ") + rows.lastError().text()};
    QStringList lines;
    const int first = rowids ? 1 : 0;
    while (rows.next()) {
        QStringList values;
        if (rowids)
            values.append(QLatin1String("rowid ") + rows.value(0).toString());
        for (int i = 0; i < columns.size(); ++i)
            values.append(
                valueText(rows.value(first + 2 * i).toString(), rows.value(first + 2 * i + 1)));
        lines.append(table + QLatin1String(": ") + values.join(QLatin1String(" | ")));
    }
    return lines;
}

} // namespace Detail

inline QStringList exactDump(const QString &dbFile)
{
    if (!QFileInfo::exists(dbFile))
        return {QStringLiteral("<missing>")};
    static int counter = 0;
    const QString connection = QStringLiteral("exactdump-%1").arg(++counter);
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dbFile);
        QSqlQuery schema(db);
        if (!db.open()) {
            lines.append(QLatin1String("<cannot open> ") + db.lastError().text());
        } else if (!schema.exec(QStringLiteral("select type, name, tbl_name, sql from "
                                               "sqlite_master order by type, name"))) {
            lines.append(QLatin1String("<error> ") + schema.lastError().text());
        } else {
            QStringList tables;
            while (schema.next()) {
                lines.append(QStringLiteral("%1 %2 on %3: %4")
                                 .arg(schema.value(0).toString(), schema.value(1).toString(),
                                     schema.value(2).toString(), schema.value(3).toString()));
                if (schema.value(0).toString() == QLatin1String("table"))
                    tables.append(schema.value(1).toString());
            }
            schema.finish();
            for (const QString &table : std::as_const(tables))
                lines.append(Detail::dumpTable(db, table));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return lines;
}

} // namespace CrashHarness

#endif // EXACTDUMP_H

#include "samplenumbering.h"

#include "logging_p.h"
#include "profile.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdebug.h>
#include <QtCore/qthread.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>
#include <QtSql/qsqlrecord.h>

QString samplePrefix(lab::SampleType type)
{
    switch (type) {
    case lab::StatimSample:
        return Profile::instance().statim_sample_prefix(QStringLiteral("S"));
    case lab::QcSample:
        return Profile::instance().qc_sample_prefix(QStringLiteral("QC"));
    default:
        return QString();
    }
}

int nextSampleNo(const QDate &date, bool *ok)
{
    QSqlQuery query(Profile::instance().dataDatabase());
    // Only the leading integer of a sample number counts, compared as a
    // number: 10 follows 9, and "12A" counts as 12.
    if (!query.prepare(
            QStringLiteral("select max(cast(sampleNo as integer)) from patient where date=:date")))
        qCWarning(lcCommon) << ".\\labglobal(158):" << query.lastError();
    query.bindValue(QStringLiteral(":date"), date);
    const bool executed = query.exec();
    if (!executed)
        qCWarning(lcCommon) << ".\\labglobal(161):" << query.lastError();
    // The aggregate always gives one row; a null maximum (no samples that
    // day) reads as 0, and so does a failure, which only ok tells apart.
    const bool found = executed && query.next();
    if (ok)
        *ok = found;
    return (found ? query.value(0).toInt() : 0) + 1;
}

void setGeneratedValue(QSqlRecord &record, const QString &name, const QVariant &value)
{
    const int index = record.indexOf(name);
    if (index < 0)
        return;
    record.setValue(index, value);
    record.setGenerated(index, true);
}

void sleep(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

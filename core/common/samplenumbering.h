#ifndef SAMPLENUMBERING_H
#define SAMPLENUMBERING_H

/**
 * @file samplenumbering.h
 * @brief Sample prefixes and numbers, and small record and sleep helpers.
 */

#include "labcore_global.h"
#include "labenums.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

QT_BEGIN_NAMESPACE
class QDate;
class QSqlRecord;
QT_END_NAMESPACE

/**
 * @brief Returns the sample-number prefix of a kind of sample.
 *
 * Statim samples get the setting Profile::statim_sample_prefix() ("S" when
 * the laboratory has not set one), quality-control samples
 * Profile::qc_sample_prefix() ("QC"); every other kind gets empty text.
 * Reads the settings of Profile::instance(), which it creates on first use.
 * May be called from any thread.
 */
[[nodiscard]] LABCORE_EXPORT QString samplePrefix(lab::SampleType type);

/**
 * @brief Returns the number the next sample of @p date gets.
 *
 * That is one more than the largest leading integer among the sample numbers
 * that the patient table of data.db holds for the day ("12A" counts as 12,
 * and 10 follows 9), or 1 for a day without numbered samples.
 *
 * Errors: when the query fails (no patient table, the database busy beyond
 * the driver's time-out, or a call off the thread that created
 * Profile::instance(), whose connections may not be used elsewhere) a
 * warning with the database error is logged in the category labcore.common
 * and the result is 1 as well. Pass @p ok to tell the two apart: it is set
 * to false on failure, and a careful caller then refuses to number the
 * sample.
 *
 * Call it on the thread that owns Profile::instance().
 */
LABCORE_EXPORT int nextSampleNo(const QDate &date, bool *ok = nullptr);

/**
 * @brief Sets the field @p name of @p record and marks it as generated.
 *
 * The field name is matched in any letter case. A generated field is one
 * that QSqlDriver::sqlStatement() includes in the statements it builds from
 * the record. A name the record does not have is ignored.
 */
LABCORE_EXPORT void setGeneratedValue(
    QSqlRecord &record, const QString &name, const QVariant &value);

/**
 * @brief Blocks the calling thread for @p milliseconds.
 *
 * Events are not processed meanwhile; zero or a negative time returns at
 * once. With <unistd.h> in scope, sleep(1) still calls this function (1 ms)
 * and sleep(1u) the system's (1 s): mind the argument's type.
 */
LABCORE_EXPORT void sleep(int milliseconds);

#endif // SAMPLENUMBERING_H

#ifndef SAMPLENUMBERING_H
#define SAMPLENUMBERING_H

#include "labcore_global.h"
#include "labenums.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

QT_BEGIN_NAMESPACE
class QDate;
class QSqlRecord;
QT_END_NAMESPACE

// Sample numbering and record helpers

// The sample-number prefix of statim ("S") and quality-control ("QC")
// samples, as stored in the settings; empty text for every other kind.
LABCORE_EXPORT QString samplePrefix(lab::SampleType type);

// One more than the highest leading integer of the sample numbers of date in
// the patient table of data.db; 1 for a day without numbered samples. A
// failed statement (no patient table, the database busy beyond the driver's
// time-out, a call off the thread that created the store) is logged as a
// warning and also gives 1, which a first sample of the day gets too: pass
// ok, set to false on failure, to refuse to number a sample then.
LABCORE_EXPORT int nextSampleNo(const QDate &date, bool *ok = nullptr);

// Sets the field name (any letter case) of record and marks it generated,
// so that statements built from the record include it. Unknown names are
// ignored.
LABCORE_EXPORT void setGeneratedValue(
    QSqlRecord &record, const QString &name, const QVariant &value);

// Blocks the calling thread for milliseconds without processing events.
// With <unistd.h> in scope, sleep(1) is this one (1 ms) and sleep(1u) POSIX's (1 s).
LABCORE_EXPORT void sleep(int milliseconds);

#endif // SAMPLENUMBERING_H

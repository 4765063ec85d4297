#ifndef NUMBERS_H
#define NUMBERS_H

#include "labcore_global.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// Numbers, ratios and volumes

// The quotient of the first ratio in text such as "1/10" or "1 : 2" (text
// around it is ignored). ok tells whether a ratio was found; 0 without one.
LABCORE_EXPORT double fraction(const QString &text, bool *ok = nullptr);

// value rounded through its decimal text, QString::number(value, format,
// precision). precision has no default so that round(x) stays the C one.
LABCORE_EXPORT double round(double value, int precision, char format = 'f');

// A volume in microlitres as short text: "1.5 mL", "2147 L", "500 uL".
LABCORE_EXPORT QString humanReadableVolume(int volume);
// As above, except that for code 4096 without exact the volume is shown in
// whole litres with one decimal ("<0.1 L" below 100000 uL).
LABCORE_EXPORT QString humanReadableVolume(int code, int volume, bool exact = false);

// The offered dilution ratios, "1/1" to "4/5".
LABCORE_EXPORT QStringList dilutionList();

#endif // NUMBERS_H

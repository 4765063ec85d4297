#ifndef NUMBERS_H
#define NUMBERS_H

/**
 * @file numbers.h
 * @brief Ratios, rounding, volumes and the dilution list.
 *
 * All functions here are reentrant and may be called from any thread; they
 * neither log nor fail beyond what their results say.
 */

#include "labcore_global.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

/**
 * @brief Returns the quotient of the first ratio found in @p text.
 *
 * A ratio is two decimal numbers (each with an optional sign and decimal
 * part) separated by '/' or ':', with any spaces around the separator, so
 * "1/10", "1 : 2" and "dilution 1/160" all contain one; the text around it
 * is ignored. If @p ok is not null it is set to whether a ratio was found.
 * Without one the result is 0. A zero denominator gives an infinity or NaN,
 * as the division does.
 *
 * @code
 * bool ok = false;
 * const double factor = fraction(QStringLiteral("1/160"), &ok); // 0.00625, ok
 * @endcode
 */
[[nodiscard]] LABCORE_EXPORT double fraction(const QString &text, bool *ok = nullptr);

/**
 * @brief Returns @p value rounded the way it would be shown.
 *
 * The value is written with QString::number(value, format, precision) and
 * read back, so the result is exactly the number a user sees in that form
 * (for example round(2.345, 2) is 2.35 only where the decimal text says so).
 * @p precision has no default on purpose: round(x) with one argument stays
 * the C library's function.
 */
[[nodiscard]] LABCORE_EXPORT double round(double value, int precision, char format = 'f');

/**
 * @brief Returns a volume given in microlitres as short text.
 *
 * Above 1,000,000 uL the volume is shown in litres, above 1000 uL in
 * millilitres, otherwise in microlitres, with up to four significant
 * digits: "2147 L", "1.5 mL", "500 uL".
 */
[[nodiscard]] LABCORE_EXPORT QString humanReadableVolume(int volume);

/**
 * @brief Returns a volume as short text, in whole litres for large containers.
 *
 * For the container code 4096 without @p exact the volume is shown in
 * litres with one decimal, and volumes below 100,000 uL as "<0.1 L". Every
 * other code, or @p exact, gives humanReadableVolume(volume).
 */
[[nodiscard]] LABCORE_EXPORT QString humanReadableVolume(int code, int volume, bool exact = false);

/**
 * @brief Returns the dilution ratios the workstation offers.
 *
 * The list runs from "1/1" over "1/2", "1/4", ... "1/320" to "4/5", in the
 * order a selection box shows them; each entry can be given to fraction().
 */
[[nodiscard]] LABCORE_EXPORT QStringList dilutionList();

#endif // NUMBERS_H

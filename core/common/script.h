#ifndef SCRIPT_H
#define SCRIPT_H

/**
 * @file script.h
 * @brief Evaluation of ECMAScript expressions and script files.
 */

#include "labcore_global.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

/**
 * @brief Evaluates @p program in a fresh script engine and returns its value.
 *
 * The value is converted as follows: numbers become double (also whole
 * numbers), strings QString, booleans bool, arrays QVariantList, dates
 * QDateTime, plain objects QVariantMap (nested values converted alike;
 * cycles and nesting deeper than 64 levels end in an invalid variant), an
 * Error object a map of its "name" and "message", and null a variant
 * holding std::nullptr_t. Undefined, functions and symbols give an invalid
 * QVariant.
 *
 * A program that throws is not reported: the thrown value, or the error of
 * a syntax mistake, is returned like any other result. Each call builds
 * and destroys its own engine, so the function may be called from any
 * thread, and nothing is kept between calls.
 *
 * @code
 * const double dose = eval(QStringLiteral("(12.5 + 3) * 2 / 4")).toDouble(); // 7.75
 * @endcode
 */
LABCORE_EXPORT QVariant eval(const QString &program);

/**
 * @brief Evaluates the script file @p fileName and returns its value.
 *
 * The file is read as UTF-8 and evaluated in a fresh engine; the value is
 * converted as by eval(). An exception that escapes the script is shown to
 * the user in a critical() message box (the error and its stack trace) and
 * gives an invalid QVariant; without a GUI, or off the GUI thread, the text
 * is logged as a warning in the category labcore.ui instead. A file that
 * cannot be read counts as an empty script and gives an invalid QVariant
 * without a message.
 */
LABCORE_EXPORT QVariant load_script(const QString &fileName);

#endif // SCRIPT_H

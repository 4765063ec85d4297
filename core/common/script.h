#ifndef SCRIPT_H
#define SCRIPT_H

#include "labcore_global.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

// Script evaluation

// Evaluates program in a fresh engine. Numbers come back as double, strings
// as text, arrays as lists, dates as date-times, objects as maps (an error
// as its name and message), null as a null variant; undefined, functions
// and symbols as an invalid variant. A thrown value is returned like any
// other result.
LABCORE_EXPORT QVariant eval(const QString &program);

// Evaluates the UTF-8 script file fileName in a fresh engine. An uncaught
// exception is shown in a critical box and gives an invalid variant; a file
// that cannot be read evaluates as an empty program.
LABCORE_EXPORT QVariant load_script(const QString &fileName);

#endif // SCRIPT_H

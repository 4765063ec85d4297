#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include "storedvalue.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>

// The exchange file of export and import, UTF-8 JSON:
//
//   {"format": "labprofile-settings", "version": 1, "settings": [
//     {"name": "hospital", "type": "text", "value": "..."}, ...]}
//
// "type" is SQLite's storage class (integer, real, text, blob or null), so
// that an import stores every value as it was stored: integers as JSON
// integers, reals in their shortest round-trip form, blobs in base64, null
// as null.
class SettingsFile
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFile)

public:
    // False with *error when a value has no JSON form (an infinite real).
    [[nodiscard]] static bool write(
        const QList<Setting> &settings, QByteArray *json, QString *error);
    // Checks the whole file before anything is used: its format and version,
    // every entry's name (present, unique) and that every value is of its type.
    [[nodiscard]] static bool read(
        const QByteArray &json, QList<Setting> *settings, QString *error);
};

#endif // SETTINGSFILE_H

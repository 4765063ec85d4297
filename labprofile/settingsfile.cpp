/*
 * Turns settings into the JSON exchange file and back. write() builds the text by hand, one entry
 * per line in list order, with each value's form chosen by its storage class. read() parses with
 * QJsonDocument, checks the format, the version and every entry, and decodes each value according
 * to its "type" name. *settings changes only after the whole file has passed. The type names are
 * shared with StoredValue, which ties the two sides together.
 */
#include "settingsfile.h"

#include <QtCore/qjsonarray.h>
#include <QtCore/qjsondocument.h>
#include <QtCore/qjsonobject.h>
#include <QtCore/qlocale.h>
#include <QtCore/qset.h>

#include <cmath>

namespace {

const char formatName[] = "labprofile-settings";
// read() accepts exactly this version, and write() always stamps it.
const int formatVersion = 1;

// A JSON string: the text's own UTF-8, with quotes, backslashes and control
// characters escaped.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    const QByteArray utf8 = text.toUtf8();
    // Works on the UTF-8 bytes, so multibyte characters are copied byte by byte, unescaped.
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (uchar(c) < 0x20)
                out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

} // namespace

// Example entry: {"name": "delay", "type": "integer", "value": 30}. Entries keep the list's order,
// and nothing is sorted.
bool SettingsFile::write(const QList<Setting> &settings, QByteArray *json, QString *error)
{
    QByteArray out = QByteArrayLiteral("{\"format\": \"") + formatName
        + QByteArrayLiteral("\", \"version\": ") + QByteArray::number(formatVersion)
        + QByteArrayLiteral(", \"settings\": [");
    bool first = true;
    for (const Setting &setting : settings) {
        const StoredValue &value = setting.value;
        QByteArray valueText;
        switch (value.type()) {
        case StoredValue::Null:
            valueText = "null";
            break;
        case StoredValue::Integer:
            valueText = QByteArray::number(value.variant().toLongLong());
            break;
        case StoredValue::Real:
            // This test rejects NaN as well as the infinities, since JSON has no number for
            // either.
            if (!std::isfinite(value.variant().toDouble())) {
                *error
                    = tr("%1 holds an infinite number, which JSON cannot carry").arg(setting.name);
                return false;
            }
            // The shortest round-trip text, e.g. 0.1 as "0.1" and 1.0 as "1", so read() gets the
            // same double back.
            valueText = value.displayText().toLatin1();
            break;
        case StoredValue::Text:
            valueText = jsonString(value.variant().toString());
            break;
        case StoredValue::Blob:
            // Base64 holds only letters, digits, '+', '/' and '=', so it needs no escaping.
            valueText = '"' + value.variant().toByteArray().toBase64() + '"';
            break;
        }
        // A comma comes before every entry but the first. An empty list closes as "settings": []}.
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"name\": " + jsonString(setting.name) + ", \"type\": \""
            + value.typeName().toLatin1() + "\", \"value\": " + valueText + '}';
    }
    out += first ? "]}\n" : "\n]}\n";
    *json = out;
    return true;
}

bool SettingsFile::read(const QByteArray &json, QList<Setting> *settings, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = tr("not valid JSON (%1 at byte %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    // object() of a document that is not an object is an empty object, so the lookup is harmless
    // before isObject() is checked.
    const QJsonObject root = document.object();
    if (!document.isObject()
        || root.value(QLatin1String("format")).toString() != QLatin1String(formatName)) {
        *error = tr("not a settings file of labprofile (no \"format\": \"%1\")")
                     .arg(QLatin1String(formatName));
        return false;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    // JSON has a single number type, so 1 and 1.0 both pass. A string "1" fails isDouble() and is
    // reported as "?".
    if (!version.isDouble() || version.toDouble() != formatVersion) {
        *error = tr("format version %1 is not supported (this program reads version %2)")
                     .arg(version.isDouble() ? QString::number(version.toDouble())
                                             : QStringLiteral("?"))
                     .arg(formatVersion);
        return false;
    }
    if (!root.value(QLatin1String("settings")).isArray()) {
        *error = tr("no \"settings\" list");
        return false;
    }

    const QJsonArray entries = root.value(QLatin1String("settings")).toArray();
    QList<Setting> result;
    QSet<QString> names;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString where = tr("setting %1").arg(i + 1);
        // toObject() of anything else gives an empty object; the isObject() test below still
        // rejects such an entry, and so does the missing name.
        const QJsonObject entry = entries.at(i).toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        if (!entries.at(i).isObject() || !name.isString() || name.toString().isEmpty()) {
            *error = tr("%1 has no name").arg(where);
            return false;
        }
        const QString settingName = name.toString();
        const QString named = tr("setting %1 (%2)").arg(i + 1).arg(settingName);
        // Names are compared exactly, so "Delay" and "delay" are two settings.
        if (names.contains(settingName)) {
            *error = tr("%1 appears more than once").arg(named);
            return false;
        }
        names.insert(settingName);

        StoredValue::Type type = StoredValue::Null;
        const QString typeName = entry.value(QLatin1String("type")).toString();
        // Only the exact lower-case names match. A missing "type" reads as an empty string and is
        // rejected.
        if (!StoredValue::typeFromName(typeName, &type)) {
            *error = tr("%1 has no valid type (integer, real, text, blob or null)").arg(named);
            return false;
        }
        // contains() separates a missing value from an explicit null, which the null type
        // requires.
        if (!entry.contains(QLatin1String("value"))) {
            *error = tr("%1 has no value").arg(named);
            return false;
        }
        const QJsonValue value = entry.value(QLatin1String("value"));
        StoredValue stored;
        bool ok = false;
        switch (type) {
        case StoredValue::Null:
            ok = value.isNull();
            break;
        case StoredValue::Integer:
            // Qt keeps a JSON number without fraction or exponent that fits
            // 64 bits as an integer; anything else is not one.
            ok = value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
            stored = StoredValue::integer(value.toInteger());
            break;
        case StoredValue::Real:
            ok = value.isDouble();
            stored = StoredValue::real(value.toDouble());
            break;
        case StoredValue::Text:
            ok = value.isString();
            stored = StoredValue::text(value.toString());
            break;
        case StoredValue::Blob: {
            // A value that is not a string converts to an empty string, which decodes without
            // error; that is why isString() is tested as well. Characters outside Latin-1 become
            // '?', which the aborting decode rejects.
            const auto decoded = QByteArray::fromBase64Encoding(
                value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = value.isString() && decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
            stored = StoredValue::blob(decoded.decoded);
            break;
        }
        }
        if (!ok) {
            *error = tr("%1: the value is not of type %2").arg(named, typeName);
            return false;
        }
        result.append({settingName, stored});
    }
    *settings = result;
    return true;
}

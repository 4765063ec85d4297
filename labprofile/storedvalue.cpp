/*
 * Converts values between SQLite's storage classes and the application's typed settings. typeNames
 * is indexed by the Type enum, so its order must follow Null, Integer, Real, Text, Blob;
 * typeName(), typeFromName() and fromSql() all rely on that order. fits() checks a stored value
 * against a setting type, mostly through its displayText(). parse() turns the user's text into the
 * value to store. Both use the same text checks.
 */
#include "storedvalue.h"

#include <QtCore/qlocale.h>
#include <QtCore/qregularexpression.h>

#include <cmath>
#include <limits>

namespace {

const char *const typeNames[] = {"null", "integer", "real", "text", "blob"};

// The pattern allows only an optional sign and digits. toLongLong() then rejects values beyond 64
// bits: 9223372036854775808 matches the pattern but fails.
bool isIntegerText(const QString &text, qint64 *value)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// QLocale::c() always reads '.' as the decimal point, whatever the user's locale. An exponent too
// large, such as 1e999, is rejected either by `ok` or by the isfinite() test.
bool isRealText(const QString &text, double *value)
{
    // Plain decimal notation only: no hexadecimal, no inf or nan.
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(*value);
}

bool isInt32(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Matches regardless of case, so "YES" and "Off" count.
bool isBoolText(const QString &text, bool *value)
{
    const QString lower = text.toLower();
    for (const char *yes : {"true", "1", "yes", "on"}) {
        if (lower == QLatin1String(yes)) {
            *value = true;
            return true;
        }
    }
    for (const char *no : {"false", "0", "no", "off"}) {
        if (lower == QLatin1String(no)) {
            *value = false;
            return true;
        }
    }
    return false;
}

// "#rgb" or "#rrggbb", hexadecimal digits of either case, as "#rrggbb" in
// lower case: the name the application's colour type gives an opaque colour.
bool colourName(const QString &text, QString *name)
{
    static const QRegularExpression pattern(QStringLiteral("^#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    if (!pattern.match(text).hasMatch())
        return false;
    // Example: "#AbC" becomes "abc", then "aabbcc", giving "#aabbcc".
    QString digits = text.mid(1).toLower();
    if (digits.size() == 3)
        digits = QString(digits.at(0)) + digits.at(0) + digits.at(1) + digits.at(1) + digits.at(2)
            + digits.at(2);
    *name = QLatin1Char('#') + digits;
    return true;
}

} // namespace

StoredValue StoredValue::fromSql(const QVariant &value, const QString &typeName)
{
    Type type = Null;
    // A name that typeFromName() does not know leaves the type Null, so the value comes back
    // empty.
    typeFromName(typeName, &type);
    switch (type) {
    case Null:
        return StoredValue();
    case Integer:
        return integer(value.toLongLong());
    case Real:
        return real(value.toDouble());
    case Text:
        return text(value.toString());
    case Blob:
        return blob(value.toByteArray());
    }
    return StoredValue();
}

QString StoredValue::typeName() const
{
    // m_type indexes typeNames directly.
    return QLatin1String(typeNames[m_type]);
}

bool StoredValue::typeFromName(const QString &name, Type *type)
{
    for (int i = Null; i <= Blob; ++i) {
        if (name == QLatin1String(typeNames[i])) {
            *type = Type(i);
            return true;
        }
    }
    return false;
}

QString StoredValue::displayText() const
{
    switch (m_type) {
    case Null:
        // Null gives an empty string, the same text as an empty text value.
        break;
    case Integer:
        return QString::number(m_value.toLongLong());
    case Real:
        return QString::number(m_value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Text:
        return m_value.toString();
    case Blob:
        return QString::fromLatin1(m_value.toByteArray().toBase64());
    }
    return QString();
}

// A blob never fits. For an integer setting, a real never fits, even a whole one such as 30.0. For
// a real setting, integer and real classes always fit, and text fits only if it is finite decimal.
// For a bool setting, only the integers 0 and 1 or a text accepted by isBoolText() fit.
bool StoredValue::fits(SettingType type) const
{
    if (m_type == Null)
        return true; // the application reads its default
    if (m_type == Blob)
        return false;
    const QString asText = displayText();
    qint64 number = 0;
    double real = 0;
    bool flag = false;
    QString name;
    switch (type) {
    case SettingType::Text:
        return true;
    case SettingType::Integer:
        return (m_type == Integer || m_type == Text) && isIntegerText(asText, &number)
            && isInt32(number);
    case SettingType::Real:
        return m_type != Text || isRealText(asText, &real);
    case SettingType::Bool:
        if (m_type == Integer) {
            number = m_value.toLongLong();
            return number == 0 || number == 1;
        }
        return m_type == Text && isBoolText(asText, &flag);
    case SettingType::Color:
        return m_type == Text && colourName(asText, &name);
    }
    return false;
}

// Booleans are stored as the integers 0 and 1, and colours as lower-case "#rrggbb" text. With
// `known` false, an integer may use the full 64 bits. Example: "5000000000" fails only when
// `known` is true.
bool StoredValue::parse(
    SettingType type, const QString &text, bool known, StoredValue *value, QString *reason)
{
    qint64 number = 0;
    double real = 0;
    bool flag = false;
    QString name;
    switch (type) {
    case SettingType::Text:
        *value = StoredValue::text(text);
        return true;
    case SettingType::Integer:
        if (!isIntegerText(text, &number)) {
            *reason = tr("'%1' is not an integer").arg(text);
            return false;
        }
        if (known && !isInt32(number)) {
            *reason = tr("%1 is out of range (%2 to %3)")
                          .arg(text)
                          .arg(std::numeric_limits<int>::min())
                          .arg(std::numeric_limits<int>::max());
            return false;
        }
        *value = StoredValue::integer(number);
        return true;
    case SettingType::Real:
        if (!isRealText(text, &real)) {
            *reason = tr("'%1' is not a finite decimal number").arg(text);
            return false;
        }
        *value = StoredValue::real(real);
        return true;
    case SettingType::Bool:
        if (!isBoolText(text, &flag)) {
            *reason = tr("'%1' is not a boolean (true, false, yes, no, on, off, 1 or 0)").arg(text);
            return false;
        }
        *value = StoredValue::integer(flag ? 1 : 0);
        return true;
    case SettingType::Color:
        if (!colourName(text, &name)) {
            *reason = tr("'%1' is not a colour (#rrggbb or #rgb)").arg(text);
            return false;
        }
        *value = StoredValue::text(name);
        return true;
    }
    return false;
}

#ifndef STOREDVALUE_H
#define STOREDVALUE_H

#include "knownsettings.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

// A value as SQLite keeps it: the storage class that typeof() names and the
// value itself, so that what is read can be written back unchanged.
class StoredValue
{
    Q_DECLARE_TR_FUNCTIONS(StoredValue)

public:
    enum Type { Null, Integer, Real, Text, Blob };

    StoredValue() = default;
    static StoredValue integer(qint64 value) { return StoredValue(Integer, value); }
    static StoredValue real(double value) { return StoredValue(Real, value); }
    static StoredValue text(const QString &value) { return StoredValue(Text, value); }
    static StoredValue blob(const QByteArray &value) { return StoredValue(Blob, value); }
    // What Qt's SQLite driver returns for a column, with its typeof().
    static StoredValue fromSql(const QVariant &value, const QString &typeName);

    Type type() const { return m_type; }
    // The variant to bind: it makes SQLite store the same class again.
    QVariant variant() const { return m_value; }
    QString typeName() const;
    static bool typeFromName(const QString &name, Type *type);

    // One line for people and scripts: text as stored, numbers exact (reals
    // in their shortest round-trip form), blobs in base64, null as nothing.
    QString displayText() const;

    // Whether the application reads this value as a setting of `type`
    // without losing it: a stored text "30" is a fine integer, "abc" is not.
    bool fits(SettingType type) const;

    // VALUE of `set` for a setting of `type`, stored as the application stores
    // that type. `known` limits integers to the 32 bits the application reads.
    static bool parse(
        SettingType type, const QString &text, bool known, StoredValue *value, QString *reason);

    friend bool operator==(const StoredValue &a, const StoredValue &b)
    {
        return a.m_type == b.m_type && a.m_value == b.m_value;
    }
    friend bool operator!=(const StoredValue &a, const StoredValue &b) { return !(a == b); }

private:
    StoredValue(Type type, const QVariant &value) : m_type(type), m_value(value) { }

    Type m_type = Null;
    QVariant m_value;
};

// One row of the profile table.
struct Setting
{
    QString name;
    StoredValue value;
};

#endif // STOREDVALUE_H

#ifndef KNOWNSETTINGS_H
#define KNOWNSETTINGS_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

// The type a setting has for the workstation application, which decides how a
// value is checked and stored: integers and booleans as SQL integers (a
// boolean as 1 or 0, as Qt's SQLite driver binds one), reals as SQL reals,
// colours as their "#rrggbb" text, texts as text.
enum class SettingType { Text, Integer, Real, Bool, Color };

QString settingTypeName(SettingType type);
// False when name is none of "text", "integer", "real", "bool", "color".
[[nodiscard]] bool settingTypeFromName(const QString &name, SettingType *type);

// One setting this software knows: a named setting of the workstation's
// settings store, or a row that dbupdate writes as a default.
struct KnownSetting
{
    const char *name;
    SettingType type;
    // The value the software falls back to or writes, untranslated; null when
    // the application supplies its own.
    const char *defaultValue;
    // One line, translated in the context KnownSettings; %1 is replaced by
    // argument when there is one.
    const char *description;
    const char *argument;

    QString descriptionText() const;
};

// The list is the one place that says which settings exist and what type
// each has; tests hold it against the settings store and against the rows
// dbupdate writes.
class KnownSettings
{
    Q_DECLARE_TR_FUNCTIONS(KnownSettings)

public:
    // In the order in which `list --known` shows them.
    static const QList<KnownSetting> &all();
    // Null for a name that is not known.
    static const KnownSetting *find(const QString &name);
};

#endif // KNOWNSETTINGS_H

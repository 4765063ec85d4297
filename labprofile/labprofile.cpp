/*
 * Carries out one parsed command against the profile database and returns the process exit code, 0
 * or 1. run hands the command to one handler, which opens a ProfileTable with the options'
 * database and timeout, prints results to standard output and reports errors on standard error
 * through printError. set and import both end in apply, which compares each new value with the
 * stored one inside one transaction and prints a line name: old -> new per change; unset keeps its
 * own transaction.
 */
#include "labprofile.h"
#include "knownsettings.h"
#include "profiletable.h"
#include "settingsfile.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qhash.h>
#include <QtCore/qsavefile.h>

#include <cstdio>

namespace {

// A value on one line of list: tabs, line breaks and backslashes escaped, so
// that every row stays one line of tab-separated fields.
QString oneLine(const QString &text)
{
    // Each character is handled alone and a backslash is doubled, so the escapes read back
    // unambiguously: a tab becomes \t, while a backslash followed by t becomes \\t.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// A settings file to import is read whole; a bigger one is surely not one.
const qint64 maximumImportSize = 64 * 1024 * 1024;

} // namespace

LabProfile::LabProfile(const CommandLine::Options &options) : m_options(options) { }

void LabProfile::printError(const QString &message)
{
    std::fprintf(stderr, "labprofile: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

int LabProfile::fail(const QString &message)
{
    printError(message);
    return 1;
}

// A failed write or flush is reported and gives false, which handlers turn into exit code 1.
bool LabProfile::print(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(tr("cannot write to standard output"));
        return false;
    }
    return true;
}

// The callback captures this, so it must not be called after this LabProfile is gone.
std::function<void()> LabProfile::waitingNotice() const
{
    return [this] {
        printError(tr("%1 is in use by another program; waiting up to %2 s")
                       .arg(m_options.database)
                       .arg(m_options.timeout));
    };
}

// Runs only after a commit; when standard output fails it still returns 1, and the extra message
// says the data was changed regardless.
int LabProfile::reportChange(const QString &changes)
{
    if (print((changes
            + tr("A running workstation application sees the change when it starts next.\n"))
                  .toUtf8()))
        return 0;
    // The change is in the file: a failure to say so must not read as a refusal.
    printError(tr("the change was stored all the same"));
    return 1;
}

bool LabProfile::openTable(ProfileTable *table, bool write)
{
    if (table->open(write ? ProfileTable::ReadWrite : ProfileTable::ReadOnly))
        return true;
    printError(table->errorString());
    return false;
}

// None, Help and Version fall into the default branch and fail with "no command".
int LabProfile::run()
{
    switch (m_options.command) {
    case CommandLine::List:
        return m_options.known ? listKnown() : list();
    case CommandLine::Get:
        return get();
    case CommandLine::Set:
        return set();
    case CommandLine::Unset:
        return unset();
    case CommandLine::Export:
        return exportSettings();
    case CommandLine::Import:
        return importSettings();
    default:
        return fail(tr("no command"));
    }
}

// Lines are name, stored type and escaped value, separated by tabs; an empty match prints nothing
// and returns 0.
int LabProfile::list()
{
    ProfileTable table(m_options.database, m_options.timeout);
    QList<Setting> settings;
    if (!openTable(&table, false))
        return 1;
    if (!table.rows(ProfileTable::ByName, m_options.pattern, &settings))
        return fail(table.errorString());
    QByteArray out;
    for (const Setting &setting : settings) {
        out += (oneLine(setting.name) + QLatin1Char('\t') + setting.value.typeName()
            + QLatin1Char('\t') + oneLine(setting.value.displayText()) + QLatin1Char('\n'))
                   .toUtf8();
    }
    return print(out) ? 0 : 1;
}

// Every known setting is shown, stored or not; a fifth field holds the stored value when the
// database has the name, and stored names that are not known are left out.
int LabProfile::listKnown()
{
    ProfileTable table(m_options.database, m_options.timeout);
    QList<Setting> settings;
    if (!openTable(&table, false))
        return 1;
    if (!table.rows(ProfileTable::TableOrder, QString(), &settings))
        return fail(table.errorString());
    QHash<QString, StoredValue> stored;
    for (const Setting &setting : settings)
        stored.insert(setting.name, setting.value);

    QByteArray out;
    for (const KnownSetting &known : KnownSettings::all()) {
        const QString name = QString::fromUtf8(known.name);
        QString line = name + QLatin1Char('\t') + settingTypeName(known.type) + QLatin1Char('\t')
            + oneLine(QString::fromUtf8(known.defaultValue)) + QLatin1Char('\t')
            + known.descriptionText();
        const auto it = stored.constFind(name);
        if (it != stored.cend())
            line += QLatin1Char('\t') + oneLine(it->displayText());
        out += (line + QLatin1Char('\n')).toUtf8();
    }
    return print(out) ? 0 : 1;
}

// An absent name fails with exit code 1, unlike unset, which treats it as nothing to do; the value
// is printed unescaped.
int LabProfile::get()
{
    ProfileTable table(m_options.database, m_options.timeout);
    std::optional<StoredValue> value;
    if (!openTable(&table, false))
        return 1;
    if (!table.find(m_options.name, &value))
        return fail(table.errorString());
    if (!value)
        return fail(tr("%1: %2 is not set").arg(m_options.database, m_options.name));
    return print((value->displayText() + QLatin1Char('\n')).toUtf8()) ? 0 : 1;
}

// For example hospital: (not set) -> Main; a stored value of type Null shows as (null).
QString LabProfile::changeLine(const QString &name, const std::optional<StoredValue> &from,
    const std::optional<StoredValue> &to)
{
    const auto text = [](const std::optional<StoredValue> &value) {
        if (!value)
            return tr("(not set)");
        if (value->type() == StoredValue::Null)
            return tr("(null)");
        return oneLine(value->displayText());
    };
    return QStringLiteral("%1: %2 -> %3\n").arg(name, text(from), text(to));
}

// The type comes from the known setting, else from --type, else text. --type may only repeat a
// known setting's own type, so asking for real on max_qc_file fails because the table says
// integer. The value is checked before the database is opened, and a dry run opens it read-only.
int LabProfile::set()
{
    const KnownSetting *known = KnownSettings::find(m_options.name);
    SettingType type = known ? known->type : SettingType::Text;
    if (!m_options.type.isEmpty()) {
        SettingType asked = SettingType::Text;
        if (!settingTypeFromName(m_options.type, &asked))
            return fail(
                tr("unknown type '%1' (text, integer, real, bool or color)").arg(m_options.type));
        if (known && asked != known->type)
            return fail(tr("%1 is a known setting of type %2; --type %3 does not apply")
                            .arg(m_options.name, settingTypeName(known->type), m_options.type));
        type = asked;
    }
    StoredValue value;
    QString reason;
    if (!StoredValue::parse(type, m_options.value, known != nullptr, &value, &reason)) {
        return fail(
            tr("%1 (%2): %3; nothing changed").arg(m_options.name, settingTypeName(type), reason));
    }

    ProfileTable table(m_options.database, m_options.timeout);
    if (!openTable(&table, !m_options.dryRun))
        return 1;
    return apply(&table, {{m_options.name, value}});
}

// Always opens for writing; the read of the old value and the removal share one transaction, so no
// other writer can change the row between them.
int LabProfile::unset()
{
    ProfileTable table(m_options.database, m_options.timeout);
    if (!openTable(&table, true))
        return 1;
    std::optional<StoredValue> old;
    if (!table.begin(waitingNotice()))
        return fail(table.errorString());
    if (!table.find(m_options.name, &old) || (old && !table.remove(m_options.name))) {
        table.rollback();
        return fail(table.errorString());
    }
    if (!old) {
        table.rollback();
        return print(tr("%1 is not set; nothing changed\n").arg(m_options.name).toUtf8()) ? 0 : 1;
    }
    if (!table.commit())
        return fail(table.errorString());
    return reportChange(changeLine(m_options.name, old, std::nullopt));
}

// A dry run opens no transaction and only reads, printing the change lines a real run would print
// at that moment. Otherwise any failed read or write rolls the whole batch back, so an import is
// applied entirely or not at all; equal values are neither written nor reported.
int LabProfile::apply(ProfileTable *table, const QList<Setting> &settings)
{
    const bool write = !m_options.dryRun;
    if (write && !table->begin(waitingNotice()))
        return fail(table->errorString());

    // Old values are read inside the transaction: no other writer can come
    // between them and the changes.
    QString out;
    int changed = 0;
    for (const Setting &setting : settings) {
        std::optional<StoredValue> old;
        if (!table->find(setting.name, &old)) {
            if (write)
                table->rollback();
            return fail(table->errorString());
        }
        if (old && *old == setting.value)
            continue;
        out += changeLine(setting.name, old, setting.value);
        ++changed;
        if (write && !table->write(setting.name, setting.value)) {
            table->rollback();
            return fail(table->errorString());
        }
    }
    // For example, three settings of which one already matches give 2 changed, 1 unchanged.
    const int unchanged = int(settings.size()) - changed;
    // With nothing to change, the transaction is rolled back instead of committed, and the exit
    // code is 0.
    if (changed == 0) {
        if (write)
            table->rollback();
        out += settings.size() == 1
            ? tr("%1 already holds that value; nothing changed\n").arg(settings.first().name)
            : tr("Every setting already holds its value; nothing changed\n");
        return print(out.toUtf8()) ? 0 : 1;
    }
    if (write && !table->commit())
        return fail(table->errorString());

    if (settings.size() > 1)
        out += tr("%1 changed, %2 unchanged\n").arg(changed).arg(unchanged);
    if (!write)
        return print((out + tr("Dry run: nothing was written.\n")).toUtf8()) ? 0 : 1;
    return reportChange(out);
}

// canonicalFilePath is empty for a missing path, so the comparison is made only for an existing
// output; another name or a link for the database is still caught. Both checks run before the
// database is opened.
int LabProfile::exportSettings()
{
    // An export over the database it reads would destroy it.
    if (!m_options.file.isEmpty()) {
        const QFileInfo output(m_options.file);
        if (output.exists()) {
            if (output.canonicalFilePath() == QFileInfo(m_options.database).canonicalFilePath())
                return fail(tr("%1: refusing to write the export over the database itself")
                                .arg(m_options.file));
            if (!output.isFile())
                return fail(tr("%1: not a regular file").arg(m_options.file));
        }
    }

    ProfileTable table(m_options.database, m_options.timeout);
    QList<Setting> settings;
    if (!openTable(&table, false))
        return 1;
    if (!table.rows(ProfileTable::TableOrder, QString(), &settings))
        return fail(table.errorString());
    QByteArray json;
    QString error;
    if (!SettingsFile::write(settings, &json, &error))
        return fail(QStringLiteral("%1: %2").arg(m_options.database, error));

    // QSaveFile replaces the target only on commit, so a failed export leaves an existing file as
    // it was.
    if (m_options.file.isEmpty())
        return print(json) ? 0 : 1;
    QSaveFile out(m_options.file);
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit())
        return fail(tr("cannot write %1: %2").arg(m_options.file, out.errorString()));
    return 0;
}

// The whole file is checked before the database is touched: one known setting whose value does not
// fit its type rejects the import, while unknown names are taken with the type the file gives
// them.
int LabProfile::importSettings()
{
    QFile file(m_options.file);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("cannot read %1: %2").arg(m_options.file, file.errorString()));
    // Reading one byte past the limit tells a file of exactly 64 MiB, which is accepted, from a
    // larger one.
    const QByteArray json = file.read(maximumImportSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(tr("cannot read %1: %2").arg(m_options.file, file.errorString()));
    if (json.size() > maximumImportSize)
        return fail(tr("%1: too big for a settings file").arg(m_options.file));

    QList<Setting> settings;
    QString error;
    if (!SettingsFile::read(json, &settings, &error))
        return fail(tr("%1: %2; nothing changed").arg(m_options.file, error));
    for (const Setting &setting : settings) {
        const KnownSetting *known = KnownSettings::find(setting.name);
        if (known && !setting.value.fits(known->type)) {
            return fail(tr("%1: %2 is a known setting of type %3, and the %4 value '%5' "
                           "does not fit it; nothing changed")
                            .arg(m_options.file, setting.name, settingTypeName(known->type),
                                setting.value.typeName(), oneLine(setting.value.displayText())));
        }
    }
    // The table is opened before the empty check, so an empty file still fails when the database
    // cannot be opened.
    ProfileTable table(m_options.database, m_options.timeout);
    if (!openTable(&table, !m_options.dryRun))
        return 1;
    if (settings.isEmpty())
        return print(tr("%1 holds no settings; nothing changed\n").arg(m_options.file).toUtf8())
            ? 0
            : 1;
    return apply(&table, settings);
}

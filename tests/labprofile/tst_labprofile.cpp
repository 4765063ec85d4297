/*
 * Drives the labprofile command-line program as a child process and checks its exit status,
 * standard output, standard error and what it leaves on disk. Each test makes a TestWorkDir
 * folder, builds a profile.db or other fixture in it, and passes arguments through runLabProfile.
 * It then compares the printed text exactly and inspects the database with tableRows or
 * TestDatabase. FileState snapshots taken before and after a run prove that refusals, dry runs and
 * no-op changes leave the database's bytes, times and folder entries exactly as they were. Some
 * tests hold SQLite locks or leave a journal behind to check how the program waits for, or
 * recovers from, another writer.
 */
#include "labprofilerun.h"
#include "testdatabase.h"
#include "testworkdir.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <sys/stat.h>

#include <limits>

namespace {

using Rows = QList<std::pair<QString, QVariant>>;

// Expected after the change lines of every successful write in these tests: set, unset, and an
// import that changed rows. A no-op set, unset or import prints only its "nothing changed" line
// instead.
const QByteArray restartNote
    = "A running workstation application sees the change when it starts next.\n";

// Everything a read could change: the file's bytes and times, and the
// folder's entries (a journal left behind).
struct FileState
{
    // Whole file content, or empty if the file cannot be opened, so a missing file and an empty
    // file compare equal on this field alone.
    QByteArray bytes;
    // Last content modification time in nanoseconds since the epoch, taken from stat.
    qint64 modified = 0;
    // Last status change time in nanoseconds. It also moves when a write puts back identical bytes
    // or metadata changes, so a rewrite that restores the same content still shows.
    qint64 changed = 0;
    // Names in the current folder, hidden ones included, so a journal or other side file left next
    // to the database makes states differ.
    QStringList entries;

    // States are equal only when all four parts match, which is what lets one comparison stand for
    // "the run touched nothing".
    friend bool operator==(const FileState &a, const FileState &b)
    {
        return a.bytes == b.bytes && a.modified == b.modified && a.changed == b.changed
            && a.entries == b.entries;
    }
};

// Reads the file's bytes, its times and the current folder's listing at one moment; the listing
// comes from QDir::current, not from the folder of fileName.
FileState stateOf(const QString &fileName)
{
    // Fields that cannot be read stay at their defaults (empty, 0), so a missing file yields the
    // same state each time.
    FileState state;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    // POSIX stat gives nanosecond times that QFileInfo does not expose as directly;
    // zero-initialising keeps the fields defined if the call fails.
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) == 0) {
        // Seconds are scaled to nanoseconds before the fraction is added: tv_sec 2 and tv_nsec 5
        // give 2000000005, so two writes within the same second still differ.
        state.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        state.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    // Dot entries are left out, since they are always present and would say nothing about the run.
    state.entries
        = QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return state;
}

// Every row in table order: name, storage class, value.
QStringList tableRows(const QString &fileName)
{
    // Returns one "name|storage class|value" string per row, ordered by rowid so that row order
    // and row position can be compared as well as content.
    QStringList rows;
    // The TestDatabase and its connection live only for this call, so no lock is held once the
    // rows are returned.
    const TestDatabase db(fileName);
    QSqlQuery query(db.database());
    // typeof(value) gives SQLite's storage class for each row, which distinguishes an integer 2
    // from the text "2".
    if (!query.exec(
            QStringLiteral("select name, typeof(value), value from profile order by rowid")))
        return {QStringLiteral("cannot read")};
    while (query.next()) {
        // The value is kept in a local so its Qt type can pick the printed form below.
        const QVariant value = query.value(2);
        // Blobs are written as hex and reals at 17 significant digits, so any change in bits
        // shows: 0.1 becomes 0.10000000000000001, and a real that lost precision in a round trip
        // would differ. Other types, null included, use QVariant's string form.
        rows << QStringLiteral("%1|%2|%3")
                    .arg(query.value(0).toString(), query.value(1).toString(),
                        value.typeId() == QMetaType::QByteArray
                            ? QString::fromLatin1(value.toByteArray().toHex())
                            : value.typeId() == QMetaType::Double
                            ? QString::number(value.toDouble(), 'g', 17)
                            : value.toString());
    }
    // Rows appear in insertion order unless rows were deleted, which tests that check "keeps its
    // place" depend on.
    return rows;
}

// profile.db, data.db, qc.db and syslog.db of a workstation that was never
// upgraded, brought to the current versions by the real dbupdate.
void makeUpgradedWorkstation()
{
    // Each legacy SQL script is loaded into a database of the same base name, giving the four old
    // files that dbupdate expects in the current folder.
    for (const char *name : {"profile", "data", "qc", "syslog"}) {
        QString error;
        QVERIFY2(loadSql(QStringLiteral(LEGACY_FIXTURES "/%1_v0.sql").arg(QLatin1String(name)),
                     QStringLiteral("%1.db").arg(QLatin1String(name)), &error),
            qPrintable(error));
    }
    QProcess dbupdate;
    // dbupdate runs in the test's current folder and receives update.log as its only argument.
    dbupdate.start(QStringLiteral(DBUPDATE_PROGRAM), {QStringLiteral("update.log")});
    // Bounded at 60 seconds so a hung upgrade fails the test instead of stalling the run; a
    // non-zero exit code also fails it.
    QVERIFY(dbupdate.waitForFinished(60000));
    QCOMPARE(dbupdate.exitCode(), 0);
}

// Creates or truncates the file and checks that every byte was written, so fixtures are never
// silently short.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Wraps already-formatted, comma-separated setting objects in a version 1 labprofile-settings
// header; the entries are inserted verbatim, so malformed entries reach the program unchanged.
QByteArray settingsJson(const QByteArray &entries)
{
    return "{\"format\": \"labprofile-settings\", \"version\": 1, \"settings\": [" + entries + "]}";
}

// A refusal: status 1, one line on standard error, nothing on standard output.
#define VERIFY_REFUSED(run, needle)                                                 \
    do {                                                                            \
        QCOMPARE((run).exitCode, 1);                                                \
        QCOMPARE((run).out, QByteArray());                                          \
        QVERIFY2((run).err.startsWith("labprofile: ") && (run).err.count('\n') == 1 \
                && (run).err.endsWith('\n'),                                        \
            (run).err.constData());                                                 \
        QVERIFY2((run).err.contains(needle), (run).err.constData());                \
    } while (false)

} // namespace

// QtTest runs each private slot as a test in declaration order, and a slot ending in _data
// supplies the rows that QFETCH reads in the slot of the same name.
class tst_LabProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void list();
    void listPattern_data();
    void listPattern();
    void listKnown();
    void get_data();
    void get();
    void set_data();
    void set();
    void setUnchanged();
    void setRefused_data();
    void setRefused();
    void unset();
    void readsChangeNothing_data();
    void readsChangeNothing();
    void missingDatabaseNotCreated_data();
    void missingDatabaseNotCreated();
    void notASettingsDatabase_data();
    void notASettingsDatabase();
    void exportFormat();
    void exportToFile();
    void roundTrip();
    void importPrintsChanges();
    void importRefused_data();
    void importRefused();
    void importAllOrNothing();
    void interruptedChange();
    void waitsForAnotherWriter();
    void givesUpWhileAnotherWrites();
    void chineseCatalogue();
};

// Help and version are answered with status 0 on standard output and never open the database,
// which is why profile.db must not exist afterwards.
void tst_LabProfile::helpAndVersion()
{
    const TestWorkDir dir;
    // Both spellings of the help option must give the same usage text.
    for (const char *option : {"--help", "-h"}) {
        const LabProfileRun run = runLabProfile({QLatin1String(option)});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Usage: labprofile [--db FILE] COMMAND"));
        QVERIFY(run.out.contains("Exit status: 0 on success, 1 on any error"));
        QCOMPARE(run.err, QByteArray());
    }
    const LabProfileRun version = runLabProfile({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The whole version line is compared, so the PROJECT_VERSION_TEXT macro must match what the
    // program was built with.
    QCOMPARE(version.out, QByteArray("labprofile (LabCore) " PROJECT_VERSION_TEXT "\n"));
    QVERIFY(!QFile::exists(QStringLiteral("profile.db")));
}

// Each row pairs arguments with part of the single-line refusal. "--dry-run" is a valid option of
// set and import, so the row with get checks that options are tied to commands; "--known" takes no
// pattern.
void tst_LabProfile::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList() << "no command given";
    QTest::newRow("unknown command") << QStringList {"show"} << "unknown command 'show'";
    QTest::newRow("unknown option") << QStringList {"list", "--all"} << "unknown option '--all'";
    QTest::newRow("option of another command")
        << QStringList {"get", "hospital", "--dry-run"} << "option --dry-run does not apply to get";
    QTest::newRow("option twice") << QStringList {"--db", "a.db", "--db", "b.db", "list"}
                                  << "option --db given more than once";
    QTest::newRow("option without value")
        << QStringList {"list", "--db"} << "option --db needs a value";
    QTest::newRow("empty database name")
        << QStringList {"--db=", "list"} << "option --db needs a file name";
    QTest::newRow("get without name") << QStringList {"get"} << "get needs a setting name";
    QTest::newRow("set without value")
        << QStringList {"set", "hospital"} << "set needs a setting name and a value";
    QTest::newRow("empty name") << QStringList {"get", ""} << "the setting name is empty";
    QTest::newRow("extra argument")
        << QStringList {"get", "a", "b"} << "unexpected argument 'b' after get";
    QTest::newRow("pattern with --known")
        << QStringList {"list", "--known", "a*"} << "unexpected argument 'a*' after list";
    QTest::newRow("import without file") << QStringList {"import"} << "import needs the name";
    QTest::newRow("bad time-out") << QStringList {"unset", "a", "--timeout", "soon"}
                                  << "bad time-out 'soon'";
    QTest::newRow("unknown type") << QStringList {"set", "a", "1", "--type", "number"}
                                  << "unknown type 'number'";
}

// A usage error must be refused before the database is touched, so the state of an existing
// profile.db is compared before and after.
void tst_LabProfile::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TestWorkDir dir;
    // A valid database is present so that refusals can only come from argument checking, not from
    // a missing file.
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    const FileState before = stateOf(QStringLiteral("profile.db"));
    const LabProfileRun run = runLabProfile(arguments);
    VERIFY_REFUSED(run, message.toUtf8());
    QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
}

// List output is sorted by name, not by insertion order: zeta is inserted first but printed last.
// Each line is name, storage class and value separated by tabs.
void tst_LabProfile::list()
{
    const TestWorkDir dir;
    // Covers every storage class, plus text with a tab, a newline and a backslash, and empty text
    // next to null.
    createProfileDatabase(QStringLiteral("profile.db"),
        {{"zeta", "last"}, {"hospital", QStringLiteral("第一医院")}, {"lines", "a\tb\nc\\d"},
            {"count", qlonglong(-12)}, {"ratio", 0.1}, {"raw", QByteArray("\x00\xff", 2)},
            {"nothing", QVariant()}, {"empty", QString("")}});
    const LabProfileRun run = runLabProfile({QStringLiteral("list")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // Tab, newline and backslash inside a value are printed as \t, \n and \\, so each setting
    // stays on one line with exactly three fields. Empty text and null both print an empty value
    // and differ only in the type column. Blobs print as base64.
    QCOMPARE(QString::fromUtf8(run.out),
        QStringLiteral("count\tinteger\t-12\n"
                       "empty\ttext\t\n"
                       "hospital\ttext\t第一医院\n"
                       "lines\ttext\ta\\tb\\nc\\\\d\n"
                       "nothing\tnull\t\n"
                       "ratio\treal\t0.1\n"
                       "raw\tblob\tAP8=\n"
                       "zeta\ttext\tlast\n"));

    // A pattern that matches nothing is not an error: status 0 with empty output.
    const LabProfileRun none = runLabProfile({QStringLiteral("list"), QStringLiteral("x*")});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QByteArray());
}

void tst_LabProfile::listPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("subtree") << "schedule/*"
                             << QStringList {"schedule/dilution/1/10", "schedule/test/PT"};
    QTest::newRow("one character") << "color_of_?aiting" << QStringList {"color_of_waiting"};
    QTest::newRow("class") << "[cq]*" << QStringList {"color_of_waiting", "qc_method"};
    QTest::newRow("exact") << "qc_method" << QStringList {"qc_method"};
    QTest::newRow("case-sensitive") << "Schedule/*" << QStringList();
}

// Only the first tab-separated field of each output line is kept, so the expected names are in the
// sorted order list produces.
void tst_LabProfile::listPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"),
        {{"schedule/test/PT", 27}, {"qc_method", 1}, {"color_of_waiting", "#ff0000"},
            {"schedule/dilution/1/10", 12}});
    const LabProfileRun run = runLabProfile({QStringLiteral("list"), pattern});
    QCOMPARE(run.exitCode, 0);
    QStringList listed;
    // Splitting on newline leaves an empty last piece after the final line break, which the check
    // below skips.
    for (const QByteArray &line : run.out.split('\n')) {
        if (!line.isEmpty())
            listed << QString::fromUtf8(line.split('\t').first());
    }
    QCOMPARE(listed, names);
}

// Runs against a real upgraded workstation so the catalogue of known settings is checked alongside
// the values dbupdate stored.
void tst_LabProfile::listKnown()
{
    const TestWorkDir dir;
    makeUpgradedWorkstation();
    const LabProfileRun run = runLabProfile({QStringLiteral("list"), QStringLiteral("--known")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Lines are split on newline, so contains() below matches whole lines only.
    const QList<QByteArray> lines = run.out.split('\n');
    // name, type, default, description, and the stored value when there is one
    QCOMPARE(lines.first(),
        QByteArray("statim_sample_prefix\ttext\tS\tprefix of stat sample numbers\tE"));
    // A known setting with no default and no stored value prints four fields with no trailing tab.
    QVERIFY(lines.contains("hospital\ttext\t\tname of the hospital"));
    QVERIFY(lines.contains("schedule/test/PT\tinteger\t27\tscheduled time of a PT test\t27"));
    QVERIFY(lines.contains("is_touch_screen\tbool\t\twhether the workstation has a touch screen"));
    // Defaults and stored values may be non-ASCII and are printed as UTF-8.
    QVERIFY(lines.contains(QStringLiteral("patient/sampleType\ttext\t样本类型\tlabel of the "
                                          "sample type\t样本类型")
                               .toUtf8()));
}

// Unlike list, get prints the bare value with no escaping: a stored line break comes out as a real
// line break. Integers print in full, whole reals without a fraction, blobs as base64, and null as
// an empty line.
void tst_LabProfile::get_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("text") << QVariant(QStringLiteral("第一人民医院"))
                          << QByteArray("第一人民医院\n");
    QTest::newRow("text with a line break") << QVariant("a\nb") << QByteArray("a\nb\n");
    QTest::newRow("integer") << QVariant(std::numeric_limits<qlonglong>::min())
                             << QByteArray("-9223372036854775808\n");
    QTest::newRow("real") << QVariant(0.1) << QByteArray("0.1\n");
    QTest::newRow("whole real") << QVariant(30.0) << QByteArray("30\n");
    QTest::newRow("blob") << QVariant(QByteArray("\x01\x02\x03", 3)) << QByteArray("AQID\n");
    QTest::newRow("null") << QVariant() << QByteArray("\n");
}

// Uses a database under another name to check both "--db FILE" before the command and "--db=FILE"
// after it.
void tst_LabProfile::get()
{
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, printed);
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("settings.db"), {{"key", stored}});
    const LabProfileRun run = runLabProfile(
        {QStringLiteral("--db"), QStringLiteral("settings.db"), QStringLiteral("get"), "key"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, printed);

    // The name differs by one letter, so the refusal shows that lookup is exact and names the file
    // the program read.
    const LabProfileRun missing = runLabProfile(
        {QStringLiteral("get"), QStringLiteral("kex"), QStringLiteral("--db=settings.db")});
    VERIFY_REFUSED(missing, "settings.db: kex is not set");
}

// Columns: arguments after "set", the setting that should change, the exact change line, then the
// storage class and value read back. A known setting's type decides how the text is parsed. Bool
// words such as TRUE and off become integer 1 and 0. Colours are lower-cased and "#F0a" expands to
// "#ff00aa". A known real given "1" is stored as real. Unknown names are stored as text unless
// --type says otherwise.
void tst_LabProfile::set_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("storedValue");

    QTest::newRow("known text") << QStringList {"hospital", "第一人民医院"} << "hospital"
                                << "hospital: H -> 第一人民医院"
                                << "text"
                                << "第一人民医院";
    QTest::newRow("known integer") << QStringList {"max_qc_file", "-30"} << "max_qc_file"
                                   << "max_qc_file: (not set) -> -30"
                                   << "integer"
                                   << "-30";
    // qc_method starts as the text "1" in the fixture, so this row checks that a known integer
    // replaces a text row with an integer one.
    QTest::newRow("known integer over a text") << QStringList {"qc_method", "2"} << "qc_method"
                                               << "qc_method: 1 -> 2"
                                               << "integer"
                                               << "2";
    QTest::newRow("bool true") << QStringList {"is_touch_screen", "TRUE"} << "is_touch_screen"
                               << "is_touch_screen: (not set) -> 1"
                               << "integer"
                               << "1";
    QTest::newRow("bool off") << QStringList {"is_touch_screen", "off"} << "is_touch_screen"
                              << "is_touch_screen: (not set) -> 0"
                              << "integer"
                              << "0";
    QTest::newRow("colour") << QStringList {"color_of_waiting", "#12AB9f"} << "color_of_waiting"
                            << "color_of_waiting: (not set) -> #12ab9f"
                            << "text"
                            << "#12ab9f";
    QTest::newRow("short colour") << QStringList {"color_of_analysing", "#F0a"}
                                  << "color_of_analysing"
                                  << "color_of_analysing: (not set) -> #ff00aa"
                                  << "text"
                                  << "#ff00aa";
    QTest::newRow("known real") << QStringList {"analyst/FIB/odPercent", "0.25"}
                                << "analyst/FIB/odPercent"
                                << "analyst/FIB/odPercent: (not set) -> 0.25"
                                << "real"
                                << "0.25";
    QTest::newRow("known real given whole")
        << QStringList {"specialValue/DD/P", "1"} << "specialValue/DD/P"
        << "specialValue/DD/P: (not set) -> 1"
        << "real"
        << "1";
    QTest::newRow("unknown is text") << QStringList {"lis/baudRate", "9600"} << "lis/baudRate"
                                     << "lis/baudRate: (not set) -> 9600"
                                     << "text"
                                     << "9600";
    // An unknown setting typed as integer accepts the full 64-bit range, while the known integer
    // max_qc_file refuses 2147483648 in setRefused_data.
    QTest::newRow("unknown integer")
        << QStringList {"lis/baudRate", "9223372036854775807", "--type", "integer"}
        << "lis/baudRate"
        << "lis/baudRate: (not set) -> 9223372036854775807"
        << "integer"
        << "9223372036854775807";
    // Options may come before the name, in "--type=real" form, and the stored real prints without
    // an exponent: -1.5e3 shows as -1500.
    QTest::newRow("unknown real") << QStringList {"--type=real", "temperature", "-1.5e3"}
                                  << "temperature"
                                  << "temperature: (not set) -> -1500"
                                  << "real"
                                  << "-1500";
    QTest::newRow("unknown bool") << QStringList {"print/auto", "no", "--type", "bool"}
                                  << "print/auto"
                                  << "print/auto: (not set) -> 0"
                                  << "integer"
                                  << "0";
    // "--" ends option parsing, so "-x" is taken as the value rather than refused as an unknown
    // option.
    QTest::newRow("negative value after --") << QStringList {"--", "offset", "-x"} << "offset"
                                             << "offset: (not set) -> -x"
                                             << "text"
                                             << "-x";
    QTest::newRow("empty text") << QStringList {"hospital", ""} << "hospital"
                                << "hospital: H -> "
                                << "text"
                                << "";
    QTest::newRow("type named that fits")
        << QStringList {"max_qc_file", "7", "--type", "integer"} << "max_qc_file"
        << "max_qc_file: (not set) -> 7"
        << "integer"
        << "7";
}

// The fixture has a text row, a text-valued known integer and an unrelated integer, so each row of
// set_data either replaces one of them or appends a new row.
void tst_LabProfile::set()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(QString, storedType);
    QFETCH(QString, storedValue);
    const TestWorkDir dir;
    createProfileDatabase(
        QStringLiteral("profile.db"), {{"hospital", "H"}, {"qc_method", "1"}, {"zeta", 1}});
    const QStringList before = tableRows(QStringLiteral("profile.db"));

    const LabProfileRun run = runLabProfile(QStringList {QStringLiteral("set")} + arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The whole standard output is compared: exactly one change line followed by the restart note.
    QCOMPARE(
        QString::fromUtf8(run.out), change + QLatin1Char('\n') + QString::fromUtf8(restartNote));

    const TestDatabase db(QStringLiteral("profile.db"));
    // TestDatabase::row returns the stored value and its storage class for one name.
    const auto [value, type] = db.row(name);
    QCOMPARE(type, storedType);
    // Reals are compared through QString::number, which uses 6 significant digits, so 0.25 and
    // -1500 match their expected text.
    QCOMPARE(type == QLatin1String("real") ? QString::number(value.toDouble()) : value.toString(),
        storedValue);
    // The other rows stay, and a changed row keeps its place.
    QStringList after = tableRows(QStringLiteral("profile.db"));
    // A new setting shows "(not set)" in its change line and adds exactly one row; changing an
    // existing setting adds none.
    QCOMPARE(after.size(), before.size() + (change.contains(QLatin1String("(not set)")) ? 1 : 0));
    // New rows are appended, so every earlier index must still hold the same row unless it is the
    // row of the changed name.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!before.at(i).startsWith(name + QLatin1Char('|')))
            QCOMPARE(after.at(i), before.at(i));
    }
}

// "+30" parses to the integer already stored, so the program reports no change and must not write
// at all: bytes, times and folder entries stay identical.
void tst_LabProfile::setUnchanged()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"max_qc_file", 30}});
    const FileState before = stateOf(QStringLiteral("profile.db"));
    const LabProfileRun run = runLabProfile(
        {QStringLiteral("set"), QStringLiteral("max_qc_file"), QStringLiteral("+30")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("max_qc_file already holds that value; nothing changed\n"));
    QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
}

// Known settings are checked against their type before anything is written. The known integer
// range stops at 2147483647, colours with an alpha part are refused, and a decimal comma or a
// value that overflows to infinity is not a finite decimal. Naming a different --type for a known
// setting is refused, while naming its own type is allowed (see set_data).
void tst_LabProfile::setRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("integer") << QStringList {"max_qc_file", "abc"}
                             << "max_qc_file (integer): 'abc' is not an integer; nothing changed";
    QTest::newRow("integer with a fraction")
        << QStringList {"qc_method", "1.5"} << "'1.5' is not an integer";
    QTest::newRow("integer out of range")
        << QStringList {"max_qc_file", "2147483648"} << "2147483648 is out of range";
    QTest::newRow("bool") << QStringList {"is_touch_screen", "maybe"}
                          << "is_touch_screen (bool): 'maybe' is not a boolean";
    QTest::newRow("colour") << QStringList {"color_of_waiting", "not-a-colour"}
                            << "color_of_waiting (color): 'not-a-colour' is not a colour";
    QTest::newRow("colour with alpha")
        << QStringList {"color_of_waiting", "#80ff0000"} << "is not a colour";
    QTest::newRow("real") << QStringList {"specialValue/DD/P", "0,1"} << "is not a finite decimal";
    QTest::newRow("real infinity")
        << QStringList {"x", "1e999", "--type", "real"} << "is not a finite decimal";
    QTest::newRow("type of a known setting") << QStringList {"hospital", "12", "--type",
        "integer"} << "hospital is a known setting of type text; --type integer does not apply";
    QTest::newRow("unknown integer")
        << QStringList {"x", "12a", "--type", "integer"} << "'12a' is not an integer";
    QTest::newRow("unknown integer too big")
        << QStringList {"x", "9223372036854775808", "--type", "integer"} << "is not an integer";
}

// The fixture holds the settings the rows try to change, so a refusal can't be mistaken for a
// missing row.
void tst_LabProfile::setRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"),
        {{"max_qc_file", 30}, {"is_touch_screen", 1}, {"color_of_waiting", "#ff0000"}});
    const FileState before = stateOf(QStringLiteral("profile.db"));
    // Each refused set is run plainly and with --dry-run; a dry run must validate the same way and
    // also leave the file untouched.
    for (const QString &dryRun : {QString(), QStringLiteral("--dry-run")}) {
        QStringList all = QStringList {QStringLiteral("set")} + arguments;
        if (!dryRun.isEmpty())
            all << dryRun;
        const LabProfileRun run = runLabProfile(all);
        VERIFY_REFUSED(run, message.toUtf8());
        QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
    }
}

// Unsetting deletes the row rather than storing null, so only qc_method remains.
void tst_LabProfile::unset()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}, {"qc_method", 2}});
    const LabProfileRun run = runLabProfile({QStringLiteral("unset"), QStringLiteral("hospital")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "hospital: H -> (not set)\n" + restartNote);
    QCOMPARE(tableRows(QStringLiteral("profile.db")), QStringList {"qc_method|integer|2"});

    // Not there: nothing to do, and the file is not touched.
    const FileState before = stateOf(QStringLiteral("profile.db"));
    const LabProfileRun again
        = runLabProfile({QStringLiteral("unset"), QStringLiteral("hospital")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QByteArray("hospital is not set; nothing changed\n"));
    QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
}

// Every read-only command, and every dry run, must succeed while leaving profile.db exactly as it
// was. The expected text is matched as a substring of standard output. The import dry run prints
// the change lines and the counts that a real import would print.
void tst_LabProfile::readsChangeNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("list") << QStringList {"list"} << QByteArray("hospital\ttext\tH");
    QTest::newRow("list --known") << QStringList {"list", "--known"}
                                  << QByteArray("hospital\ttext\t\tname of the hospital\tH\n");
    QTest::newRow("get") << QStringList {"get", "hospital"} << QByteArray("H\n");
    QTest::newRow("export") << QStringList {"export"} << QByteArray("\"value\": \"H\"");
    QTest::newRow("set --dry-run") << QStringList {"set", "hospital", "New",
        "--dry-run"} << QByteArray("hospital: H -> New\nDry run: nothing was written.\n");
    QTest::newRow("set --dry-run of a new setting") << QStringList {"set", "max_qc_file", "5",
        "--dry-run"} << QByteArray("max_qc_file: (not set) -> 5\nDry run: nothing was written.\n");
    QTest::newRow("import --dry-run")
        << QStringList {"import", "settings.json", "--dry-run"}
        << QByteArray("hospital: H -> New\nqc_method: (not set) -> 3\n2 changed, 0 "
                      "unchanged\nDry run: nothing was written.\n");
}

// settings.json is written for every row but read only by the import rows.
void tst_LabProfile::readsChangeNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"},"
                     "{\"name\": \"qc_method\", \"type\": \"integer\", \"value\": 3}"));
    const FileState before = stateOf(QStringLiteral("profile.db"));
    const LabProfileRun run = runLabProfile(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(output), run.out.constData());
    QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
}

// Every command, reading or writing, must refuse when the default profile.db does not exist.
void tst_LabProfile::missingDatabaseNotCreated_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList {"list"};
    QTest::newRow("get") << QStringList {"get", "hospital"};
    QTest::newRow("set") << QStringList {"set", "hospital", "H"};
    QTest::newRow("unset") << QStringList {"unset", "hospital"};
    QTest::newRow("export") << QStringList {"export"};
    QTest::newRow("import") << QStringList {"import", "settings.json"};
}

// Only settings.json may be left afterwards, so neither an empty database nor a journal is created
// by the failed run.
void tst_LabProfile::missingDatabaseNotCreated()
{
    QFETCH(QStringList, arguments);
    const TestWorkDir dir;
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"}"));
    const LabProfileRun run = runLabProfile(arguments);
    VERIFY_REFUSED(run, "profile.db: no such file (a missing settings database is not created)");
    QVERIFY(!QFile::exists(QStringLiteral("profile.db")));
    QCOMPARE(QDir::current().entryList(QDir::Files), QStringList {"settings.json"});
}

void tst_LabProfile::notASettingsDatabase_data()
{
    // For rows with SQL, the schema is loaded through loadSql into profile.db and the bytes column
    // is unused.
    QTest::addColumn<QByteArray>("sql"); // through the sqlite3 shell; empty: the bytes below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << QByteArray() << QByteArray("name=value\n").repeated(100)
                               << "profile.db: not a SQLite database";
    // SQLite treats a zero-length file as an empty database, so this file is refused for lacking a
    // profile table rather than as non-SQLite.
    QTest::newRow("empty file") << QByteArray() << QByteArray()
                                << "profile.db: no profile table (not a settings database?)";
    QTest::newRow("another database")
        << QByteArray("create table curve(id integer primary key, curve blob);") << QByteArray()
        << "profile.db: no profile table (not a settings database?)";
    // A profile table exists, but its second column is named val, so the check is by column name
    // and not only by table name.
    QTest::newRow("no value column")
        << QByteArray("create table profile(name text unique, val);") << QByteArray()
        << "profile.db: the profile table has no value column";
}

// Each kind of bad file must produce the same refusal from all six commands, and none of them may
// alter the file.
void tst_LabProfile::notASettingsDatabase()
{
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const TestWorkDir dir;
    if (sql.isEmpty()) {
        writeFile(QStringLiteral("profile.db"), bytes);
    } else {
        writeFile(QStringLiteral("schema.sql"), sql);
        QString error;
        QVERIFY2(loadSql(QStringLiteral("schema.sql"), QStringLiteral("profile.db"), &error),
            qPrintable(error));
    }
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"}"));
    const FileState before = stateOf(QStringLiteral("profile.db"));
    // Writing commands are included so that a bad file is refused before any change is attempted.
    for (const QStringList &arguments : {QStringList {"list"}, QStringList {"get", "x"},
             QStringList {"set", "x", "1"}, QStringList {"unset", "x"}, QStringList {"export"},
             QStringList {"import", "settings.json"}}) {
        const LabProfileRun run = runLabProfile(arguments);
        VERIFY_REFUSED(run, message.toUtf8());
        // The joined arguments name the command in the failure message when a run changed the
        // file.
        QVERIFY2(stateOf(QStringLiteral("profile.db")) == before, qPrintable(arguments.join(' ')));
    }

    // A folder of that name.
    const TestWorkDir other;
    QVERIFY(QDir::current().mkdir(QStringLiteral("profile.db")));
    VERIFY_REFUSED(runLabProfile({QStringLiteral("list")}), "profile.db: not a regular file");
}

void tst_LabProfile::exportFormat()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"),
        {{"text", "x\"y\\z\t\n"}, {"max", std::numeric_limits<qlonglong>::max()},
            {"min", std::numeric_limits<qlonglong>::min()}, {"tenth", 0.1}, {"whole", 3.0},
            {"huge", 1e300}, {"tiny", 4.9406564584124654e-324},
            // SQLite keeps no negative zero
            {"negative zero", -0.0}, {"blob", QByteArray("\x00\x01\xff", 3)}, {"null", QVariant()},
            {QStringLiteral("医院"), QStringLiteral("第一")}, {"control", QString(QChar(1))}});
    const LabProfileRun run = runLabProfile({QStringLiteral("export")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out),
        QStringLiteral(
            "{\"format\": \"labprofile-settings\", \"version\": 1, \"settings\": [\n"
            "  {\"name\": \"text\", \"type\": \"text\", \"value\": \"x\\\"y\\\\z\\t\\n\"},\n"
            "  {\"name\": \"max\", \"type\": \"integer\", \"value\": 9223372036854775807},\n"
            "  {\"name\": \"min\", \"type\": \"integer\", \"value\": -9223372036854775808},\n"
            "  {\"name\": \"tenth\", \"type\": \"real\", \"value\": 0.1},\n"
            "  {\"name\": \"whole\", \"type\": \"real\", \"value\": 3},\n"
            "  {\"name\": \"huge\", \"type\": \"real\", \"value\": 1e+300},\n"
            "  {\"name\": \"tiny\", \"type\": \"real\", \"value\": 5e-324},\n"
            "  {\"name\": \"negative zero\", \"type\": \"real\", \"value\": 0},\n"
            "  {\"name\": \"blob\", \"type\": \"blob\", \"value\": \"AAH/\"},\n"
            "  {\"name\": \"null\", \"type\": \"null\", \"value\": null},\n"
            "  {\"name\": \"医院\", \"type\": \"text\", \"value\": \"第一\"},\n"
            "  {\"name\": \"control\", \"type\": \"text\", \"value\": \"\\u0001\"}\n"
            "]}\n"));

    // An empty table is an empty list.
    const TestWorkDir empty;
    // Called with no rows to get a profile table that is empty.
    createProfileDatabase(QStringLiteral("profile.db"));
    QCOMPARE(
        runLabProfile({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("e.json")})
            .exitCode,
        0);
    QFile exported(QStringLiteral("e.json"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    // An empty table keeps the header and an empty list on a single line, still ending in a
    // newline.
    QCOMPARE(exported.readAll(),
        QByteArray("{\"format\": \"labprofile-settings\", \"version\": 1, \"settings\": []}\n"));
    // Importing a file with no settings succeeds with status 0 and says nothing changed.
    const LabProfileRun imported
        = runLabProfile({QStringLiteral("import"), QStringLiteral("e.json")});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out, QByteArray("e.json holds no settings; nothing changed\n"));
}

// "-o FILE" writes the same bytes that export prints to standard output and prints nothing itself.
void tst_LabProfile::exportToFile()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}, {"qc_method", 2}});
    const LabProfileRun toStdout = runLabProfile({QStringLiteral("export")});
    const LabProfileRun toFile
        = runLabProfile({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("s.json")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, QByteArray());
    QFile file(QStringLiteral("s.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), toStdout.out);

    // Never over the database it reads, under whatever name.
    const FileState before = stateOf(QStringLiteral("profile.db"));
    // "./profile.db" names the database through a different path text, so the refusal must compare
    // the files themselves and not the strings; the database must be unchanged afterwards.
    VERIFY_REFUSED(runLabProfile({QStringLiteral("export"), QStringLiteral("-o"),
                       QStringLiteral("./profile.db")}),
        "refusing to write the export over the database itself");
    QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
    // An existing folder as output is refused like a folder given as the database.
    VERIFY_REFUSED(
        runLabProfile({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral(".")}),
        ".: not a regular file");
}

// Exports a real upgraded profile with added edge values, imports it into an empty database, and
// requires the two tables to match row for row.
void tst_LabProfile::roundTrip()
{
    const TestWorkDir dir;
    makeUpgradedWorkstation();
    {
        const TestDatabase db(QStringLiteral("profile.db"));
        // Rows that push each storage class to its limits: a blob with a zero byte, null, both
        // 64-bit integer limits, a real with no short decimal form, a whole real that must stay
        // real, and text with escapes.
        const QList<std::pair<QString, QVariant>> extra = {{"blob", QByteArray("\x00\x01", 2)},
            {"null", QVariant()}, {"max", std::numeric_limits<qlonglong>::max()},
            {"min", std::numeric_limits<qlonglong>::min()}, {"third", 1.0 / 3}, {"whole real", 2.0},
            {"lines", "a\n\"b\"\t\\"}};
        // Bound parameters store each value in its own storage class, so the 2.0 stays real and
        // the blob stays a blob.
        for (const auto &[name, value] : extra)
            QVERIFY(db.exec(QStringLiteral("insert into profile values(?, ?)"), {name, value}));
    }
    const QStringList original = tableRows(QStringLiteral("profile.db"));
    // More than 50 rows confirms the upgrade produced a full profile, so the round trip covers the
    // real catalogue.
    QVERIFY2(original.size() > 50, qPrintable(QString::number(original.size())));

    const LabProfileRun exported = runLabProfile(
        {QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("settings.json")});
    QCOMPARE(exported.exitCode, 0);
    // Called with no rows, so every imported setting counts as changed.
    createProfileDatabase(QStringLiteral("copy.db"));
    const LabProfileRun imported = runLabProfile({QStringLiteral("--db"), QStringLiteral("copy.db"),
        QStringLiteral("import"), QStringLiteral("settings.json")});
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(imported.exitCode, 0);
    // Every exported row must count as changed in the empty copy.
    QVERIFY(imported.out.endsWith(
        QByteArray::number(original.size()) + " changed, 0 unchanged\n" + restartNote));
    // tableRows compares order, storage class and 17-digit reals, so 1/3 must survive export and
    // import bit for bit.
    QCOMPARE(tableRows(QStringLiteral("copy.db")), original);

    // Importing the same file again changes nothing.
    const FileState before = stateOf(QStringLiteral("copy.db"));
    const LabProfileRun again = runLabProfile({QStringLiteral("--db"), QStringLiteral("copy.db"),
        QStringLiteral("import"), QStringLiteral("settings.json")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QByteArray("Every setting already holds its value; nothing changed\n"));
    QVERIFY(stateOf(QStringLiteral("copy.db")) == before);
}

// qc_method has the same integer value and is not printed but counted as unchanged. max_qc_file is
// a known integer given as the text "30", which fits it and is stored as text. Null prints as
// "(null)". New rows follow the file's order after the existing ones, and "keep", absent from the
// file, stays.
void tst_LabProfile::importPrintsChanges()
{
    const TestWorkDir dir;
    createProfileDatabase(
        QStringLiteral("profile.db"), {{"hospital", "H"}, {"qc_method", 2}, {"keep", "me"}});
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"},"
                     "{\"name\": \"qc_method\", \"type\": \"integer\", \"value\": 2},"
                     "{\"name\": \"qc_method_text\", \"type\": \"text\", \"value\": \"2\"},"
                     "{\"name\": \"max_qc_file\", \"type\": \"text\", \"value\": \"30\"},"
                     "{\"name\": \"odd\", \"type\": \"null\", \"value\": null}"));
    const LabProfileRun run
        = runLabProfile({QStringLiteral("import"), QStringLiteral("settings.json")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
        "hospital: H -> New\nqc_method_text: (not set) -> 2\nmax_qc_file: (not set) -> 30\n"
        "odd: (not set) -> (null)\n4 changed, 1 unchanged\n"
            + restartNote);
    QCOMPARE(tableRows(QStringLiteral("profile.db")),
        QStringList({"hospital|text|New", "qc_method|integer|2", "keep|text|me",
            "qc_method_text|text|2", "max_qc_file|text|30", "odd|null|"}));
}

// Each row is a settings.json that must be refused as a whole. Settings are numbered from 1 in
// messages. Each value's JSON kind must match its declared type exactly, and a known setting's
// value must also fit the known type.
void tst_LabProfile::importRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const QByteArray good = "{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"}";
    QTest::newRow("not JSON") << QByteArray("name=value") << "settings.json: not valid JSON";
    // chopped(2) removes the closing "]}", leaving JSON that ends early.
    QTest::newRow("cut short") << settingsJson(good).chopped(2) << "not valid JSON";
    QTest::newRow("empty file") << QByteArray() << "not valid JSON";
    QTest::newRow("another format")
        << QByteArray("{\"format\": \"x\", \"version\": 1}") << "not a settings file of labprofile";
    QTest::newRow("a list") << QByteArray("[1, 2]") << "not a settings file of labprofile";
    QTest::newRow("newer version")
        << QByteArray("{\"format\": \"labprofile-settings\", \"version\": 2, \"settings\": []}")
        << "format version 2 is not supported";
    QTest::newRow("no settings") << QByteArray(
        "{\"format\": \"labprofile-settings\", \"version\": 1}")
                                 << "no \"settings\" list";
    QTest::newRow("no name") << settingsJson(good + ",{\"type\": \"text\", \"value\": \"x\"}")
                             << "setting 2 has no name";
    QTest::newRow("twice") << settingsJson(good + "," + good)
                           << "setting 2 (hospital) appears more than once";
    QTest::newRow("unknown type") << settingsJson(
        "{\"name\": \"a\", \"type\": \"date\", \"value\": \"x\"}")
                                  << "setting 1 (a) has no valid type";
    QTest::newRow("no value") << settingsJson(good + ",{\"name\": \"a\", \"type\": \"null\"}")
                              << "setting 2 (a) has no value";
    QTest::newRow("integer with a fraction")
        << settingsJson(good + ",{\"name\": \"a\", \"type\": \"integer\", \"value\": 1.5}")
        << "setting 2 (a): the value is not of type integer";
    // One more than the largest 64-bit integer, so it can't be stored as an integer.
    QTest::newRow("integer too big")
        << settingsJson("{\"name\": \"a\", \"type\": \"integer\", \"value\": 9223372036854775808}")
        << "the value is not of type integer";
    QTest::newRow("integer as text")
        << settingsJson("{\"name\": \"a\", \"type\": \"integer\", \"value\": \"1\"}")
        << "the value is not of type integer";
    QTest::newRow("real as text") << settingsJson(
        "{\"name\": \"a\", \"type\": \"real\", \"value\": \"0.5\"}")
                                  << "the value is not of type real";
    QTest::newRow("text as number")
        << settingsJson("{\"name\": \"a\", \"type\": \"text\", \"value\": 5}")
        << "the value is not of type text";
    QTest::newRow("bad base64") << settingsJson(
        "{\"name\": \"a\", \"type\": \"blob\", \"value\": \"#!\"}")
                                << "the value is not of type blob";
    QTest::newRow("null with a value")
        << settingsJson("{\"name\": \"a\", \"type\": \"null\", \"value\": 0}")
        << "the value is not of type null";
    QTest::newRow("known integer")
        << settingsJson(good
               + ",{\"name\": \"max_qc_file\", \"type\": \"text\", \"value\": "
                 "\"abc\"}")
        << "max_qc_file is a known setting of type integer, and the text value 'abc' does not "
           "fit it";
    // A known bool accepts only values that fit a bool, and integer 2 does not.
    QTest::newRow("known bool") << settingsJson(
        "{\"name\": \"is_touch_screen\", \"type\": \"integer\", \"value\": 2}")
                                << "is_touch_screen is a known setting of type bool";
    QTest::newRow("known colour") << settingsJson(
        "{\"name\": \"color_of_waiting\", \"type\": \"text\", \"value\": "
        "\"red\"}") << "color_of_waiting is a known setting of type color";
    QTest::newRow("known text as blob")
        << settingsJson("{\"name\": \"hospital\", \"type\": \"blob\", \"value\": \"AAE=\"}")
        << "hospital is a known setting of type text";
}

// Each refusal is checked with and without --dry-run. The message must say nothing changed, and
// the database must stay byte- and time-identical.
void tst_LabProfile::importRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    writeFile(QStringLiteral("settings.json"), json);
    const FileState before = stateOf(QStringLiteral("profile.db"));
    for (const QString &dryRun : {QString(), QStringLiteral("--dry-run")}) {
        QStringList arguments = {QStringLiteral("import"), QStringLiteral("settings.json")};
        if (!dryRun.isEmpty())
            arguments << dryRun;
        const LabProfileRun run = runLabProfile(arguments);
        VERIFY_REFUSED(run, message.toUtf8());
        QVERIFY2(run.err.contains("nothing changed"), run.err.constData());
        QVERIFY(stateOf(QStringLiteral("profile.db")) == before);
    }
    // A file that does not exist is refused before the database is read.
    VERIFY_REFUSED(runLabProfile({QStringLiteral("import"), QStringLiteral("missing.json")}),
        "cannot read missing.json");
}

// The third row is refused by the database itself after the first two have been applied in the
// same transaction. The whole import must then roll back, leaving the original row and no journal.
void tst_LabProfile::importAllOrNothing()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    {
        // The database itself refuses the last row, after the others are written.
        const TestDatabase db(QStringLiteral("profile.db"));
        // The trigger fires only for the insert of zz/refused and aborts it with its own message,
        // which the program must pass on in its refusal.
        QVERIFY(db.exec(QStringLiteral(
            "create trigger refuse before insert on profile when new.name = 'zz/refused' "
            "begin select raise(abort, 'refused by a trigger'); end")));
    }
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"},"
                     "{\"name\": \"qc_method\", \"type\": \"integer\", \"value\": 3},"
                     "{\"name\": \"zz/refused\", \"type\": \"text\", \"value\": \"x\"}"));
    const LabProfileRun run
        = runLabProfile({QStringLiteral("import"), QStringLiteral("settings.json")});
    VERIFY_REFUSED(run, "cannot write zz/refused");
    QVERIFY(run.err.contains("refused by a trigger"));
    QCOMPARE(tableRows(QStringLiteral("profile.db")), QStringList {"hospital|text|H"});
    // A leftover journal would mean the rollback was not finished.
    QVERIFY(!QFile::exists(QStringLiteral("profile.db-journal")));
}

// A program that stopped in the middle of a change left its journal: reads
// say so and change nothing, the next change rolls the old one back first.
void tst_LabProfile::interruptedChange()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    {
        // Copies of the files taken while a change has already written to the
        // database itself are what a stop at that instant leaves.
        const TestDatabase writer(QStringLiteral("profile.db"));
        // A one-page cache forces SQLite to spill changed pages into the database file before
        // commit, so the 500 inserts of 100 characters each write to profile.db and fill the
        // journal while the transaction is open.
        QVERIFY(writer.exec(QStringLiteral("pragma cache_size = 1")));
        QVERIFY(writer.exec(QStringLiteral("begin exclusive")));
        for (int i = 0; i < 500; ++i) {
            QVERIFY(writer.exec(QStringLiteral("insert into profile values(?, ?)"),
                {QStringLiteral("k%1").arg(i), QString(100, QLatin1Char('x'))}));
        }
        // The copies keep the journal's name pattern, so SQLite pairs stopped.db-journal with
        // stopped.db as an unfinished transaction.
        QVERIFY(QFile::copy(QStringLiteral("profile.db"), QStringLiteral("stopped.db")));
        QVERIFY(QFile::copy(
            QStringLiteral("profile.db-journal"), QStringLiteral("stopped.db-journal")));
        // Only the original profile.db is rolled back; the stopped copies keep the half-written
        // state.
        QVERIFY(writer.exec(QStringLiteral("rollback")));
    }
    const QStringList db = {QStringLiteral("--db"), QStringLiteral("stopped.db")};
    const FileState before = stateOf(QStringLiteral("stopped.db"));
    // Read commands must refuse an unfinished change and must not roll it back themselves, so the
    // file state stays identical.
    for (const QStringList &arguments :
        {QStringList {"list"}, QStringList {"get", "hospital"}, QStringList {"export"}}) {
        VERIFY_REFUSED(runLabProfile(db + arguments),
            "a change that was interrupted must be rolled back first");
        QVERIFY(stateOf(QStringLiteral("stopped.db")) == before);
    }

    // A write command first rolls back the unfinished change: none of the 500 inserted k rows
    // remain, only the original row and the new setting, and the journal is gone.
    const LabProfileRun set = runLabProfile(db + QStringList {"set", "qc_method", "2"});
    QCOMPARE(set.err, QByteArray());
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(tableRows(QStringLiteral("stopped.db")),
        QStringList({"hospital|text|H", "qc_method|integer|2"}));
    QVERIFY(!QFile::exists(QStringLiteral("stopped.db-journal")));
}

// Another connection holds a write lock with an uncommitted insert; reads go on meanwhile, and a
// writer waits for the lock up to its --timeout.
void tst_LabProfile::waitsForAnotherWriter()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    const TestDatabase holder(QStringLiteral("profile.db"));
    // "begin immediate" takes the write lock at once, so labprofile can't start its own change
    // until this commit.
    QVERIFY(holder.exec(QStringLiteral("begin immediate")));
    QVERIFY(holder.exec(QStringLiteral("insert into profile values('held', 1)")));

    // Reading goes on while another program writes.
    QCOMPARE(
        runLabProfile({QStringLiteral("get"), QStringLiteral("hospital")}).out, QByteArray("H\n"));

    // Started directly with QProcess rather than runLabProfile so the test can read standard error
    // while the program is still running.
    QProcess process;
    process.setProcessEnvironment(labprofileEnvironment());
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(LABPROFILE_PROGRAM),
        {QStringLiteral("set"), QStringLiteral("hospital"), QStringLiteral("New"),
            QStringLiteral("--timeout"), QStringLiteral("600")});
    // The program says that it waits before it does; release the lock only then.
    QByteArray err;
    // Reads standard error until one full line has arrived; each wait is bounded at 60 seconds.
    while (!err.contains('\n')) {
        QVERIFY2(process.waitForReadyRead(60000), err.constData());
        err += process.readAllStandardError();
    }
    // The waiting notice must be the whole first line, with the time-out given in seconds.
    QCOMPARE(err,
        QByteArray("labprofile: profile.db is in use by another program; waiting up "
                   "to 600 s\n"));
    // The lock is released only after the notice, so the run must really have waited rather than
    // having started before the lock was taken.
    QVERIFY(holder.exec(QStringLiteral("commit")));

    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // The set runs after the commit, so both the changed hospital row and the row committed by the
    // holder are present.
    QCOMPARE(process.readAllStandardOutput(), "hospital: H -> New\n" + restartNote);
    QCOMPARE(tableRows(QStringLiteral("profile.db")),
        QStringList({"hospital|text|New", "held|integer|1"}));
}

// With --timeout 0 each writing command gives up at once while the lock is held, prints the
// waiting line and then the failure line, and exits 1.
void tst_LabProfile::givesUpWhileAnotherWrites()
{
    const TestWorkDir dir;
    createProfileDatabase(QStringLiteral("profile.db"), {{"hospital", "H"}});
    writeFile(QStringLiteral("settings.json"),
        settingsJson("{\"name\": \"hospital\", \"type\": \"text\", \"value\": \"New\"}"));
    const TestDatabase holder(QStringLiteral("profile.db"));
    QVERIFY(holder.exec(QStringLiteral("begin immediate")));
    // set, unset and import must give up in the same way; each is run with the time-out appended
    // after its own arguments.
    for (const QStringList &arguments : {QStringList {"set", "hospital", "New"},
             QStringList {"unset", "hospital"}, QStringList {"import", "settings.json"}}) {
        const LabProfileRun run = runLabProfile(arguments + QStringList {"--timeout", "0"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        // These are two lines of standard error, so VERIFY_REFUSED, which requires exactly one, is
        // not used.
        QVERIFY2(run.err.contains("labprofile: profile.db is in use by another program; waiting "
                                  "up to 0 s\nlabprofile: profile.db: cannot start the change: "
                                  "another program holds the database; gave up after waiting "
                                  "0 s\n"),
            run.err.constData());
    }
    // Releasing the lock without committing shows that none of the three runs wrote anything.
    QVERIFY(holder.exec(QStringLiteral("rollback")));
    QCOMPARE(tableRows(QStringLiteral("profile.db")), QStringList {"hospital|text|H"});
}

// The missing-database refusal, run once as usual and once with the zh_CN.UTF-8 argument, must
// come back as a single translated line. The "labprofile: " prefix and the file name stay as they
// are.
void tst_LabProfile::chineseCatalogue()
{
    const TestWorkDir dir;
    const LabProfileRun english = runLabProfile({QStringLiteral("list")});
    VERIFY_REFUSED(english, "no such file");
    const LabProfileRun chinese
        = runLabProfile({QStringLiteral("list")}, QStringLiteral("zh_CN.UTF-8"));
    QCOMPARE(chinese.exitCode, 1);
    QCOMPARE(QString::fromUtf8(chinese.err),
        QStringLiteral("labprofile: profile.db: 没有这个文件（不会新建缺少的设置数据库）\n"));
}

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_LabProfile)
#include "tst_labprofile.moc"

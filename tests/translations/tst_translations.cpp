/*
 * Checks each catalogue listed in catalogues against the sources and the built files.
 * readCatalogue flattens a .ts XML file into a map from "context: source" keys to a translation
 * and its type. The data-driven tests compare that map with a fresh lupdate run, require a
 * finished translation for every entry, and look each entry up in the compiled .qm through
 * QTranslator. Two Core tests pin which contexts and texts Core uses, and check that installing
 * its catalogue turns its Chinese source texts into English at run time.
 */
#include "analysisresult.h"
#include "catalogues.h"
#include "propertyitemmodel.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qfile.h>
#include <QtCore/qmap.h>
#include <QtCore/qprocess.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qtranslator.h>
#include <QtCore/qxmlstream.h>
#include <QtTest/qtest.h>

#include <limits>

namespace {

// One entry of a catalogue, keyed by context and source text.
struct Message
{
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};
using Messages = QMap<QString, Message>;

// Later tests split a key at its first ": ", so the context part must not contain that separator.
QString keyOf(const QString &context, const QString &source)
{
    return context + QLatin1String(": ") + source;
}

Messages readCatalogue(const QString &fileName, QString *error)
{
    Messages messages;
    QFile file(fileName);
    // error must not be null; on failure an empty map comes back along with the reason.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileName + QLatin1String(": ") + file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // A context's name stays in force for every message that follows it, until the next
            // name element.
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // Each message resets the source and the message, so fields of the previous
                // message cannot carry over into one that lacks them.
                source.clear();
                message = Message();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                message.type = xml.attributes().value(QLatin1String("type")).toString();
                // IncludeChildElements keeps the text of child elements such as numerus forms
                // instead of stopping with an error.
                message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Keyed on the end tag, by the context read last; QMap::insert lets a duplicate key
            // keep the later message.
            messages.insert(keyOf(context, source), message);
        }
    }
    // After a parse error the entries read so far are still returned; callers treat a non-empty
    // error as failure.
    if (xml.hasError())
        *error = fileName + QLatin1String(": ") + xml.errorString();
    return messages;
}

QString listed(const QStringList &keys)
{
    // Puts each key on its own indented line under the failure message's heading.
    return QLatin1String("\n    ") + keys.join(QLatin1String("\n    "));
}

QByteArray digestOf(const QString &fileName)
{
    QFile file(fileName);
    // An unreadable file gives an empty digest, which shippedCoversSources rejects.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs a tool; on failure says which and what it printed.
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    // Merging the channels lets readAll gather both output streams for the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to 100 s; a timeout, a crash or a nonzero exit code all count as failure.
    if (!process.waitForFinished(100000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1String(": ")
            + process.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

const Catalogue *catalogueOf(const QString &target)
{
    for (const Catalogue &catalogue : catalogues) {
        if (QLatin1String(catalogue.target) == target)
            return &catalogue;
    }
    return nullptr;
}

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void shippedCoversSources_data();
    void shippedCoversSources();
    void everyTextTranslated_data();
    void everyTextTranslated();
    void compiledCatalogue_data();
    void compiledCatalogue();
    void coreTextsInTheirContexts_data();
    void coreTextsInTheirContexts();
    void shippedEnglishReachesUsers();

private:
    void addCatalogueRows();
};

// One data row per catalogue, named after its target, so a failure names the catalogue.
void tst_Translations::addCatalogueRows()
{
    QTest::addColumn<QString>("target");
    for (const Catalogue &catalogue : catalogues)
        QTest::newRow(catalogue.target) << QString::fromUtf8(catalogue.target);
}

void tst_Translations::shippedCoversSources_data()
{
    addCatalogueRows();
}

// lupdate, run on the sources as the build compiles them, must find exactly
// the texts of the shipped catalogue: none missing (a text that would reach
// users untranslated), none left over (a text no source uses any more).
void tst_Translations::shippedCoversSources()
{
    QFETCH(QString, target);
    const Catalogue *catalogue = catalogueOf(target);
    QVERIFY(catalogue);
    // This digest is compared at the end to show that lupdate left the shipped file untouched.
    const QString shippedFile = QString::fromUtf8(catalogue->tsFile);
    const QByteArray shippedDigest = digestOf(shippedFile);
    QVERIFY2(!shippedDigest.isEmpty(), qPrintable(shippedFile));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("project.json"));
    const QString fresh = dir.filePath(QStringLiteral("fresh_en.ts"));
    QString error;
    // The CMake script writes project.json from the catalogue's project file, and lupdate's
    // -project option then reads it.
    QVERIFY2(run(QStringLiteral(LABCORE_CMAKE_COMMAND),
                 {QLatin1String("-DIN_FILE=") + QString::fromUtf8(catalogue->project),
                     QLatin1String("-DOUT_FILE=") + project, QStringLiteral("-P"),
                     QStringLiteral(LABCORE_LUPDATE_PROJECT_SCRIPT)},
                 &error),
        qPrintable(error));
    // -ts overrides the catalogue named in the project: the shipped file is
    // only read, by this test.
    QVERIFY2(run(QStringLiteral(LABCORE_LUPDATE),
                 {QStringLiteral("-project"), project, QStringLiteral("-ts"), fresh,
                     QStringLiteral("-locations"), QStringLiteral("none"),
                     QStringLiteral("-source-language"), QStringLiteral("zh_CN")},
                 &error),
        qPrintable(error));

    const Messages found = readCatalogue(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Messages shipped = readCatalogue(shippedFile, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty result would make both comparisons below pass without checking anything, so it is
    // refused first.
    QVERIFY2(!found.isEmpty(), "lupdate found no text at all in the sources");

    QStringList missing;
    // Compared both ways: a key found but not shipped is missing, and a key shipped but not found
    // is stale.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!shipped.contains(it.key()))
            missing << it.key();
    }
    QStringList stale;
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        if (!found.contains(it.key()))
            stale << it.key();
    }
    const QString update = QStringLiteral(
        "\nRun `cmake --build <build> --target update_translations`, translate the new entries "
        "and commit the .ts.");
    QVERIFY2(missing.isEmpty(),
        qPrintable(shippedFile + QLatin1String(" lacks texts of the sources:") + listed(missing)
            + update));
    QVERIFY2(stale.isEmpty(),
        qPrintable(
            shippedFile + QLatin1String(" holds texts no source uses:") + listed(stale) + update));
    QCOMPARE(digestOf(shippedFile), shippedDigest);
}

void tst_Translations::everyTextTranslated_data()
{
    addCatalogueRows();
}

void tst_Translations::everyTextTranslated()
{
    QFETCH(QString, target);
    const QString shippedFile = QString::fromUtf8(catalogueOf(target)->tsFile);
    QString error;
    const Messages shipped = readCatalogue(shippedFile, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList untranslated;
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        // An entry counts as unfinished when its translation is empty or when it carries any type
        // at all, vanished and obsolete included.
        if (it->translation.isEmpty() || !it->type.isEmpty())
            untranslated << it.key();
    }
    QVERIFY2(untranslated.isEmpty(),
        qPrintable(shippedFile + QLatin1String(" has no finished translation of:")
            + listed(untranslated)));
}

void tst_Translations::compiledCatalogue_data()
{
    addCatalogueRows();
}

// What lrelease built gives every translation of the shipped catalogue.
void tst_Translations::compiledCatalogue()
{
    QFETCH(QString, target);
    const Catalogue *catalogue = catalogueOf(target);
    QString error;
    const Messages shipped = readCatalogue(QString::fromUtf8(catalogue->tsFile), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QTranslator translator;
    QVERIFY2(translator.load(QString::fromUtf8(catalogue->qmFile)), catalogue->qmFile);
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        // Splits the key at its first ": " back into context and source; mid skips the two
        // separator characters.
        const qsizetype colon = it.key().indexOf(QLatin1String(": "));
        const QByteArray context = it.key().left(colon).toUtf8();
        const QByteArray source = it.key().mid(colon + 2).toUtf8();
        // A text absent from the .qm comes back empty, so it differs from any non-empty shipped
        // translation.
        QCOMPARE(translator.translate(context.constData(), source.constData()), it->translation);
    }
}

void tst_Translations::coreTextsInTheirContexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("texts");

    // The listed texts must match the context's entries exactly, once both lists are sorted.
    QTest::newRow("Profile") << "Profile"
                             << QStringList {"无法加载配置文件 %1\n%2", "错误的配置文件 %1",
                                    "无法打开数据库文件 %1", "错误的数据库文件 %1", "M", "!", "<",
                                    ">", "↓", "↑", "不凝", "---.-"};
    QTest::newRow("QObject") << "QObject"
                             << QStringList {"无效的值", "未知错误", "结果为空", "无标准曲线",
                                    "标准曲线无效", "标准曲线设置错误", "无效的计算方法",
                                    "计算所需的参数不存在"};
    QTest::newRow("PropertyItemModel") << "PropertyItemModel" << QStringList {"名称", "值"};
    // The serial device's own error texts; which ones depends on the
    // platform layer, so only their context is pinned.
    QTest::newRow("Serial") << "Serial" << QStringList();
}

// Core's texts are translated in the contexts its callers and translators
// know, and in no other; the marker defaults are among them although they
// are translated through a variable.
void tst_Translations::coreTextsInTheirContexts()
{
    QFETCH(QString, context);
    QFETCH(QStringList, texts);

    QString error;
    const Messages shipped = readCatalogue(QString::fromUtf8(catalogueOf("Core")->tsFile), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList inContext;
    QSet<QString> contexts;
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        // Every entry's context is collected, so the set check below also fails on an unexpected
        // extra context.
        const QString name = it.key().left(it.key().indexOf(QLatin1String(": ")));
        contexts.insert(name);
        if (name == context)
            inContext << it.key().mid(name.size() + 2);
    }
    // Checked in every data row, so a context added anywhere in Core fails each row.
    QCOMPARE(contexts, QSet<QString>({"Profile", "QObject", "PropertyItemModel", "Serial"}));
    QVERIFY(!inContext.isEmpty());
    // An empty list, as for Serial, checks only that the context has entries.
    if (!texts.isEmpty()) {
        // Both sides are sorted, because the map's key order need not match the listed order.
        std::sort(texts.begin(), texts.end());
        std::sort(inContext.begin(), inContext.end());
        QCOMPARE(inContext, texts);
    }
}

// An application that installs the shipped catalogue shows Core's texts in
// English.
void tst_Translations::shippedEnglishReachesUsers()
{
    QTranslator translator;
    QVERIFY(translator.load(QString::fromUtf8(catalogueOf("Core")->qmFile)));
    // Once installed, tr() lookups in the code under test go through this catalogue.
    QVERIFY(QCoreApplication::installTranslator(&translator));

    // Expects a NaN result and a default result to give the invalid-value and empty-result texts
    // in English.
    QCOMPARE(AnalysisResult(std::numeric_limits<double>::quiet_NaN()).errorText(),
        QStringLiteral("Invalid value"));
    QCOMPARE(AnalysisResult().errorText(), QStringLiteral("Empty result"));
    PropertyItemModel model;
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));

    // After removal the same call falls back to the Chinese source text, which shows the English
    // came from this catalogue.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(AnalysisResult().errorText(), QStringLiteral("结果为空"));
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"

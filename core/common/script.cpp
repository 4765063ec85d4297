#include "script.h"

#include "interaction.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qfile.h>
#include <QtCore/qtextstream.h>
#include <QtQml/qjsengine.h>
#include <QtQml/qjsvalueiterator.h>

namespace {

// Converts a script value to a variant with plain data only: nothing in the
// result refers to the engine, which is gone when the caller sees it.
class ScriptValueConverter
{
public:
    QVariant convert(const QJSValue &value)
    {
        if (value.isNumber())
            return value.toNumber(); // the engine's own conversion gives int for 3
        if (value.isBool())
            return value.toBool();
        if (value.isString())
            return value.toString();
        if (value.isNull())
            return QVariant::fromValue(nullptr);
        if (value.isDate())
            return value.toDateTime();
        if (value.isRegExp())
            return value.toVariant();
        if (value.isError())
            return errorMap(value);
        if (value.isObject() && !value.isCallable())
            return convertObject(value);
        // undefined, functions and symbols (which the engine's conversion
        // cannot even take) have no data to hand out.
        return QVariant();
    }

private:
    // An error's properties are not its own; keep what tells it apart.
    static QVariantMap errorMap(const QJSValue &error)
    {
        return {{QStringLiteral("name"), error.property(QStringLiteral("name")).toString()},
            {QStringLiteral("message"), error.property(QStringLiteral("message")).toString()}};
    }

    QVariant convertObject(const QJSValue &object)
    {
        // A reference back to an object under conversion would never end,
        // and neither would an absurdly deep structure.
        if (m_open.size() >= maxDepth)
            return QVariant();
        for (const QJSValue &open : std::as_const(m_open)) {
            if (open.strictlyEquals(object))
                return QVariant();
        }

        m_open.append(object);
        QVariant result;
        if (object.isArray()) {
            const int length = object.property(QStringLiteral("length")).toInt();
            QVariantList list;
            list.reserve(length);
            for (int i = 0; i < length; ++i)
                list.append(convert(object.property(quint32(i))));
            result = list;
        } else {
            QVariantMap map;
            QJSValueIterator it(object);
            while (it.hasNext()) {
                it.next();
                map.insert(it.name(), convert(it.value()));
            }
            result = map;
        }
        m_open.removeLast();
        return result;
    }

    static constexpr int maxDepth = 64;
    QList<QJSValue> m_open;
};

QVariant toVariant(const QJSValue &value)
{
    return ScriptValueConverter().convert(value);
}

// A file that cannot be read gives an empty program.
QString readScriptFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

} // namespace

QVariant eval(const QString &program)
{
    QJSEngine engine;
    return toVariant(engine.evaluate(program, QString(), 1));
}

QVariant load_script(const QString &fileName)
{
    const QString program = readScriptFile(fileName);
    QJSEngine engine;
    QStringList backtrace;
    const QJSValue result = engine.evaluate(program, fileName, 1, &backtrace);
    // The backtrace is filled exactly when an exception escaped, whatever
    // was thrown (a plain string or number is no Error object).
    if (!backtrace.isEmpty()) {
        critical(result.toString() + QLatin1Char('\n') + backtrace.join(QLatin1Char('\n')),
            QMessageBox::Ok, QMessageBox::NoButton);
        return QVariant();
    }
    return toVariant(result);
}

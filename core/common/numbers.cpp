/*
 * Free numeric helpers: ratio parsing with one shared compiled pattern, rounding through the shown
 * text, volume text from microlitres, and the fixed dilution list.
 */
#include "numbers.h"

#include <QtCore/qregularexpression.h>

double fraction(const QString &text, bool *ok)
{
    // Compiled once; each search keeps its captures in its own match object.
    // Any Unicode space may stand around the separator (an input method
    // types U+3000), but only ASCII digits can be converted.
    static const QRegularExpression ratio(
        QStringLiteral(R"(([+-]?[0-9]+(?:\.[0-9]*)?)\s*[:/]\s*([+-]?[0-9]+(?:\.[0-9]*)?))"),
        QRegularExpression::UseUnicodePropertiesOption);

    const QRegularExpressionMatch match = ratio.match(text);
    if (ok)
        *ok = match.hasMatch();
    if (!match.hasMatch())
        return 0.0;
    // For "1/160" capture 1 is "1" and capture 2 is "160", so the quotient is 0.00625.
    return match.capturedView(1).toDouble() / match.capturedView(2).toDouble();
}

double round(double value, int precision, char format)
{
    // The rounding happens in the text conversion: round(1.23456, 2) writes "1.23" and reads back
    // 1.23.
    return QString::number(value, format, precision).toDouble();
}

QString humanReadableVolume(int volume)
{
    // Both comparisons are strict: exactly 1000000 uL stays "1000 mL", and exactly 1000 uL stays
    // "1000 uL".
    if (volume > 1000000)
        return QStringLiteral("%1 L").arg(QString::number(volume * 0.000001, 'g', 4));
    if (volume > 1000)
        return QStringLiteral("%1 mL").arg(QString::number(volume * 0.001, 'g', 4));
    return QStringLiteral("%1 uL").arg(volume);
}

QString humanReadableVolume(int code, int volume, bool exact)
{
    if (code != 4096 || exact)
        return humanReadableVolume(volume);
    // Below 100000 uL, one decimal in litres would show less than 0.1, so a bound is shown
    // instead; 1500000 uL gives "1.5 L".
    if (volume < 100000)
        return QStringLiteral("<%1 L").arg(QString::number(0.1, 'f', 1));
    return QStringLiteral("%1 L").arg(QString::number(volume * 0.000001, 'f', 1));
}

QStringList dilutionList()
{
    return {QStringLiteral("1/1"), QStringLiteral("1/2"), QStringLiteral("1/4"),
        QStringLiteral("1/5"), QStringLiteral("1/8"), QStringLiteral("1/10"),
        QStringLiteral("1/16"), QStringLiteral("1/20"), QStringLiteral("1/30"),
        QStringLiteral("1/40"), QStringLiteral("1/50"), QStringLiteral("1/80"),
        QStringLiteral("1/100"), QStringLiteral("1/160"), QStringLiteral("1/320"),
        QStringLiteral("2/5"), QStringLiteral("3/4"), QStringLiteral("3/5"), QStringLiteral("4/5")};
}

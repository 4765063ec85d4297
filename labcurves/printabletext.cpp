/*
 * Makes a text fit for one terminal line: a text with nothing to escape comes back as it is,
 * otherwise each control character becomes a backslash escape, and in unambiguous() each backslash
 * too; the two public functions differ only in that flag.
 */
#include "printabletext.h"

#include <algorithm>

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

QString escaped(const QString &text, bool escapeBackslash)
{
    const auto needsEscape = [escapeBackslash](QChar c) {
        return isControl(c.unicode()) || (escapeBackslash && c == QLatin1Char('\\'));
    };
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;

    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!needsEscape(c)) {
            result += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
            result += QLatin1String("\\\\");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x80)
                result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}

} // namespace

QString PrintableText::oneLine(const QString &text)
{
    return escaped(text, false);
}

QString PrintableText::unambiguous(const QString &text)
{
    return escaped(text, true);
}

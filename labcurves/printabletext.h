#ifndef PRINTABLETEXT_H
#define PRINTABLETEXT_H

#include <QtCore/qstring.h>

// Texts from the database (items, sample numbers, dates) and from the
// command line, made fit for a line of a terminal: a control character would
// start a new line that reads as a record of its own, or move the cursor.
namespace PrintableText {

// Control characters (C0, DEL, C1, the Unicode line and paragraph separators)
// escaped: "\n", "\r", "\t", otherwise "\xHH" or "\uHHHH". Everything else,
// Chinese included, stays as it is.
[[nodiscard]] QString oneLine(const QString &text);

// The same, with the backslash escaped too ("\\"), so that a stored text
// can be told from its escaped form: for records that are read back.
[[nodiscard]] QString unambiguous(const QString &text);

} // namespace PrintableText

#endif // PRINTABLETEXT_H

#ifndef ONELINE_H
#define ONELINE_H

#include <QtCore/qstring.h>

// `text` as one line: the lines of a text that spans several (SQLite's
// integrity findings, a statement written over several lines) joined with
// "; ", so that one message stays one line of the log and of the screen.
[[nodiscard]] QString oneLine(const QString &text);

#endif // ONELINE_H

#!/bin/sh
# What help2man runs in place of a program ($LABCORE_PROGRAM): every call is
# passed on, and in the --help text the further forms under "Usage:" (lines
# that start with the program's name) become the "or:" lines that help2man
# reads as more synopsis lines.
set -e
if [ "$1" = --help ]; then
    text=$("$LABCORE_PROGRAM" --help)
    name=$(basename "$LABCORE_PROGRAM")
    printf '%s\n' "$text" | sed -e "/^Usage:/,/^\$/s/^  *\\($name \\)/  or: \\1/"
else
    exec "$LABCORE_PROGRAM" "$@"
fi

#!/usr/bin/env bash
# Checks the bash completion of every packaged program, as bash-completion
# runs it on Tab:
# - every option that `PROGRAM --help` names is offered in some place, and
#   every command under its "Commands:" heading is offered after the program;
# - an option whose value is a FILE completes file names;
# - a few places where each program must offer exactly the right words.
#
# completion.sh PROGRAMS_FILE COMPLETION_DIR
# PROGRAMS_FILE: "name binary" a line (packaging/programs.txt in the build tree).
set -uo pipefail
programs_file=$(realpath "$1")
completion_dir=$(realpath "$2")

bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
    echo "FAIL: $bash_completion is missing (bash-completion; scripts/install-deps.sh)"
    exit 1
fi
# shellcheck disable=SC1090
source "$bash_completion"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The words offered for a command line whose last word is being completed
# (a line that ends in a space completes a new, empty word), one a line.
offered() {
    local line=$1
    local -a words
    read -ra words <<<"$line"
    [[ $line == *' ' ]] && words+=('')
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local registration function
    registration=$(complete -p "${words[0]}" 2>/dev/null) || return 1
    function=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<<"$registration")
    "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}" 2>/dev/null
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}"
    return 0
}

# expect_offered LINE WORD... / expect_not_offered LINE WORD...
expect_offered() {
    local line=$1 word got
    shift
    got=$(offered "$line")
    for word in "$@"; do
        grep -qxF -- "$word" <<<"$got" || fail "\"$line<Tab>\" does not offer $word (offers: $(echo $got))"
    done
}
expect_not_offered() {
    local line=$1 word got
    shift
    got=$(offered "$line")
    for word in "$@"; do
        grep -qxF -- "$word" <<<"$got" && fail "\"$line<Tab>\" offers $word"
    done
}

# File names to complete, in a folder of their own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch data.db notes.txt curve.png
mkdir folder

checked=0
while read -r name binary; do
    [[ $name ]] || continue
    script=$completion_dir/$name
    if [[ ! -r $script ]]; then
        fail "$name has no completion script $script"
        continue
    fi
    # shellcheck disable=SC1090
    source "$script"
    if ! complete -p "$name" >/dev/null 2>&1; then
        fail "$script registers no completion for $name"
        continue
    fi
    help=$(LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$binary" --help) || {
        fail "$name --help failed"
        continue
    }
    checked=$((checked + 1))
    # Found by name, as after installation (a completion may run it).
    PATH=$(dirname "$binary"):$PATH

    # The options of the help text: "--word" or "-x" after a blank, "[", "|"
    # or ","; a short form written before its long one ("-h, --help") is
    # left to the long one.
    options=$(sed -E 's/(^|[[:space:]])-[A-Za-z], --/\1--/g' <<<"$help" |
        grep -oE '(^|[][[:space:]|,])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][[:space:]|,]//' | sort -u)
    # The commands: the first word of the lines under "Commands:".
    commands=$(awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u)

    # Everything offered: after the program, for options and for words, and
    # after each command offered there.
    all=$(offered "$name -"; offered "$name ")
    for command in $(offered "$name " | grep -v '^-'); do
        all+=$'\n'$(offered "$name $command -")
    done
    for option in $options; do
        grep -qxF -- "$option" <<<"$all" || fail "$name: $option (in --help) is never offered"
    done
    for command in $commands; do
        expect_offered "$name " "$command"
    done

    # An option that takes a FILE completes file names (in some command).
    for option in $(grep -oE '(^|[][[:space:]|,])--?[A-Za-z][A-Za-z0-9-]* FILE' <<<"$help" |
        sed -E 's/^[][[:space:]|,]//; s/ FILE$//' | sort -u); do
        got=$(offered "$name $option "; for c in $commands; do offered "$name $c $option "; done)
        grep -qxF folder <<<"$got" || fail "\"$name $option <Tab>\" does not offer file names"
    done
done <"$programs_file"

# Where each program must offer the right words and nothing else.
if complete -p dbupdate >/dev/null 2>&1; then
    expect_offered "dbupdate --" --check --verify --list-backups --restore --compact --help --version
    expect_offered "dbupdate --restore " data.db folder
    expect_not_offered "dbupdate --restore " notes.txt
    expect_offered "dbupdate " notes.txt folder # the log file
    expect_not_offered "dbupdate update.log --" --check
    expect_offered "dbupdate --check " folder # a translation by path
    expect_not_offered "dbupdate --help " notes.txt
fi
if complete -p labcurves >/dev/null 2>&1; then
    expect_offered "labcurves " list export plot
    expect_not_offered "labcurves " data.db
    expect_offered "labcurves --db " data.db folder
    expect_not_offered "labcurves --db " notes.txt
    expect_offered "labcurves --db=" data.db
    expect_offered "labcurves --db data.db " list export plot
    expect_offered "labcurves list --" --date --sample --item
    expect_not_offered "labcurves list --" --od --size
    expect_offered "labcurves export 1 -" --od -o
    expect_offered "labcurves plot 1 -o " curve.png folder
    expect_not_offered "labcurves plot 1 -o " notes.txt
    expect_offered "labcurves export 1 -o " notes.txt
fi
if complete -p labprofile >/dev/null 2>&1; then
    expect_offered "labprofile " list get set unset export import
    expect_offered "labprofile --db " data.db
    expect_offered "labprofile list --" --known
    expect_offered "labprofile set name value --type " text integer real bool color
    expect_offered "labprofile set name value --" --type --dry-run
    expect_offered "labprofile export -o " notes.txt
    expect_offered "labprofile import " notes.txt folder
    expect_not_offered "labprofile get --" --dry-run
    # A setting's name from the database named, or from ./profile.db.
    sqlite3 settings.db "create table profile(name text unique, value);
        insert into profile values ('patient/sampleType', 'Sample type'), ('qc/level', 2)"
    expect_offered "labprofile --db settings.db get " patient/sampleType qc/level
    expect_offered "labprofile --db settings.db set pat" patient/sampleType
    expect_not_offered "labprofile --db settings.db set pat" qc/level
    expect_not_offered "labprofile --db settings.db set patient/sampleType " qc/level
    cp settings.db profile.db
    expect_offered "labprofile unset q" qc/level
fi

if ((checked == 0)); then
    fail "no program listed in $programs_file"
fi
if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "completion of $checked program(s) checked"

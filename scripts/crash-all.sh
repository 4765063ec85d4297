#!/usr/bin/env bash
# Kills the shipped dbupdate at every statement and every disk sync of a run,
# for each start set (up to date, all at version 0, mixed versions), runs it
# again plainly each time and compares every database with one uninterrupted
# run. The test suite tries an even spread of these points; this tries them
# all (a few thousand runs, a few minutes on a memory-backed folder).
#
#   scripts/crash-all.sh [build folder] [test function or data tag...]
#
# Prints per set and kind of point: points tried, divergences, and after how
# many of them the next run's log did not say that a run was interrupted.
# Exit status 1 when any point fails; the details are in the log it names.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if grep -q '^LABCORE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "crash-all: $build is a sanitizer build; use a plain one" >&2
    exit 2
fi
cmake --build "$build" --target dbupdate dbupdate_killer tst_dbupdate_crash

# Durability is not what is tested here; a sync on tmpfs is still counted.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi

# QtTest's own limit per test function (5 minutes) is too short for all points.
export QTEST_FUNCTION_TIMEOUT=86400000

log=$build/crash-all.log
echo "crash-all: every kill point of every start set; details in $log"
status=0
DBUPDATE_CRASH_ALL=1 "$build/tests/crashharness/tst_dbupdate_crash" "$@" >"$log" 2>&1 || status=$?

summary=$(sed -n 's/^QINFO.*crash points: //p' "$log")
if [[ -z $summary ]]; then
    echo "crash-all: the harness reported no points (exit status $status); see $log" >&2
    exit 2
fi
printf '%-12s %-5s %16s %12s  %s\n' "start set" "point" "tried" "divergences" "next run silent"
# "version 0, step: 1070 of 1070 tried, 9 divergences (4 only in a backup), 0 next runs silent ..."
sed -E 's/^(.*), ([a-z]+): ([0-9]+) of ([0-9]+) tried, ([0-9]+) divergences \(([0-9]+) only in a backup\), ([0-9]+) next.*$/\1|\2|\3|\4|\5|\6|\7/' \
    <<<"$summary" | while IFS='|' read -r set kind tried total diverged backups silent; do
    printf '%-12s %-5s %8s of %-5s %12s  %-15s %s\n' "$set" "$kind" "$tried" "$total" "$diverged" \
        "$silent" "$([[ $backups -gt 0 ]] && echo "($backups divergences only in a backup)")"
done
grep -E '^(FAIL|QFATAL)' "$log" | grep -v 'kill points diverge' || true
exit $((status != 0))

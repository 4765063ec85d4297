#!/usr/bin/env bash
# Installs what is missing, builds and installs LabCore into ./_install, then
# runs the main job: the installed dbupdate upgrades a workstation's four
# databases, set up in ./demo as a never-upgraded workstation had them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Only what the demo runs: the library and dbupdate, without the tests and
# benchmarks, in a build folder of its own so that it never disturbs the
# test build in ./build.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLABCORE_BUILD_TESTS=OFF -DLABCORE_BUILD_BENCH=OFF -DLABCORE_FUZZ=OFF
cmake --build build-demo -j "$(nproc)"
cmake --install build-demo --prefix _install

databases=(profile data qc syslog)
fixtures=tests/fixtures/legacy

rm -rf demo
mkdir demo
for db in "${databases[@]}"; do
    if [[ -f $fixtures/${db}_v0.sql ]]; then
        sqlite3 "demo/$db.db" <"$fixtures/${db}_v0.sql"
    else
        echo "note: no fixture for $db.db; dbupdate will create it"
    fi
done

# The installed program, in the demo's working directory, with its English
# texts: the translation is found by name where it is installed.
dbupdate() {
    (cd demo && ../_install/bin/dbupdate "$@")
}

echo
echo "== dbupdate --check dbupdate_en   (what a run would do; changes nothing)"
check=0
dbupdate --check dbupdate_en || check=$?

echo
echo "== dbupdate update.log dbupdate_en   (in $PWD/demo)"
status=0
dbupdate update.log dbupdate_en || status=$?

echo
echo "exit status $status (--check before the run: $check);" \
    "log: $(wc -l <demo/update.log) lines, $(grep -c '^Warning:' demo/update.log || true) warnings"
exit "$status"

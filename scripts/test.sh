#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: once as a
# plain build, a short fuzzing run of the curve reader, and once more under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase is announced with the seconds spent so far, so that a slow
# phase shows in the output.
phase() { echo "== [${SECONDS} s] $*"; }

phase "install what is missing"
bash scripts/install-deps.sh

jobs=$(nproc)
# Most of the suite's time is spent waiting, not computing: on databases that
# another process holds, on the programs' own time-outs. Twice as many tests
# as cores run at once; the long ones start first (their COST).
test_jobs=$((jobs * 2))

# The tree stays formatted with its .clang-format, and a new compiler
# warning in the project's own code fails the build.
phase "format check"
bash scripts/check-format.sh

phase "plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLABCORE_WERROR=ON
cmake --build build -j "$jobs"
phase "plain test suite"
ctest --test-dir build --output-on-failure -j "$test_jobs"

phase "fuzzing"
# Fuzz the curve reader with clang's libFuzzer for a bounded time. New
# inputs go to the build folder; the regression corpus in fuzz/results/corpus
# is only read here (the test suite replays it).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLABCORE_FUZZ=ON -DLABCORE_SANITIZE=ON -DLABCORE_BUILD_TESTS=OFF -DLABCORE_BUILD_BENCH=OFF \
    -DLABCORE_BUILD_DOCS=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_curvebuffer
mkdir -p build-fuzz/corpus/curvebuffer
build-fuzz/fuzz/results/fuzz_curvebuffer -max_total_time=20 -max_len=2048 \
    build-fuzz/corpus/curvebuffer fuzz/results/corpus

phase "sanitizer build"
# The benchmarks and the API reference are left to the plain build: neither
# runs differently under the sanitizers.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLABCORE_WERROR=ON \
    -DLABCORE_SANITIZE=ON -DLABCORE_BUILD_BENCH=OFF -DLABCORE_BUILD_DOCS=OFF
cmake --build build-sanitize -j "$jobs"
phase "sanitizer test suite"
ctest --test-dir build-sanitize --output-on-failure -j "$test_jobs"

#!/usr/bin/env bash
# The whole test run on a fresh machine: install what is missing, configure,
# build everything (benchmarks included), run the tests in parallel, then run
# each benchmark once at its smoke size so that it keeps working.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
bash "$root/bench/run-smoke.sh" "$build"

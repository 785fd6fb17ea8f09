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
# The tests and benchmarks make their files under TMPDIR; a caller that
# checks what they leave names a folder of their own for them alone, so that
# what the package installs and the build leave there does not count.
if [ -n "${TESTS_TMPDIR:-}" ]; then
  export TMPDIR=$TESTS_TMPDIR
fi
# Without a runtime folder Qt makes one under the temporary folder and
# leaves it there; give the run one of its own and remove it at the end.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/run-tests-runtime-XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
bash "$root/bench/run-smoke.sh" "$build"

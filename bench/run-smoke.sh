#!/usr/bin/env bash
# Runs every built benchmark once at its smoke size (BENCH_SMOKE=1), so CI
# proves they still work without paying for their full size.
set -euo pipefail
build=${1:?build directory}
shopt -s nullglob
status=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b") (smoke)"
  BENCH_SMOKE=1 "$b" --benchmark_min_time=0.01 || status=1
done
exit $status

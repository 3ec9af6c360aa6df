#!/usr/bin/env bash
# Runs every benchmark program of the build and every bench/*.py script.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
for b in "$build_dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "==== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done

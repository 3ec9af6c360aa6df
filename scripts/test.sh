#!/usr/bin/env bash
# Runs every test: C++ unit tests (plain and under ASan/UBSan), HTTP API tests against the running
# backend, browser tests and the desktop shell tests. Fails when any group fails.
set -uo pipefail
build_dir=${1:-build}
asan_dir=${2:-build-asan}
cd "$(dirname "$0")/.."
root=$(pwd)
failed=()

step() { echo; echo "==== $1"; }

step "C++ unit tests"
(cd "$build_dir" && ctest --output-on-failure -L unit -j2) || failed+=("unit")

step "C++ unit tests under AddressSanitizer and UBSan"
(cd "$asan_dir" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L unit -j2) || failed+=("asan")

step "HTTP API tests"
VANTORIX_BACKEND="$root/$build_dir/vantorix-backend" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/api \
  || failed+=("api")

if [ -d tests/browser ] && ls tests/browser/*.test.mjs >/dev/null 2>&1; then
  step "Browser tests"
  VANTORIX_BACKEND="$root/$build_dir/vantorix-backend" node --test tests/browser/ || failed+=("browser")
fi

if [ -x "$build_dir/vantorix_desktop" ] && [ -d tests/desktop ] && ls tests/desktop/test_*.py >/dev/null 2>&1; then
  step "Desktop shell tests (Xvfb)"
  VANTORIX_BUILD_DIR="$root/$build_dir" xvfb-run -a -s "-screen 0 1440x1000x24" \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/desktop || failed+=("desktop")
fi

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED groups: ${failed[*]}"
  exit 1
fi
echo "All test groups passed."

#!/usr/bin/env bash
# Starts Vantorix: the desktop shell when a display is available, else the backend alone.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build_dir/vantorix_desktop" ]; then
  exec "$build_dir/vantorix_desktop"
fi
echo "Vantorix backend on http://${VANTORIX_DESKTOP_HOST:-127.0.0.1}:${VANTORIX_DESKTOP_PORT:-8765}/"
exec "$build_dir/vantorix-backend"

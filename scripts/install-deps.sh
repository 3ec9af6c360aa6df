#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need; skips what is present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libcpp-httplib-dev nlohmann-json3-dev libpcre2-dev libcurl4-openssl-dev libzip-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev xvfb xauth imagemagick x11-utils
  nodejs chromium python3 python3-pytest python3-requests python3-html5lib unzip zlib1g-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v kubectl >/dev/null 2>&1; then
  echo "warning: kubectl is not on PATH; Kubernetes tests that need it will be skipped" >&2
fi

command -v npm >/dev/null 2>&1 || { echo "npm is missing (it comes with nodejs)"; exit 1; }
if [ -f package.json ] && [ ! -d node_modules/playwright-core ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi

#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Asks the package registry only when something is missing, so a second run is
# quick and needs no network. With --windows it also prepares the Windows build
# and its tests under Wine (scripts/setup-windows.sh).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev nlohmann-json3-dev
  libpcre2-dev libexpat1-dev zlib1g-dev
  libgtk-3-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-wqy-zenhei
  curl grep openssl groff-base
  librsvg2-bin desktop-file-utils appstream
  clang libclang-rt-14-dev
)

install_missing "${packages[@]}"

if [[ ${1:-} == --windows ]]; then
  "$(dirname "$0")/setup-windows.sh"
fi

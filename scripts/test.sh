#!/usr/bin/env bash
# Builds and runs every test four times: a plain build in build/, an
# AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/, and the
# Windows builds for 64-bit and 32-bit Windows in build-windows/ and
# build-windows-x86/, cross-built with mingw-w64 and run under Wine; builds
# and checks the Windows downloads; checks the desktop installation; runs the
# fuzz targets. Starts its own Xvfb when no display is set, for the window
# tests.
# SL_SKIP_WINDOWS=1 leaves the Windows build out, SL_SKIP_FUZZ=1 the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
windows=1
if [[ ${SL_SKIP_WINDOWS:-0} == 1 ]]; then windows=0; fi
if ((windows)); then scripts/setup.sh --windows; else scripts/setup.sh; fi

xvfb_pid=""
wine_started=0
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if ((wine_started)); then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then start_xvfb 1280x1024x24; fi

status=0
ctest_extra=()
run_config() {
  local dir=$1
  shift
  if ! build "$dir" "$@"; then
    echo "tests: the build in $dir failed"
    status=1
    return
  fi
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600 \
    "${ctest_extra[@]}") || status=1
}

run_config build -DSL_SANITIZE=OFF
# The desktop installation, in a temporary HOME, with the plain build's server.
scripts/check-install.sh || status=1
ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  run_config build-asan -DSL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DSL_BUILD_BENCH=OFF

if ((windows)); then
  # One Wine server for the whole run, and a first process with its standard
  # handles away from ctest's pipes: Wine's own background processes inherit
  # the handles of the process that starts them.
  export WINEPREFIX=$PWD/build-windows-deps/wine WINEDEBUG=-all
  # A server that was already running (another run's) is left running.
  if ! pgrep -x wineserver >/dev/null; then wine_started=1; fi
  wineserver -p || true  # fails when one is already running
  scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  # Under Wine on a loaded machine a socket test now and then stalls for
  # reasons of the emulation, not of the program: a failed test runs once
  # more, and its first failure stays in the log above the second run.
  ctest_extra=(--repeat until-pass:2)
  # The Windows tests reach the Linux build's native peers (TLS) on 127.0.0.1;
  # the same suite runs for 64-bit and for 32-bit Windows, in one prefix.
  run_config build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
    -DSL_BUILD_BENCH=OFF -DSL_NATIVE_TOOLS_DIR="$PWD/build"
  run_config build-windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake \
    -DSL_BUILD_BENCH=OFF -DSL_NATIVE_TOOLS_DIR="$PWD/build"
  # The downloads, checked as a user receives them.
  if scripts/build-windows.sh; then
    scripts/check-windows-download.sh || status=1
  else
    echo "tests: scripts/build-windows.sh failed"
    status=1
  fi
fi

# Every libFuzzer target for a bounded time (30 s each, together a few minutes);
# SL_SKIP_FUZZ=1 leaves them out.
if [[ ${SL_SKIP_FUZZ:-0} != 1 ]]; then scripts/fuzz.sh 30 || status=1; fi

if ((status)); then echo "tests: FAILED"; else echo "tests: all passed"; fi
exit $status

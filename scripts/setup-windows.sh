#!/usr/bin/env bash
# Everything the Windows build and its tests under Wine need, on Debian 12:
# mingw-w64 and Wine from Debian's packages, then, from Debian's source
# packages, PCRE2 (static, 16-bit, JIT), GoogleTest and the single header of
# cpp-httplib cross-built into build-windows-deps/prefix, and a Wine prefix in
# build-windows-deps/wine. Each step is skipped when its result is already
# there, so a second run needs no network and takes a second.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root=$PWD
deps=$root/build-windows-deps
prefix=$deps/prefix
sources=$deps/src
toolchain=$root/cmake/toolchain-mingw-w64.cmake

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev wine wine64 dpkg-dev cmake ninja-build
  libgtest-dev googletest librsvg2-bin icoutils zip libz-mingw-w64-dev
)
install_missing "${packages[@]}"

# Source packages need a deb-src stanza beside the binary one.
ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
    grep -qs '^deb-src' /etc/apt/sources.list; then
    return
  fi
  echo "setup-windows: adding the deb-src stanza of Debian's sources" >&2
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  $sudo apt-get update -qq
}

# fetch_source PACKAGE VERSION: unpacks Debian's source package of PACKAGE in
# $sources and prints its folder. The exact version is asked first (its .dsc
# is known to be there), then whatever the archive has.
fetch_source() {
  local package=$1 version=$2
  mkdir -p "$sources"
  local folder
  folder=$(find "$sources" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [[ -z $folder ]]; then
    ensure_deb_src
    (cd "$sources" && { apt-get source -qq "$package=$version" >/dev/null 2>&1 ||
      apt-get source -qq "$package" >/dev/null; })
    folder=$(find "$sources" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  fi
  [[ -n $folder ]] || { echo "setup-windows: no source of $package" >&2; exit 1; }
  echo "$folder"
}

cross_build() {
  local name=$1 source=$2
  shift 2
  echo "setup-windows: cross-building $name"
  cmake -S "$source" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$deps/build-$name" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
}

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
fi

if [[ ! -f $prefix/lib/libpcre2-16.a ]]; then
  pcre2=$(fetch_source pcre2 10.42-1)
  cross_build pcre2 "$pcre2" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_UNICODE=ON
fi

if [[ ! -f $prefix/lib/libexpat.a ]]; then
  expat=$(fetch_source expat 2.5.0-1+deb12u2)/expat
  echo "setup-windows: cross-building expat"
  cmake -S "$expat" -B "$deps/build-expat" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF >/dev/null
  # Debian's security patches test the feature macros' values, which its own
  # configure-script build defines as 1 and the CMake header leaves empty.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/; s/^#define XML_NS$/#define XML_NS 1/' \
    "$deps/build-expat/expat_config.h"
  cmake --build "$deps/build-expat" >/dev/null
  cmake --install "$deps/build-expat" >/dev/null
fi

if [[ ! -f $prefix/include/httplib.h ]]; then
  httplib=$(fetch_source cpp-httplib 0.11.4+ds-1+deb12u1)
  mkdir -p "$prefix/include"
  cp "$httplib/httplib.h" "$prefix/include/httplib.h"
fi

if [[ ! -f $deps/wine/system.reg ]]; then
  echo "setup-windows: making the Wine prefix"
  mkdir -p "$deps/wine"
  WINEPREFIX=$deps/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX=$deps/wine wineserver -w
fi

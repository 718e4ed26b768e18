#!/usr/bin/env bash
# Everything the Windows builds and their tests under Wine need, on Debian 12:
# mingw-w64 for 64-bit (x86_64) and 32-bit (i686) Windows and Wine for both
# (wine32 comes from Debian's i386 architecture, added here), then, from
# Debian's source packages, PCRE2 (static, 16-bit, JIT), expat, GoogleTest and
# the single header of cpp-httplib cross-built into build-windows-deps/prefix
# (x86_64) and build-windows-deps/prefix-i686, and a Wine prefix that runs
# both architectures in build-windows-deps/wine. Each step is skipped when its
# result is already there, so a second run needs no network and takes a second.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root=$PWD
deps=$root/build-windows-deps
sources=$deps/src

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

# 32-bit programs run in Wine's 32-bit half, wine32, which Debian builds only
# for its i386 architecture. Installing it upgrades a few amd64 libraries
# (libc6 and others) to the versions of their i386 twins.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup-windows: adding Debian's i386 architecture, for wine32"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
fi

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev
  wine wine64 wine32:i386 locales dpkg-dev cmake ninja-build
  libgtest-dev googletest librsvg2-bin icoutils zip unzip libz-mingw-w64-dev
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

# cross_build_libraries ARCH PREFIX TOOLCHAIN: the libraries of the Windows
# build for one architecture, each skipped when its result is in PREFIX.
cross_build_libraries() {
  local arch=$1 prefix=$2 toolchain=$3
  cross_build() {
    local name=$1 source=$2
    shift 2
    echo "setup-windows: cross-building $name for $arch"
    cmake -S "$source" -B "$deps/build-$arch-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
    # Debian's security patches of expat test the feature macros' values,
    # which its own configure-script build defines as 1 and the CMake header
    # leaves empty.
    if [[ $name == expat ]]; then
      sed -i 's/^#define XML_DTD$/#define XML_DTD 1/; s/^#define XML_NS$/#define XML_NS 1/' \
        "$deps/build-$arch-$name/expat_config.h"
    fi
    cmake --build "$deps/build-$arch-$name" >/dev/null
    cmake --install "$deps/build-$arch-$name" >/dev/null
  }
  if [[ ! -f $prefix/lib/libgtest.a ]]; then
    cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  fi
  local folder
  if [[ ! -f $prefix/lib/libpcre2-16.a ]]; then
    folder=$(fetch_source pcre2 10.42-1)
    cross_build pcre2 "$folder" -DBUILD_SHARED_LIBS=OFF \
      -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON \
      -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
      -DPCRE2_SUPPORT_UNICODE=ON
  fi
  if [[ ! -f $prefix/lib/libexpat.a ]]; then
    folder=$(fetch_source expat 2.5.0-1+deb12u2)
    cross_build expat "$folder/expat" -DEXPAT_SHARED_LIBS=OFF \
      -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
      -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
  fi
  if [[ ! -f $prefix/include/httplib.h ]]; then
    folder=$(fetch_source cpp-httplib 0.11.4+ds-1+deb12u1)
    mkdir -p "$prefix/include"
    cp "$folder/httplib.h" "$prefix/include/httplib.h"
  fi
}
cross_build_libraries x86_64 "$deps/prefix" "$root/cmake/toolchain-mingw-w64.cmake"
cross_build_libraries i686 "$deps/prefix-i686" "$root/cmake/toolchain-mingw-w64-i686.cmake"

# A prefix made before wine32 was installed has an empty syswow64: Wine then
# fails in it even for 64-bit programs ("could not load kernel32.dll"), and
# updating it does not mend that. Such a prefix is made again.
wine=$deps/wine
if [[ -f $wine/system.reg && ! -f $wine/drive_c/windows/syswow64/kernel32.dll ]]; then
  echo "setup-windows: the Wine prefix predates wine32; making it again"
  WINEPREFIX=$wine wineserver -k 2>/dev/null || true
  rm -rf "$wine"
fi
if [[ ! -f $wine/system.reg ]]; then
  echo "setup-windows: making the Wine prefix"
  mkdir -p "$wine"
  WINEPREFIX=$wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX=$wine wineserver -w
fi

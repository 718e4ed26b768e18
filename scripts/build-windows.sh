#!/usr/bin/env bash
# Builds the Windows program, dist/windows/sitemap-links.exe: cross-built with
# mingw-w64, optimised, with the C and C++ runtimes linked in, so that the one
# file runs on any 64-bit Windows 10 or 11 without anything installed; and the
# download, dist/windows/sitemap-links-VERSION-windows-x64.zip, with the
# program, the command-line front end sitemap-links-cli.exe beside it, and a
# short read-me in Chinese and English (README.txt, CR LF).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
scripts/setup.sh --windows
build build-windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF \
  -- sitemap-links sitemap-links-cli
mkdir -p dist/windows
for program in sitemap-links sitemap-links-cli; do
  cp "build-windows-release/$program.exe" "dist/windows/$program.exe"
  x86_64-w64-mingw32-strip "dist/windows/$program.exe"
done

version=$(sed -n 's/^project(sitemap-links VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package=dist/windows/sitemap-links-$version-windows-x64.zip
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp dist/windows/sitemap-links.exe dist/windows/sitemap-links-cli.exe "$stage/"
sed "s/@VERSION@/$version/; s/\$/\r/" data/windows/README.txt >"$stage/README.txt"
rm -f "$package"
(cd "$stage" && zip -q -X -9 "$OLDPWD/$package" sitemap-links.exe sitemap-links-cli.exe README.txt)
echo "build-windows: dist/windows/sitemap-links.exe ($(stat -c %s dist/windows/sitemap-links.exe) bytes)"
echo "build-windows: $package"

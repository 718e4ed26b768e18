#!/usr/bin/env bash
# Builds the Windows program for 64-bit (x64) and 32-bit (x86) Windows 7 SP1 or
# later: cross-built with mingw-w64, optimised, with the C and C++ runtimes
# linked in, so that each .exe runs without anything installed. For each
# architecture ARCH: dist/windows/ARCH/sitemap-links.exe and
# sitemap-links-cli.exe, and the download,
# dist/windows/sitemap-links-VERSION-windows-ARCH.zip, with both programs and
# a short read-me in Chinese and English (README.txt, CR LF) that names the
# Windows versions and the architecture, and sitemap-links-cli's manual as
# plain text (sitemap-links-cli.txt: ASCII, CR LF, for Notepad). SL_WINDOWS_ARCHES="x64" (or "x86")
# builds one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
scripts/setup.sh --windows

version=$(sed -n 's/^project(sitemap-links VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The man page rendered for a reader without man: plain ASCII, without bold or
# underline (neither overstrikes nor escape sequences, which Notepad would show
# as such), with CR LF line ends.
groff -man -Tascii -P-cbou -ww data/sitemap-links-cli.1 2>"$stage/groff.log" |
  sed 's/.\x08//g; s/\x1b\[[0-9;]*m//g; s/$/\r/' >"$stage/sitemap-links-cli.txt"
if [[ -s $stage/groff.log ]]; then
  cat "$stage/groff.log" >&2
  echo "build-windows: the man page does not render cleanly" >&2
  exit 1
fi
for arch in ${SL_WINDOWS_ARCHES:-x64 x86}; do
  case $arch in
    x64)
      toolchain=cmake/toolchain-mingw-w64.cmake triplet=x86_64-w64-mingw32
      folder=build-windows-release
      arch_zh="64 位 (x64)" arch_zh_note="" arch_en="64-bit (x64)" arch_en_note=""
      ;;
    x86)
      toolchain=cmake/toolchain-mingw-w64-i686.cmake triplet=i686-w64-mingw32
      folder=build-windows-release-x86
      arch_zh="32 位 (x86)" arch_zh_note="，也可在 64 位 Windows 上运行"
      arch_en="32-bit (x86)" arch_en_note=" (it runs on 64-bit Windows too)"
      ;;
    *) echo "build-windows: unknown architecture $arch" >&2; exit 2 ;;
  esac
  build "$folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF -- sitemap-links sitemap-links-cli
  mkdir -p "dist/windows/$arch" "$stage/$arch"
  for program in sitemap-links sitemap-links-cli; do
    cp "$folder/$program.exe" "dist/windows/$arch/$program.exe"
    "$triplet-strip" "dist/windows/$arch/$program.exe"
    cp "dist/windows/$arch/$program.exe" "$stage/$arch/"
  done
  sed "s/@VERSION@/$version/; s/@ARCH_ZH@/$arch_zh/g; s/@ARCH_ZH_NOTE@/$arch_zh_note/;
       s/@ARCH_EN@/$arch_en/g; s/@ARCH_EN_NOTE@/$arch_en_note/; s/\$/\r/" \
    data/windows/README.txt >"$stage/$arch/README.txt"
  cp "$stage/sitemap-links-cli.txt" "$stage/$arch/"
  package=dist/windows/sitemap-links-$version-windows-$arch.zip
  rm -f "$package"
  (cd "$stage/$arch" &&
    zip -q -X -9 "$OLDPWD/$package" sitemap-links.exe sitemap-links-cli.exe README.txt \
      sitemap-links-cli.txt)
  echo "build-windows: $package ($(stat -c %s "$package") bytes)"
done

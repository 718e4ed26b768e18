#!/usr/bin/env bash
# Checks the downloads that scripts/build-windows.sh made, as a user receives
# them: each dist/windows/sitemap-links-VERSION-windows-ARCH.zip holds
# sitemap-links.exe, sitemap-links-cli.exe, README.txt and the manual as text,
# sitemap-links-cli.txt (ASCII, CR LF, every option of the man page); both programs are
# built for ARCH, their manifests name ARCH, they import nothing that Windows 7
# SP1 lacks, and their version information carries VERSION; the read-me has CR
# LF line ends and names the Windows versions and ARCH.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(sitemap-links VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-windows-download: $*" >&2
  failures=$((failures + 1))
}

# fixed_version EXE: the file version of EXE's version information, from its
# fixed part (after the signature 0xFEEF04BD), as MAJOR.MINOR.PATCH.BUILD.
fixed_version() {
  local hex
  hex=$(wrestool -x -R -t 16 "$1" | od -An -tx1 -v | tr -d ' \n')
  hex=${hex#*bd04effe}
  local ms=${hex:8:8} ls=${hex:16:8}
  printf '%d.%d.%d.%d' "0x${ms:6:2}${ms:4:2}" "0x${ms:2:2}${ms:0:2}" \
    "0x${ls:6:2}${ls:4:2}" "0x${ls:2:2}${ls:0:2}"
}

# string_versions EXE: the FileVersion text of each language of EXE's version
# information, one a line.
string_versions() {
  wrestool -x -R -t 16 "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
    grep -v '^$' | awk 'previous == "FileVersion" { print } { previous = $0 }'
}

for arch in x64 x86; do
  case $arch in
    x64) triplet=x86_64-w64-mingw32 format=pei-x86-64 manifest_arch=amd64 bits=64 ;;
    x86) triplet=i686-w64-mingw32 format=pei-i386 manifest_arch=x86 bits=32 ;;
  esac
  package=dist/windows/sitemap-links-$version-windows-$arch.zip
  if [[ ! -f $package ]]; then
    fail "$package is missing"
    continue
  fi
  folder=$work/$arch
  mkdir -p "$folder"
  unzip -q "$package" -d "$folder"
  listing=$(cd "$folder" && find . -type f | sort | tr '\n' ' ')
  if [[ $listing != "./README.txt ./sitemap-links-cli.exe ./sitemap-links-cli.txt ./sitemap-links.exe " ]]; then
    fail "$package holds $listing"
  fi
  for program in sitemap-links sitemap-links-cli; do
    exe=$folder/$program.exe
    [[ -f $exe ]] || continue
    if ! "$triplet-objdump" -f "$exe" | grep -q "file format $format\$"; then
      fail "$arch/$program.exe is not $format: $("$triplet-objdump" -f "$exe" | grep format)"
    fi
    if ! wrestool -x -R -t 24 "$exe" | tr -s "\n " "  " | grep -q "name=\"sitemap-links\".*processorArchitecture=\"$manifest_arch\""; then
      fail "$arch/$program.exe: its manifest does not name $manifest_arch"
    fi
    cmake -DPROGRAM="$exe" -DOBJDUMP="$triplet-objdump" -P tests/app/check_imports.cmake \
      >/dev/null || fail "$arch/$program.exe imports what Windows 7 SP1 lacks"
    fixed=$(fixed_version "$exe")
    [[ $fixed == "$version.0" ]] || fail "$arch/$program.exe: fixed file version $fixed"
    texts=$(string_versions "$exe" | sort -u | tr '\n' ' ')
    [[ $texts == "$version " ]] || fail "$arch/$program.exe: FileVersion texts $texts"
  done
  readme=$folder/README.txt
  if [[ -f $readme ]]; then
    lines=$(wc -l <"$readme")
    crlf=$(grep -c $'\r$' "$readme" || true)
    ((lines > 0 && lines == crlf)) || fail "$arch/README.txt: $crlf of $lines lines end in CR LF"
    grep -q "Windows 7 SP1 or later" "$readme" || fail "$arch/README.txt names no Windows 7 SP1"
    grep -q "需要 Windows 7 SP1 或更新版本" "$readme" || fail "$arch/README.txt: no Chinese system line"
    grep -q "$bits-bit ($arch) Windows" "$readme" || fail "$arch/README.txt names no $bits-bit ($arch)"
    grep -q "$version" "$readme" || fail "$arch/README.txt names no version $version"
    if grep -q '@[A-Z_]*@' "$readme"; then fail "$arch/README.txt keeps a placeholder"; fi
  fi
  manual=$folder/sitemap-links-cli.txt
  if [[ -f $manual ]]; then
    lines=$(wc -l <"$manual")
    crlf=$(grep -c $'\r$' "$manual" || true)
    ((lines > 100 && lines == crlf)) || fail "$arch/sitemap-links-cli.txt: $crlf of $lines lines end in CR LF"
    if LC_ALL=C grep -q $'[^\r -~]' "$manual"; then
      fail "$arch/sitemap-links-cli.txt holds bytes other than printable ASCII and CR LF"
    fi
    grep -q "sitemap-links-cli - " "$manual" || fail "$arch/sitemap-links-cli.txt does not name the program"
    # Every option the man page describes (an item of its own) is in the text.
    for option in $(sed -n '/^\.TP$/{n;p}' data/sitemap-links-cli.1 |
      grep -oE '\\-\\-[a-z]([a-z]|\\-)*' | tr -d '\\' | sort -u); do
      grep -q -- "$option" "$manual" || fail "$arch/sitemap-links-cli.txt does not mention $option"
    done
  fi
done
if ((failures)); then
  echo "check-windows-download: $failures failures"
  exit 1
fi
echo "check-windows-download: both downloads are whole"

#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the project's own Wine
# prefix (build-windows-deps/wine), quietly. Used by CTest as the emulator of
# the Windows build and by the scripts; scripts/setup-windows.sh makes the prefix.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX=${WINEPREFIX:-$root/build-windows-deps/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installers in the prefix; a caller's overrides come on top
# (WINEDLLOVERRIDES=vbscript=d takes the system's regular expressions away).
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# SL_WINE_LOCALE=[FOLDER/]NAME runs the program in that Unix locale (from
# FOLDER, when given), whose language and territory give Wine's ANSI code page
# (zh_CN: 936; C: 1252).
if [[ -n ${SL_WINE_LOCALE:-} ]]; then
  if [[ $SL_WINE_LOCALE == */* ]]; then export LOCPATH=${SL_WINE_LOCALE%/*}; fi
  export LC_ALL=${SL_WINE_LOCALE##*/}
fi
exec /usr/lib/wine/wine64 "$@"

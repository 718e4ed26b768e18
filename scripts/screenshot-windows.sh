#!/usr/bin/env bash
# Takes docs/screenshot-windows.png (96 DPI) and docs/screenshot-windows-144dpi.png:
# the Windows program under Wine, after one click on a small sitemap served
# on 127.0.0.1, with the links in the box. Each runs under an Xvfb of its own
# (no window manager, hence no title bar), in a Wine prefix made for the
# picture in the work folder, with a Chinese locale made for it alone: Wine
# then draws the Chinese captions as a Chinese Windows does. The prefix maps
# the fonts a Windows has to installed ones (Wine's font replacements): a
# Latin sans-serif (DejaVu Sans) for Tahoma and MS Shell Dlg, a Chinese one
# (WenQuanYi Zen Hei) for SimSun and Microsoft YaHei, so that no text falls
# back to a font without its glyphs. The build folders can be chosen:
# SL_BUILD_DIR (the sitemap server, built for Linux; build) and
# SL_WINDOWS_BUILD_DIR (the program; build-windows-release).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
linux_build=${SL_BUILD_DIR:-build}
windows_build=${SL_WINDOWS_BUILD_DIR:-build-windows-release}
scripts/setup.sh --windows
build "$linux_build" -- app_sitemap_serve
build "$windows_build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF -- sitemap-links

work=$(mktemp -d)
pids=()
wine_started=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The server of the picture's prefix only; the build's own prefix is left alone.
  if ((wine_started)); then WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/wine WINEDEBUG=-all
mkdir -p "$work/locale" "$work/wine"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
chinese=(env LOCPATH="$work/locale" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)
start_xvfb 1024x768x24
pids+=("$xvfb_pid")
"${chinese[@]}" wineserver -p
wine_started=1
"${chinese[@]}" WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1
"${chinese[@]}" scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

# registry DPI: the fonts replaced and the screen's DPI set in the prefix,
# through a .reg file in UTF-16 (some font names are Chinese).
registry() {
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for windows_font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" \
      "Segoe UI" Arial; do
      printf '"%s"="DejaVu Sans"\r\n' "$windows_font"
    done
    for windows_font in SimSun NSimSun "Microsoft YaHei" 宋体 新宋体 微软雅黑; do
      printf '"%s"="WenQuanYi Zen Hei"\r\n' "$windows_font"
    done
    # Text the Latin face lacks (the Chinese captions) comes from the Chinese one.
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for latin_font in "DejaVu Sans" Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
      printf '"%s"=hex(7):%s\r\n' "$latin_font" "$(printf 'wqy-zenhei.ttc,WenQuanYi Zen Hei\0\0' |
        iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n'
    printf '"LogPixels"=dword:%08x\r\n' "$1"
    printf '\r\n[HKEY_CURRENT_CONFIG\\Software\\Fonts]\r\n'
    printf '"LogPixels"=dword:%08x\r\n' "$1"
  } | iconv -f UTF-8 -t UTF-16 >"$work/settings.reg"
  "${chinese[@]}" scripts/wine-run.sh regedit /s "$work/settings.reg" </dev/null >/dev/null 2>&1
}

# A copy of its own, so that url.txt is written there and not beside the build.
cp "$windows_build/sitemap-links.exe" "$work/"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">'
  for page in "" about products products/tea products/tea/green products/tea/black \
    news news/2024/spring-catalogue contact help/shipping help/returns; do
    echo "  <url><loc>https://example.com/$page</loc></url>"
  done
  echo '</urlset>'
} >"$work/sitemap.xml"

serve_sitemap "$linux_build/app_sitemap_serve" "$work/sitemap.xml" "$work"
pids+=("$sitemap_server_pid")
address=$sitemap_address

# shoot DPI FILE: one picture at that DPI; design pixels scale with it.
shoot() {
  local dpi=$1 file=$2
  registry "$dpi"
  rm -f "$work/url.txt"
  scale() { echo $(($1 * dpi / 96)); }
  "${chinese[@]}" scripts/wine-run.sh "$work/sitemap-links.exe" </dev/null >/dev/null 2>&1 &
  local app=$!
  pids+=("$app")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --class sitemap-links.exe | head -n 1)
  # Into 编辑框_地图 (336, 16, 192 x 32), the address, then a click on 按钮1
  # (320, 88, 168 x 48), in the client area.
  xdotool mousemove --window "$window" "$(scale 432)" "$(scale 32)" click 1
  sleep 0.3
  xdotool type --delay 2 "$address"
  xdotool mousemove --window "$window" "$(scale 404)" "$(scale 112)" click 1
  wait_until 10 test -s "$work/url.txt" || true
  # Away from the hyperlinks, and time for the box to be drawn.
  xdotool mousemove --window "$window" "$(scale 520)" "$(scale 140)"
  sleep 1
  import -window "$window" "$file"
  xdotool key --window "$window" Escape
  wait_until 5 eval '! kill -0 "$app" 2>/dev/null' || true
  echo "screenshot: $file ($(wc -l <"$work/url.txt") links saved)"
}

mkdir -p docs
shoot 96 docs/screenshot-windows.png
shoot 144 docs/screenshot-windows-144dpi.png
exec 3>&-

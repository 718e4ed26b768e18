#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows program under Wine, after one
# click on a small sitemap served on 127.0.0.1, with the links in the box. It
# runs under an Xvfb of its own (no window manager, hence no title bar), in a
# copy of the build's Wine prefix, with a Chinese locale made for it alone in
# the work folder: Wine then draws the Chinese captions with the Chinese font
# installed (fonts-wqy-zenhei), as a Chinese Windows does. The build folders
# can be chosen:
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
  # The server of the prefix copy only; the build's own prefix is left alone.
  if ((wine_started)); then WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cp -a build-windows-deps/wine "$work/wine"
export WINEPREFIX=$work/wine WINEDEBUG=-all
mkdir -p "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
chinese=(env LOCPATH="$work/locale" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)
start_xvfb 1024x768x24
pids+=("$xvfb_pid")
"${chinese[@]}" wineserver -p
wine_started=1
"${chinese[@]}" scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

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

"${chinese[@]}" scripts/wine-run.sh "$work/sitemap-links.exe" </dev/null >/dev/null 2>&1 &
app=$!
pids+=("$app")
window=$(timeout 30 xdotool search --sync --onlyvisible --class sitemap-links.exe | head -n 1)
# Into 编辑框_地图 (336, 16, 192 x 32), the address, then a click on 按钮1
# (320, 88, 168 x 48), in the client area.
xdotool mousemove --window "$window" 432 32 click 1
sleep 0.3
xdotool type --delay 2 "$address"
xdotool mousemove --window "$window" 404 112 click 1
wait_until 10 test -s "$work/url.txt" || true
# Away from the hyperlinks, and time for the box to be drawn.
xdotool mousemove --window "$window" 520 140
sleep 1

mkdir -p docs
import -window "$window" docs/screenshot-windows.png
xdotool key --window "$window" Escape
wait_until 5 eval '! kill -0 "$app" 2>/dev/null' || true
exec 3>&-
echo "screenshot: docs/screenshot-windows.png ($(wc -l <"$work/url.txt") links saved)"

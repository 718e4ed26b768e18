#!/usr/bin/env bash
# Checks scripts/install.sh and scripts/uninstall.sh in a temporary HOME: the
# desktop entry and the metainfo validate, the installed launcher starts the
# program, a click on a sitemap served on 127.0.0.1 writes url.txt into the
# program's own folder, the installed sitemap-links-cli reads the same sitemap,
# man finds its page, and uninstalling leaves nothing but that url.txt.
# Needs a display (scripts/test.sh starts Xvfb) and build/app_sitemap_serve.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

home=$(mktemp -d)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 3>&- || true
  rm -rf "$home" "$work"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

HOME=$home XDG_DATA_HOME="" XDG_CONFIG_HOME="" scripts/install.sh >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install.sh failed"; }
program_dir=$home/.local/lib/sitemap-links
for program in sitemap-links sitemap-links-cli; do
  [[ -x $home/.local/bin/$program && -x $program_dir/$program ]] || fail "no $program or its launcher"
done

# The manual through the launcher's folder on the PATH, and the completions.
if command -v man >/dev/null; then
  page=$(HOME=$home PATH="$home/.local/bin:$PATH" MANPATH="" man -w sitemap-links-cli) ||
    fail "man finds no sitemap-links-cli page"
  [[ $page == "$home"/* ]] || fail "man found $page instead of the installed page"
fi
for completion in .local/share/bash-completion/completions/sitemap-links-cli \
  .local/share/zsh/site-functions/_sitemap-links-cli .config/fish/completions/sitemap-links-cli.fish; do
  [[ -f $home/$completion ]] || fail "no $completion"
done

desktop-file-validate "$home"/.local/share/applications/*.desktop || fail "desktop entry"
appstreamcli validate --no-net "$home"/.local/share/metainfo/*.metainfo.xml >"$work/as.log" ||
  { cat "$work/as.log"; fail "metainfo"; }

# A sitemap of three addresses, served until descriptor 3 closes.
printf '<urlset><url><loc>https://a.example/1</loc></url><url><loc>https://a.example/2</loc></url><url><loc>https://a.example/3</loc></url></urlset>' >"$work/sitemap.xml"
serve_sitemap build/app_sitemap_serve "$work/sitemap.xml" "$work"
pids+=("$sitemap_server_pid")
address=$sitemap_address
[[ -n $address ]] || fail "the sitemap server did not start"

# Started from elsewhere, through the launcher on the PATH.
(cd / && HOME=$home PATH="$home/.local/bin:$PATH" exec sitemap-links) &
app=$!
pids+=("$app")
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
[[ -n $window ]] || fail "no window"
xdotool windowfocus --sync "$window"
# The address box has the focus when the window opens.
xdotool type --delay 2 "$address"
# The centre of 按钮1 (320, 88, 168 x 48).
xdotool mousemove --window "$window" 404 112 click 1
wait_until 10 test -s "$program_dir/url.txt" || true
printf 'https://a.example/1\r\nhttps://a.example/2\r\nhttps://a.example/3\r\n' >"$work/expected"
cmp -s "$work/expected" "$program_dir/url.txt" || fail "url.txt in $program_dir: $(od -c "$program_dir/url.txt" | head)"
[[ ! -e $home/url.txt && ! -e /url.txt ]] || fail "url.txt written elsewhere"
# Esc closes the window and ends the program, with success.
xdotool windowfocus --sync "$window" key Escape || fail "Esc could not be sent to the window"
wait_until 10 eval '! kill -0 "$app" 2>/dev/null' || fail "Esc did not close the program"
wait "$app" || fail "the program closed by Esc ended with status $?"

# The command-line front end, through its launcher, on the same sitemap: the
# same addresses, with its own line ends.
tr -d '\r' <"$work/expected" >"$work/expected-cli"
(cd / && HOME=$home PATH="$home/.local/bin:$PATH" timeout 20 sitemap-links-cli --quiet "$address") \
  >"$work/cli.txt" || fail "sitemap-links-cli failed"
cmp -s "$work/expected-cli" "$work/cli.txt" || fail "sitemap-links-cli printed: $(head -c 300 "$work/cli.txt")"

HOME=$home XDG_DATA_HOME="" XDG_CONFIG_HOME="" scripts/uninstall.sh >/dev/null
left=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $left == "./.local ./.local/lib ./.local/lib/sitemap-links ./.local/lib/sitemap-links/url.txt " ]] ||
  fail "left after uninstall: $left"
echo "check-install: installed, started from the launcher, url.txt in its folder, the CLI read the sitemap, uninstalled"

#!/usr/bin/env bash
# The command-line program against its two peers on one site tree served on
# 127.0.0.1: 10 sitemaps x 50,000 addresses behind robots.txt and an index,
# every other one gzipped, and --check and --format jsonl against the plain
# list on the same tree; then jsonl against the list on the same tree whose
# pages carry images, alternates, videos and news. Then the program's peak
# memory at 100,000 and at 1,000,000 addresses.
#
#   bench/cli/run.sh [CLI] [SITEMAPPER_DIR]
#
# CLI: the program (default build/sitemap-links-cli). SITEMAPPER_DIR: a folder
# where `npm install sitemapper@4.1.6` was run (skipped when missing).
# The Python peer's Debian packages are installed when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib.sh"
install_missing python3 python3-lxml bc time
program=$(realpath "${1:-$here/../../build/sitemap-links-cli}")
sitemapper=${2:-}
runs=${RUNS:-3}

servers=()
cleanup() { for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# Starts a site of $1 children x $2 addresses; sets $port.
serve() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  python3 "$here/site_server.py" "$1" "$2" >"$fifo" &
  servers+=($!)
  read -r port <"$fifo"
  rm -f "$fifo"
}

# Best wall time and best CPU time (user + system) of $runs runs of the
# command, in seconds, as "WALL CPU"; its output's first word must be $expected.
best() {
  local expected=$1 wall=999999 cpu=999999 out times w c
  shift
  times=$(mktemp)
  for _ in $(seq "$runs"); do
    out=$(/usr/bin/time -f '%e %U %S' -o "$times" "$@")
    if [ "${out%% *}" != "$expected" ]; then
      echo "run.sh: $* found '$out', not $expected" >&2
      exit 1
    fi
    read -r w u s <"$times"
    c=$(echo "$u + $s" | bc)
    wall=$(echo "if ($w < $wall) $w else $wall" | bc)
    cpu=$(echo "if ($c < $cpu) $c else $cpu" | bc)
  done
  rm -f "$times"
  printf '%.2f %.2f' "$wall" "$cpu"
}

# "W s wall, C s CPU" and, against the CLI's, "(N x, M x)".
show() {
  local name=$1 wall cpu
  read -r wall cpu <<<"$2"
  if [ -n "${3:-}" ]; then
    local cliWall cliCpu
    read -r cliWall cliCpu <<<"$3"
    printf '%-22s %6s s wall, %6s s CPU  (%s x and %s x the CLI'"'"'s)\n' "$name:" "$wall" "$cpu" \
      "$(echo "scale=1; $wall / $cliWall" | bc)" "$(echo "scale=1; $cpu / $cliCpu" | bc)"
  else
    printf '%-22s %6s s wall, %6s s CPU\n' "$name:" "$wall" "$cpu"
  fi
}

peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

serve 10 50000
site=http://127.0.0.1:$port/
echo "site: $site (10 sitemaps x 50,000 addresses, every other one gzipped)"
# The program's addresses counted as they come out.
cli=$(best 500000 sh -c '"$0" --quiet "$1" | wc -l' "$program" "$site")
show sitemap-links-cli "$cli"
# --check on the same tree: every rule on every entry (these pages are on
# another host than their sitemaps, so each one is a finding, counted past
# the first hundred a document); its summary's address count compared.
check=$(best 500,000 sh -c '"$0" --quiet --check "$1" | tail -n 1 | cut -d" " -f4' "$program" "$site")
show "sitemap-links-cli --check" "$check" "$cli"
read -r checkWall _ <<<"$check"
read -r cliWall _ <<<"$cli"
echo "--check against the address list: $(echo "scale=2; $checkWall / $cliWall" | bc) x the wall time (at most 2)"
show "python3 lxml walker" "$(best 500000 /usr/bin/python3 "$here/lxml_walker.py" "$site")" "$cli"
if [ -n "$sitemapper" ] && [ -d "$sitemapper/node_modules/sitemapper" ]; then
  cp "$here/sitemapper_walker.cjs" "$sitemapper/"
  show "sitemapper 4.1.6" \
    "$(cd "$sitemapper" && best 500000 node sitemapper_walker.cjs "${site}sitemap_index.xml")" "$cli"
else
  echo "sitemapper 4.1.6:      skipped (no SITEMAPPER_DIR with it installed)"
fi
# Every field as JSON lines, the same addresses counted.
ratio() {
  local a b
  read -r a _ <<<"$1"
  read -r b _ <<<"$2"
  echo "scale=2; $a / $b" | bc
}
jsonl=$(best 500000 sh -c '"$0" --quiet --format jsonl "$1" | wc -l' "$program" "$site")
show "sitemap-links-cli jsonl" "$jsonl" "$cli"
echo "--format jsonl against the address list: $(ratio "$jsonl" "$cli") x the wall time (at most 1.5)"
echo "CLI peak memory, 500,000 addresses: $(peak_kb "$program" --quiet "$site") KB"
echo "CLI peak memory, same with --unique: $(peak_kb "$program" --quiet --unique "$site") KB"
echo "CLI peak memory, same with --check:  $(peak_kb "$program" --quiet --check "$site") KB"

serve 10 50000 extensions
rich=http://127.0.0.1:$port/
richTxt=$(best 500000 sh -c '"$0" --quiet "$1" | wc -l' "$program" "$rich")
show "with extensions, txt" "$richTxt"
richJsonl=$(best 500000 sh -c '"$0" --quiet --format jsonl "$1" | wc -l' "$program" "$rich")
show "with extensions, jsonl" "$richJsonl" "$richTxt"
echo "--format jsonl with every extension against the address list: $(ratio "$richJsonl" "$richTxt") x the wall time (at most 1.5)"
echo "CLI peak memory, same with extensions as jsonl: $(peak_kb "$program" --quiet --format jsonl "$rich") KB (at most 65,536)"

serve 10 10000
echo "CLI peak memory, 100,000 addresses:   $(peak_kb "$program" --quiet "http://127.0.0.1:$port/") KB"
serve 10 100000
echo "CLI peak memory, 1,000,000 addresses: $(peak_kb "$program" --quiet "http://127.0.0.1:$port/") KB"

#!/usr/bin/env bash
# The command-line program against its two peers on one site tree served on
# 127.0.0.1: 10 sitemaps x 50,000 addresses behind robots.txt and an index,
# every other one gzipped. Then the program's peak memory at 100,000 and at
# 1,000,000 addresses.
#
#   bench/cli/run.sh [CLI] [SITEMAPPER_DIR]
#
# CLI: the program (default build/sitemap-links-cli). SITEMAPPER_DIR: a folder
# where `npm install sitemapper@4.1.6` was run (skipped when missing).
# The Python peer needs Debian's python3-lxml.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "${1:-$here/../../build/sitemap-links-cli}")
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

# Best wall time of $runs runs of the command, in seconds; its output's first
# word must be $expected.
best() {
  local expected=$1 best=999999 start end took out
  shift
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    out=$("$@")
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ "${out%% *}" != "$expected" ]; then
      echo "run.sh: $* found '$out', not $expected" >&2
      exit 1
    fi
    best=$(echo "if ($took < $best) $took else $best" | bc)
  done
  printf '%.3f' "$best"
}

count_cli() { "$cli" --quiet "$@" | wc -l; }
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

serve 10 50000
site=http://127.0.0.1:$port/
echo "site: $site (10 sitemaps x 50,000 addresses, every other one gzipped)"
cli_time=$(best 500000 count_cli "$site")
echo "sitemap-links-cli:     ${cli_time} s"
lxml_time=$(best 500000 /usr/bin/python3 "$here/lxml_walker.py" "$site")
echo "python3 lxml walker:   ${lxml_time} s  ($(echo "scale=1; $lxml_time / $cli_time" | bc) x the CLI's time)"
if [ -n "$sitemapper" ] && [ -d "$sitemapper/node_modules/sitemapper" ]; then
  cp "$here/sitemapper_walker.cjs" "$sitemapper/"
  node_time=$(cd "$sitemapper" && best 500000 node sitemapper_walker.cjs "${site}sitemap_index.xml")
  echo "sitemapper 4.1.6:      ${node_time} s  ($(echo "scale=1; $node_time / $cli_time" | bc) x the CLI's time)"
else
  echo "sitemapper 4.1.6:      skipped (no SITEMAPPER_DIR with it installed)"
fi
echo "CLI peak memory, 500,000 addresses: $(peak_kb "$cli" --quiet "$site") KB"
echo "CLI peak memory, same with --unique: $(peak_kb "$cli" --quiet --unique "$site") KB"

serve 10 10000
echo "CLI peak memory, 100,000 addresses:   $(peak_kb "$cli" --quiet "http://127.0.0.1:$port/") KB"
serve 10 100000
echo "CLI peak memory, 1,000,000 addresses: $(peak_kb "$cli" --quiet "http://127.0.0.1:$port/") KB"

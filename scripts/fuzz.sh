#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS-PER-TARGET]: installs what is missing
# (scripts/setup.sh), builds the libFuzzer targets in build-fuzz with clang and
# runs each over its seed corpus (fuzz/corpus/NAME), with its dictionary where
# there is one (fuzz/dict/NAME.dict), for the time given: 30 seconds by
# default, as many targets at once as there are cores (SL_FUZZ_JOBS to
# change). New inputs and crash reproducers go to a directory under /tmp,
# never into the repository. Prints per target the executions and what was
# found; exits non-zero when a target crashed, timed out or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS-PER-TARGET]" >&2
  exit 2
fi
jobs=${SL_FUZZ_JOBS:-$(nproc)}
targets=(text url headers cookies regexp variant transport_checks link_trim)

scripts/setup.sh
# clang with its libFuzzer runtime, or nothing to build with.
for tool in clang clang++ cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz.sh: $tool is missing (Debian: apt-get install clang libclang-rt-14-dev cmake)" >&2
    exit 1
  fi
done
probe=$(mktemp -d /tmp/sl-fuzz-probe.XXXXXX)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
  >"$probe/log" 2>&1; then
  echo "fuzz.sh: clang++ cannot link libFuzzer (Debian: apt-get install libclang-rt-14-dev):" >&2
  sed 's/^/  /' "$probe/log" >&2
  exit 1
fi
rm -rf "$probe"
trap - EXIT

CC=clang CXX=clang++ build build-fuzz -DSL_BUILD_FUZZ=ON -DSL_BUILD_TESTS=OFF \
  -DSL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -- sl_fuzz_targets

work=$(mktemp -d /tmp/sl-fuzz.XXXXXX)
echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, $jobs at a time; work in $work"

# run_target NAME: fuzzes a copy of the seed corpus and leaves the fuzzer's
# exit code (0: nothing found) in NAME.rc.
run_target() {
  local name=$1 status=0 dict=()
  if [[ -f fuzz/dict/$name.dict ]]; then dict=(-dict="fuzz/dict/$name.dict"); fi
  mkdir -p "$work/corpus/$name" "$work/artifacts/$name"
  if [[ -d fuzz/corpus/$name ]]; then cp -r "fuzz/corpus/$name/." "$work/corpus/$name/"; fi
  "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" \
    "${dict[@]}" "$work/corpus/$name" >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.rc"
}

for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_target "$name" &
done
wait

failed=0
printf '%-18s %14s  %s\n' target executions finding
for name in "${targets[@]}"; do
  status=$(cat "$work/$name.rc" 2>/dev/null || echo missing)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
  artifact=$(find "$work/artifacts/$name" -type f | head -1)
  if [[ $status == 0 && -z $artifact ]]; then
    finding="nothing"
  else
    failed=1
    reason=$(grep -m1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|check failed' \
      "$work/$name.log" || true)
    finding="FOUND (exit $status): ${reason:-see $work/$name.log}"
    if [[ -n $artifact ]]; then
      finding+=$'\n'"    reproduce: build-fuzz/fuzz/fuzz_$name $artifact"
    fi
    finding+=$'\n'"    log: $work/$name.log"
  fi
  printf '%-18s %14s  %s\n' "$name" "${executions:-?}" "$finding"
done

if ((failed)); then
  echo "fuzz.sh: a target found a fault; inputs and logs are kept in $work" >&2
  exit 1
fi
rm -rf "$work"

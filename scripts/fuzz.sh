#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS-PER-TARGET]: installs what is missing
# (scripts/setup.sh), builds the libFuzzer targets with clang twice, plain in
# build-fuzz-plain and with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz, and runs each over its seed corpus (fuzz/corpus/NAME), with its
# dictionary where there is one (fuzz/dict/NAME.dict), for the time given
# (30 seconds by default): the first half plain, where inputs run fastest,
# the second half with the checks, over the corpus the first half grew. As
# many targets at once as there are cores (SL_FUZZ_JOBS to change). New
# inputs and crash reproducers go to a directory under /tmp, never into the
# repository. Prints per target the executions and what was found; exits
# non-zero when a target crashed, leaked, timed out or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS-PER-TARGET]" >&2
  exit 2
fi
jobs=${SL_FUZZ_JOBS:-$(nproc)}
targets=(text url headers cookies regexp variant transport_checks link_trim document robots address
  options)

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

CC=clang CXX=clang++ build build-fuzz-plain -DSL_BUILD_FUZZ=ON -DSL_FUZZ_SANITIZERS= \
  -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -- sl_fuzz_targets
CC=clang CXX=clang++ build build-fuzz -DSL_BUILD_FUZZ=ON -DSL_FUZZ_SANITIZERS=address,undefined \
  -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -- sl_fuzz_targets
plain_seconds=$(((seconds + 1) / 2))
checked_seconds=$((seconds - plain_seconds))

work=$(mktemp -d /tmp/sl-fuzz.XXXXXX)
echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, $jobs at a time; work in $work"

# run_target NAME: fuzzes a copy of the seed corpus, plain then checked, and
# leaves the first non-zero exit code of the two (0: nothing found) in NAME.rc.
run_target() {
  local name=$1 status=0 dict=() build time
  if [[ -f fuzz/dict/$name.dict ]]; then dict=(-dict="fuzz/dict/$name.dict"); fi
  mkdir -p "$work/corpus/$name" "$work/artifacts/$name"
  if [[ -d fuzz/corpus/$name ]]; then cp -r "fuzz/corpus/$name/." "$work/corpus/$name/"; fi
  for build in plain checked; do
    time=$plain_seconds
    local program=build-fuzz-plain/fuzz/fuzz_$name
    if [[ $build == checked ]]; then
      time=$checked_seconds
      program=build-fuzz/fuzz/fuzz_$name
    fi
    ((time > 0)) || continue
    "$program" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" \
      "${dict[@]}" "$work/corpus/$name" >"$work/$name.$build.log" 2>&1 || status=$?
    if ((status)); then break; fi
  done
  echo "$status" >"$work/$name.rc"
}

for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_target "$name" &
done
wait

failed=0
# executions NAME BUILD: the inputs one run went through.
executions() {
  if [[ -f $work/$1.$2.log ]]; then
    sed -n 's/^stat::number_of_executed_units: *//p' "$work/$1.$2.log" | tail -1
  fi
}

printf '%-18s %12s %12s  %s\n' target plain checked finding
for name in "${targets[@]}"; do
  status=$(cat "$work/$name.rc" 2>/dev/null || echo missing)
  artifact=$(find "$work/artifacts/$name" -type f | head -1)
  if [[ $status == 0 && -z $artifact ]]; then
    finding="nothing"
  else
    failed=1
    log=$(ls -t "$work/$name".*.log | head -1)
    reason=$(grep -m1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|check failed' \
      "$log" || true)
    finding="FOUND (exit $status): ${reason:-see $log}"
    if [[ -n $artifact ]]; then
      finding+=$'\n'"    reproduce: build-fuzz/fuzz/fuzz_$name $artifact"
    fi
    finding+=$'\n'"    log: $log"
  fi
  plain=$(executions "$name" plain)
  checked=$(executions "$name" checked)
  printf '%-18s %12s %12s  %s\n' "$name" "${plain:--}" "${checked:--}" "$finding"
done

if ((failed)); then
  echo "fuzz.sh: a target found a fault; inputs and logs are kept in $work" >&2
  exit 1
fi
rm -rf "$work"

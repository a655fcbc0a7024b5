#!/usr/bin/env bash
# Builds the fuzz targets (clang 14, ASan + UBSan) in their own build folder and runs each one for
# the given seconds (default 20) from its seed corpus, at most FUZZ_JOBS (default 3) at a time.
# Prints per target: executions, coverage (libFuzzer's cov and ft at the end), crashes. Exits 1
# when a target crashed; its input is under <build>/fuzz-artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#   FUZZ_BUILD_DIR (default build-fuzz/), FUZZ_JOBS, FUZZ_BUILD_JOBS (default 3)
#
# Inputs that reach new code are kept in <build>/fuzz-corpus/<target>/, never in the repository's
# seed corpus; a crashing input worth keeping is copied there by hand once the fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-3}

"$root/scripts/setup.sh" --fuzz >/dev/null
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DLUMIVO_FUZZ=ON -DLUMIVO_BUILD_TESTS=OFF -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets --parallel "${FUZZ_BUILD_JOBS:-3}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

run_target() {
  local name=$1 corpus="$build/fuzz-corpus/$1" artifacts="$build/fuzz-artifacts/$1/"
  mkdir -p "$corpus" "$artifacts"
  # One input may not run longer than 25 s, nor the whole process grow past 4 GiB. Inputs may be
  # as long as the deep-nesting seeds (200 KB); JSON targets mutate with their dictionary.
  local dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096 \
    -max_len=262144 "${dict[@]}" -artifact_prefix="$artifacts" "$corpus" "$root/fuzz/corpus/$name" \
    >"$build/fuzz-logs/$name.log" 2>&1 || true
}

mkdir -p "$build/fuzz-logs"
running=0
for name in "${targets[@]}"; do
  rm -f "$build/fuzz-artifacts/$name/"*
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-26s %12s %8s %8s %8s\n' target executions cov ft crashes
for name in "${targets[@]}"; do
  log="$build/fuzz-logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(find "$build/fuzz-artifacts/$name" -type f | wc -l)
  if [ -z "$execs" ] && [ "$crashes" -eq 0 ]; then
    crashes="?" # the run ended without its final statistics: see the log
  fi
  printf '%-26s %12s %8s %8s %8s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "$crashes"
  if [ "$crashes" != 0 ]; then
    failed=1
    echo "  log: $log"
    find "$build/fuzz-artifacts/$name" -type f -printf '  input: %p\n'
  fi
done
exit "$failed"

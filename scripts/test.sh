#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Exits non-zero when any test fails.
# Usage: scripts/test.sh [--sanitize] [ctest options...]
#   --sanitize  builds into build-asan/ with AddressSanitizer, LeakSanitizer and
#               UndefinedBehaviorSanitizer and fails when any process of the run wrote a report
#               (see scripts/sanitizer/env.sh).
# JOBS limits the parallel compilers and tests (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A folder first built by run.sh has them off.
export CMAKE_ARGS="-DLUMIVO_BUILD_TESTS=ON -DLUMIVO_BUILD_BENCH=ON ${CMAKE_ARGS:-}"
if [ "${1:-}" = --sanitize ]; then
  shift
  export BUILD_DIR=${BUILD_DIR:-$root/build-asan}
  # Benchmarks measure nothing under the sanitizers: not built.
  export CMAKE_ARGS="${CMAKE_ARGS:-} -DLUMIVO_SANITIZE=ON -DLUMIVO_BUILD_BENCH=OFF"
  . "$root/scripts/sanitizer/env.sh"
fi
"$root/scripts/setup.sh" --test
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 300 "$@"

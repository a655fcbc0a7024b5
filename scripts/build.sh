#!/usr/bin/env bash
# Configures and builds into build/ (override with BUILD_DIR): everything, or only the targets
# given as arguments. A build folder keeps one build type: the one it was configured with, else
# BUILD_TYPE, else Release (debug information would cost a quarter of the build time;
# BUILD_TYPE=RelWithDebInfo gives it back in a folder of its own). JOBS limits the parallel
# compilers (default: every core); CMAKE_ARGS adds configure options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
configured=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
type=${configured:-${BUILD_TYPE:-Release}}
if [ -n "$configured" ] && [ -n "${BUILD_TYPE:-}" ] && [ "$BUILD_TYPE" != "$configured" ]; then
  echo "build: $build is a $configured build; choose another BUILD_DIR for $BUILD_TYPE" >&2
  exit 2
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
# shellcheck disable=SC2086 # CMAKE_ARGS is a list of options
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"

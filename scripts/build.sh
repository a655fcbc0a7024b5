#!/usr/bin/env bash
# Configures and builds everything into build/ (override with BUILD_DIR). A release build by
# default: debug information would cost a quarter of the build time (BUILD_TYPE=RelWithDebInfo
# gives it back). JOBS limits the parallel compilers (default: every core); CMAKE_ARGS adds
# configure options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck disable=SC2086 # CMAKE_ARGS is a list of options
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"

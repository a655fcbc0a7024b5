#!/bin/bash
# Builds the agent for a release, packs it as a signed update with its manifest, and builds the
# Debian package.
#
#   release.sh VERSION SECRET_KEY PUBLIC_KEY BASE_URL OUT_DIR [BUILD_DIR]
#
# PUBLIC_KEY is the .pub file of SECRET_KEY: the agent is built to accept only packages signed by
# it. OUT_DIR receives the update package, its .minisig, lumivo_remote_agent_update.json and
# lumivo-remote-agent_VERSION_amd64.deb. Serve the first three at BASE_URL. BUILD_DIR defaults to
# build-release/ (a Release build of its own); JOBS limits the parallel compilers.
set -euo pipefail

if [[ $# -lt 5 ]]; then
  sed -n '2,11p' "$0" >&2
  exit 2
fi
version="$1"
secret_key="$2"
public_key_line="$(sed -n 2p "$3")"
base_url="$4"
out_dir="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="${6:-$repo/build-release}"

"$repo/scripts/setup.sh" --package
# A folder of its own: the version and the key are built in.
# shellcheck disable=SC2086 # CMAKE_ARGS is a list of options
cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMIVO_AGENT_VERSION="$version" -DLUMIVO_UPDATE_PUBLIC_KEY="$public_key_line" \
  -DLUMIVO_BUILD_TESTS=OFF -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_BUILD_TOOLS=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel "${JOBS:-$(nproc)}" \
  --target lumivo-remote-agent lumivoctl lumivoctl_docs lumivo_deb_docs

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cmake --install "$build_dir" --prefix "$tree" --component agent --strip >/dev/null
"$here/pack-update.sh" "$tree" "$version" "$secret_key" "$base_url" "$out_dir" >/dev/null
"$here/build-deb.sh" "$build_dir" "$out_dir" >/dev/null
ls -1 "$out_dir"

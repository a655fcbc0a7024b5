#!/bin/bash
# Builds the agent for a release, packs it as a signed update with its manifest, and builds the
# Debian package.
#
#   release.sh VERSION SECRET_KEY PUBLIC_KEY BASE_URL OUT_DIR [BUILD_DIR]
#
# PUBLIC_KEY is the .pub file of SECRET_KEY: the agent is built to accept only packages signed by
# it. OUT_DIR receives the update package, its .minisig, lumivo_remote_agent_update.json and
# lumivo-remote-agent_VERSION_amd64.deb. Serve the first three at BASE_URL.
set -euo pipefail

if [[ $# -lt 5 ]]; then
  sed -n '2,10p' "$0" >&2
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

cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMIVO_AGENT_VERSION="$version" -DLUMIVO_UPDATE_PUBLIC_KEY="$public_key_line" \
  -DLUMIVO_BUILD_TESTS=OFF -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_BUILD_TOOLS=OFF
cmake --build "$build_dir" --target lumivo-remote-agent

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cmake --install "$build_dir" --prefix "$tree" --component agent --strip
"$here/pack-update.sh" "$tree" "$version" "$secret_key" "$base_url" "$out_dir"

(cd "$build_dir" && cpack -G DEB -B "$out_dir" >/dev/null)
rm -rf "$out_dir/_CPack_Packages"
ls -1 "$out_dir"

#!/bin/bash
# Packs an installed agent tree as a signed update and writes its manifest.
#
#   pack-update.sh TREE VERSION SECRET_KEY BASE_URL OUT_DIR
#
# TREE is an install prefix of the agent (bin/, lib/, share/). The package is
# OUT_DIR/lumivo-remote-agent-VERSION-linux.zip, holding the tree and install_linux.sh in one
# top-level folder; its minisign signature goes beside it (.minisig) and the manifest
# OUT_DIR/lumivo_remote_agent_update.json names it under BASE_URL. SECRET_KEY is a minisign secret
# key; minisign asks for its password when it has one. ZIP_LEVEL (0-9, default 6) sets the
# compression.
set -euo pipefail

if [[ $# -ne 5 ]]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
tree="$(cd "$1" && pwd)"
version="$2"
secret_key="$3"
base_url="${4%/}"
out_dir="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

[[ -x "$tree/bin/lumivo-remote-agent" ]] || { echo "pack-update: $tree/bin/lumivo-remote-agent missing" >&2; exit 1; }
[[ "$version" =~ ^[0-9A-Za-z.+~-]+$ ]] || { echo "pack-update: bad version '$version'" >&2; exit 1; }
mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
name="lumivo-remote-agent-$version-linux.zip"
package="$out_dir/$name"

staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
folder="$staging/lumivo-remote-agent-$version"
mkdir "$folder"
cp -a "$tree/." "$folder/"
install -m 0755 "$here/install_linux.sh" "$folder/install_linux.sh"

rm -f "$package" "$package.minisig"
(cd "$staging" && zip -q -r -y "-${ZIP_LEVEL:-6}" "$package" "lumivo-remote-agent-$version")
minisign -S -s "$secret_key" -m "$package" -x "$package.minisig" -t "lumivo-remote-agent $version linux" >/dev/null

printf '{\n  "version": "%s",\n  "linux": {\n    "version": "%s",\n    "url": "%s/%s"\n  }\n}\n' \
  "$version" "$version" "$base_url" "$name" >"$out_dir/lumivo_remote_agent_update.json"
echo "$package"

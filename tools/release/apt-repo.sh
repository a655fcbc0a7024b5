#!/bin/bash
# Makes (or refreshes) a flat apt repository of the agent's Debian packages, signed with OpenPGP, so
# machines whose agent is a root-owned package install update through apt like every other package.
# Serve REPO_DIR as it is, for example as apt/ inside the reference server's --update-dir folder; a
# site then adds
#   deb [signed-by=/usr/share/keyrings/lumivo-remote-agent.gpg] https://SERVER/updates/apt/ ./
#
#   apt-repo.sh REPO_DIR DEB...
#
# The signing key is gpg's default one (GNUPGHOME chooses the key ring, APT_REPO_KEY a key in it).
set -euo pipefail

if [[ $# -lt 2 ]]; then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
repo="$1"
shift
mkdir -p "$repo"
cp -f "$@" "$repo/"
cd "$repo"
dpkg-scanpackages --multiversion . /dev/null 2>/dev/null >Packages
gzip -9nkf Packages

checksums() {  # checksums TOOL: one " <sum> <size> <name>" line per index
  local name
  for name in Packages Packages.gz; do
    printf ' %s %s %s\n' "$("$1" "$name" | cut -d' ' -f1)" "$(stat -c %s "$name")" "$name"
  done
}
{
  echo "Origin: Lumivo"
  echo "Label: lumivo-remote-agent"
  echo "Date: $(LC_ALL=C date -Ru)"
  echo "MD5Sum:"
  checksums md5sum
  echo "SHA256:"
  checksums sha256sum
} >Release

key=()
[[ -n "${APT_REPO_KEY:-}" ]] && key=(--local-user "$APT_REPO_KEY")
rm -f InRelease Release.gpg
gpg --batch --yes "${key[@]}" --clearsign --output InRelease Release
gpg --batch --yes "${key[@]}" --armor --detach-sign --output Release.gpg Release

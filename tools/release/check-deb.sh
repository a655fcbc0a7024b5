#!/bin/bash
# Checks a built Debian package of the agent: lintian finds no error, and an install into a
# throw-away root (dpkg --root, its maintainer script run outside a chroot) puts every file where
# an administrator looks for it, gives the agent its capability where the filesystem keeps one, and
# a purge leaves nothing behind. Root only (dpkg --root writes files owned by root); exits 77
# (skipped) otherwise.
#
# Given the reference management server, it also serves the package as a signed apt repository
# (apt-repo.sh) and has apt fetch it through the signature, and refuse the repository once its
# package index is altered.
#
#   check-deb.sh PACKAGE.deb|BUILD_DIR [MGMT_SERVER]
#   (a build folder is packed first with build-deb.sh, as the CTest test does)
set -euo pipefail

target="${1:?usage: check-deb.sh PACKAGE.deb|BUILD_DIR [MGMT_SERVER]}"
server="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ "$(id -u)" -ne 0 ]]; then
  echo "check-deb: skipped: installing into a throw-away root needs root"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [[ -d "$target" ]]; then
  deb="$("$here/build-deb.sh" "$target" "$work/out")"
else
  deb="$(realpath "$target")"
fi
name=lumivo-remote-agent
version="$(dpkg-deb --field "$deb" Version)"
prefix=/opt/$name
failures=0
fail() { echo "check-deb: FAIL: $*" >&2; failures=$((failures + 1)); }

# File names carry the package's one version, or none.
[[ "$(basename "$deb")" == "${name}_${version}_"*.deb ]] || fail "file name $(basename "$deb") is not version $version"
others="$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -E '[0-9]+\.[0-9]+\.[0-9]+' | grep -vF "$version" || true)"
[[ -z "$others" ]] || fail "another version in file names: $others"

if command -v lintian >/dev/null; then
  # Errors fail; warnings and the rest are shown.
  lintian --no-cfg --fail-on error "$deb" || fail "lintian found errors"
else
  fail "lintian is missing (scripts/setup.sh --test)"
fi

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends)
# The package's dependencies are not in the empty root: dpkg's complaints about them go to a log.
"${dpkg_root[@]}" --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }

expect() {  # expect TEST PATH WHAT
  test "$1" "$root$2" || fail "$2: $3"
}
expect -x "$prefix/bin/$name" "the agent"
expect -x "$prefix/bin/lumivoctl" "lumivoctl"
for command in "$name" lumivoctl; do
  [[ "$(readlink "$root/usr/bin/$command")" == "$prefix/bin/$command" ]] || fail "/usr/bin/$command does not lead to $prefix/bin/$command"
  expect -s "/usr/share/man/man1/$command.1.gz" "no manual page"
  zcat "$root/usr/share/man/man1/$command.1.gz" | grep -q '^\.TH' || fail "$command.1.gz is no manual page"
done
expect -s /usr/share/bash-completion/completions/lumivoctl "no bash completion"
# Nothing that man or bash would look for lies where they never look.
[[ ! -e "$root$prefix/share/man" && ! -e "$root$prefix/share/bash-completion" ]] || fail "documents left under $prefix/share"
expect -s "/usr/share/doc/$name/copyright" "no copyright"
zcat "$root/usr/share/doc/$name/changelog.Debian.gz" | head -1 | grep -q "^$name ($version)" ||
  fail "changelog.Debian.gz does not start with version $version"
for entry in /usr/share/applications/$name.desktop /etc/xdg/autostart/$name.desktop; do
  grep -qx "TryExec=$prefix/bin/$name" "$root$entry" || fail "$entry has no TryExec"
done
[[ "$("$root$prefix/bin/lumivoctl" --version)" == *"$version"* ]] || fail "lumivoctl --version is not $version"
[[ "$("$root$prefix/bin/$name" --version)" == *"$version"* ]] || fail "the agent's --version is not $version"

# The capability, where this filesystem keeps one; then the capable agent run as an ordinary user
# from its real place, seen through a private mount namespace (the loader ignores $ORIGIN for it).
if command -v getcap >/dev/null; then
  if getcap "$root$prefix/bin/$name" | grep -q cap_net_bind_service; then
    if ! unshare --mount sh -c "mount --bind '$root/opt' /opt &&
         setpriv --reuid=65534 --regid=65534 --clear-groups $prefix/bin/$name --version" >/dev/null; then
      fail "the agent with its capability does not start as an ordinary user"
    fi
  else
    echo "check-deb: this filesystem keeps no capabilities; the postinst said so and went on"
  fi
fi

"${dpkg_root[@]}" --purge "$name" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg could not purge the package"; }
left="$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*')"
[[ -z "$left" ]] || fail "the purge left: $left"

# The package through apt from a signed repository the reference server serves on loopback.
check_apt_repository() {
  local updates="$work/updates" gnupg="$work/gnupg" apt="$work/apt" port=
  mkdir -p "$gnupg" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/fetched"
  chmod 700 "$gnupg"
  export GNUPGHOME="$gnupg"
  gpg --batch --quiet --passphrase '' --quick-gen-key 'Lumivo test repository <test@example.org>' ed25519 sign never 2>/dev/null
  gpg --batch --export >"$work/keyring.gpg"
  "$here/apt-repo.sh" "$updates/apt" "$deb" 2>/dev/null
  "$server" --port 0 --update-dir "$updates" --quiet >"$work/server.out" 2>&1 &
  local server_pid=$!
  for _ in $(seq 100); do
    port="$(sed -n 's/^listening on //p' "$work/server.out")"
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  echo "deb [signed-by=$work/keyring.gpg] http://127.0.0.1:$port/updates/apt/ ./" >"$apt/sources.list"
  : >"$apt/status"
  local options=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status" -o "Dir::Cache=$apt/cache"
    -o "Dir::Etc::PreferencesParts=$apt/parts" -o APT::Sandbox::User=root -o Debug::NoLocking=1
    -o Acquire::http::Proxy=DIRECT -o Acquire::Languages=none)
  if ! apt-get "${options[@]}" update >"$work/apt.log" 2>&1 || grep -q '^[WE]:' "$work/apt.log"; then
    cat "$work/apt.log" >&2
    fail "apt could not read the signed repository"
  elif ! (cd "$apt/fetched" && apt-get "${options[@]}" download "$name=$version" >"$work/apt.log" 2>&1) ||
       ! cmp -s "$deb" "$apt/fetched/$(basename "$deb")"; then
    cat "$work/apt.log" >&2
    fail "apt did not fetch the package from the repository"
  fi
  # An index altered after signing (another package's checksum, the way a substitute would be
  # offered) is refused.
  sed -i 's/^SHA256: .*/SHA256: 0000000000000000000000000000000000000000000000000000000000000000/' "$updates/apt/Packages"
  gzip -9nkf "$updates/apt/Packages"
  rm -rf "$apt/lists" && mkdir -p "$apt/lists/partial"
  apt-get "${options[@]}" update >"$work/apt.log" 2>&1 || true
  grep -q '^E:.*\(Hash Sum mismatch\|File has unexpected size\)' "$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt took an altered package index"; }
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  gpgconf --kill gpg-agent 2>/dev/null || true
}
if [[ -n "$server" ]]; then
  check_apt_repository
fi

if [[ $failures -ne 0 ]]; then
  echo "check-deb: $failures failures" >&2
  exit 1
fi
echo "check-deb: $(basename "$deb") passes"

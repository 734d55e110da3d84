#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a packager gets: every file in its
# place, icons of the sizes their folders name, a valid desktop entry and AppStream metadata, a
# manual page, and an installed program that starts.
# usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.vorkat.Vorkat
sizes=(16 24 32 48 64 128 256)
expected=(bin/vorkat share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/vorkat.6.gz)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${expected[@]}"; do [ -s "$prefix/$f" ] || fail "missing $f"; done
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "unexpected files: $(comm -23 <(echo "$actual") <(echo "$wanted"))"

for s in "${sizes[@]}"; do
  f="$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png"
  # The PNG header: signature, then the IHDR chunk with width and height.
  read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "$f is ${w}x${h}, not ${s}x${s}"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "AppStream metadata: $(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml")"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "metadata names no release $version"
zcat "$prefix/share/man/man6/vorkat.6.gz" | grep -q '^\.TH VORKAT 6' || fail "manual page"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man6/vorkat.6.gz" 2>&1 >/dev/null | grep . && fail "man warns"
fi

[ "$("$prefix/bin/vorkat" --version)" = "vorkat $version" ] || fail "installed --version"
echo "install_test: ${#expected[@]} files in place, entry and metadata valid, --version runs"

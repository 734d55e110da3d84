#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a packager gets: every file in its
# place, icons of the sizes their folders name, a valid desktop entry and AppStream metadata
# that name the installed program, a manual page and documents where the program says they are,
# a Debian changelog of this version, and an installed program that starts.
# usage: install_test.sh BUILD_DIR VERSION PREFIX GAMES_DIR
# (PREFIX: the prefix the build was configured for; GAMES_DIR: the program's folder under it)
set -euo pipefail
build=$1
version=$2
configured_prefix=$3
games=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.vorkat.Vorkat
sizes=(16 24 32 48 64 128 256)
doc=share/doc/vorkat
expected=("$games/vorkat" share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/vorkat.6.gz "$doc/README.md" "$doc/recording.md" "$doc/copyright"
          "$doc/changelog.gz")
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
grep -q '<developer id="[^"]' "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "metadata names no developer"
sed -n "/<release version=\"$version\"/,/<\/release>/p" "$prefix/share/metainfo/$id.metainfo.xml" |
  grep -q '<description>' || fail "release $version has no notes"
zcat "$prefix/share/man/man6/vorkat.6.gz" | grep -q '^\.TH VORKAT 6' || fail "manual page"

# The desktop entry, the metadata and the manual page all name the program that is installed.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/share/applications/$id.desktop")
binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$prefix/share/metainfo/$id.metainfo.xml")
[ "$exec_name" = vorkat ] && [ "$binary" = vorkat ] ||
  fail "Exec=$exec_name and <binary>$binary</binary> do not name the program vorkat"
[ -x "$prefix/$games/$exec_name" ] || fail "Exec names $exec_name, not in $games"

# Every installed path the manual page and --help name is there.
named=$( (zcat "$prefix/share/man/man6/vorkat.6.gz"; "$prefix/$games/vorkat" --help) |
        grep -o "$configured_prefix/[^ )]*[a-z]" | sort -u)
[ -n "$named" ] || fail "neither the manual page nor --help names an installed file"
for f in $named; do
  [ -s "$prefix/${f#"$configured_prefix"/}" ] || fail "$f is named but not installed"
done
zcat "$prefix/share/man/man6/vorkat.6.gz" | sed -n '/^\.SH SEE ALSO/,$p' |
  grep -q "$configured_prefix/$doc/README.md" || fail "SEE ALSO names no installed README"

# The changelog: Debian's format, this version on top, compressed without a name or time.
zcat "$prefix/$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version | grep -qx "$version" ||
  fail "the changelog's newest entry is not version $version"
[ "$(od -An -tu1 -j4 -N4 "$prefix/$doc/changelog.gz" | tr -d ' ')" = 0000 ] ||
  fail "changelog.gz carries a time stamp"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man6/vorkat.6.gz" 2>&1 >/dev/null | grep . && fail "man warns"
fi

[ "$("$prefix/$games/vorkat" --version)" = "vorkat $version" ] || fail "installed --version"
echo "install_test: ${#expected[@]} files in place, entry and metadata valid, --version runs"

#!/bin/sh
# Builds the Debian package from a configured build directory, unpacks it into a scratch
# root and checks it as a user would meet it: the packed example run with the packaged
# binary, the manual page rendered from the package, the package's metadata, and lintian.
# Usage: tests/package/package_test.sh BUILD-DIR
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD-DIR}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvina-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --build "$build"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
set -- "$scratch"/out/korvina_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: no single korvina_*.deb: $*" >&2; exit 1; }
deb=$1
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "korvina_${version}_${arch}.deb" ] || fail "package name $(basename "$deb")"

# Metadata: the archiver as a dependency, a description with a body, files owned by root.
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )arj($|[ ,])' || fail "Depends lacks arj"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends lacks the shared libraries"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no long description"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print "not root: " $0 } END { exit bad }' >&2 ||
  fail "files not owned by root"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/korvina
doc=$root/usr/share/doc/korvina
page=$root/usr/share/man/man1/korvina.1.gz
for file in "$binary" "$page" "$doc/copyright" "$doc/changelog.gz" "$doc/README.md" "$doc/docs/guide.md"; do
  [ -f "$file" ] || fail "missing ${file#"$root"}"
done
[ "$(stat -c %a "$binary")" = 755 ] || fail "binary mode $(stat -c %a "$binary")"
for file in "$page" "$doc/copyright" "$doc/changelog.gz"; do
  [ "$(stat -c %a "$file")" = 644 ] || fail "mode of ${file#"$root"}"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright" || fail "copyright not machine-readable"
zcat "$doc/changelog.gz" | head -1 | grep -q "^korvina ($version) " || fail "changelog version"

# The binary: stripped, position-independent, read-only relocations bound at start.
file -b "$binary" | grep -q 'stripped' && ! file -b "$binary" | grep -q 'not stripped' ||
  fail "binary not stripped"
readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "binary not PIE"
readelf -l "$binary" | grep -q 'GNU_RELRO' || fail "binary without RELRO"
readelf -d "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "binary not bound now"
[ "$("$binary" --version)" = "korvina $version" ] || fail "--version is not korvina $version"

# The example, packed with the packaged binary: every subdirectory listed and packed.
run=$scratch/example
mkdir "$run"
cp -R "$here/examples/src" "$run/src"
mkdir "$run/area" "$run/work"
printf '%s\r\n' "$run/work" >"$run/KORVINA.INI"
status=0
(cd "$run" && "$binary" src area >"$scratch/example.out" 2>"$scratch/example.err") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/example.err" >&2; fail "example exit code $status"; }
subdirs=$(find "$run/src" -mindepth 1 -maxdepth 1 -type d | wc -l)
entries=$(grep -ac ' \[00\] ' "$run/area/FILES.BBS" || true)
[ "$entries" -eq "$subdirs" ] || fail "example listing has $entries entries for $subdirs subdirectories"
archives=0
for archive in "$run"/area/*.ARJ; do
  [ -f "$archive" ] || continue
  archives=$((archives + 1))
  arj t "$archive" >/dev/null 2>&1 || fail "arj t $(basename "$archive")"
done
[ "$archives" -eq "$subdirs" ] || fail "example made $archives archives for $subdirs subdirectories"

# The manual page from the package: it renders, and groff finds nothing to say about it.
MANWIDTH=80 man -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" || fail "man -l"
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man -l wrote to stderr"; }
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT 'RUNNING FROM CRON AND SERVICE MANAGERS' \
  'EXIT STATUS' EXAMPLES NOTES 'SEE ALSO'; do
  grep -q "^$section\$" "$scratch/man.txt" || fail "manual page lacks $section"
done
zcat "$page" | groff -man -ww -z >"$scratch/groff.txt" 2>&1 || fail "groff failed"
[ ! -s "$scratch/groff.txt" ] || { cat "$scratch/groff.txt" >&2; fail "groff warnings"; }

# lintian: no error and no warning.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 ||
  { cat "$scratch/lintian.txt" >&2; fail "lintian"; }
grep -E '^[EW]: ' "$scratch/lintian.txt" >&2 && fail "lintian errors or warnings"

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures failure(s)" >&2
  exit 1
fi
echo "package test: $(basename "$deb") passed"

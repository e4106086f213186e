#!/usr/bin/env bash
# Builds the Debian package with `cpack -G DEB` from the build folder (into a
# temporary folder), checks its fields and contents with dpkg-deb -f and -c,
# extracts it with dpkg-deb -x and checks the extracted tree as the install
# test does, and, where lintian is installed, has lintian find no error and
# no warning in it. Nothing is installed on the machine.
# Usage: package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build_dir=$1 version=$2 source_dir=$3
source "$(dirname "$0")/installed_tree.sh"
require_command cpack cmake
require_command dpkg-deb dpkg
require_command man man-db

scratch=$(mktemp -d)
save_install_manifest "$build_dir" "$scratch"
trap 'restore_install_manifest; rm -rf "$scratch"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed: $(cat "$scratch/cpack.log")"
packages=("$scratch"/out/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] ||
  fail "cpack made no single .deb: ${packages[*]}"
deb=${packages[0]}

[ "$(dpkg-deb -f "$deb" Package)" = painter ] || fail "the package is not named painter"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"

# The regular files listed, one path a line, sorted.
listed=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/painter ./usr/share/doc/painter/README.md \
  ./usr/share/doc/painter/changelog.gz ./usr/share/doc/painter/copyright \
  ./usr/share/man/man1/painter.1.gz)
[ "$listed" = "$expected" ] || fail "the package holds $listed"

dpkg-deb -x "$deb" "$scratch/root"
check_installed_tree "$scratch/root/usr" "$version" "$source_dir" share/man/man1/painter.1.gz
changelog=$(zcat "$scratch/root/usr/share/doc/painter/changelog.gz")
[ "$(head -n 1 <<<"$changelog")" = "painter ($version) unstable; urgency=medium" ] ||
  fail "the changelog does not start with version $version: $changelog"

if command -v lintian >/dev/null 2>&1; then
  # Informational tags (I:) are let through; warnings and errors fail.
  if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
    fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.log")"
  fi
  checked_by="; lintian found no error or warning"
else
  checked_by="; lintian is not installed (Debian package lintian; ./run-tests installs it)"
fi
echo "packaged $(basename "$deb"), listed and checked its extracted files$checked_by"

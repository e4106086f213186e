#!/usr/bin/env bash
# Builds the Debian package with `cpack -G DEB` from the build folder (into a
# temporary folder), checks its fields, contents and modes with dpkg-deb -f
# and -c, extracts it with dpkg-deb -x and checks the extracted tree as the
# install test does, and, where lintian is installed, has lintian find no
# error and no warning in it. Nothing is installed on the machine.
#
# The package is made as on a machine that names no one: its maintainer is
# the one a build configured without DEBEMAIL, DEBFULLNAME or a git identity
# gets. And as from sources checked out group-writable under umask 002 (a
# `git archive` unpacked as root): its copyright file and changelog template
# are copies with mode 0664.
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

# The maintainer of a build configured with no identity at all.
mkdir "$scratch/home"
env -i PATH="$PATH" HOME="$scratch/home" GIT_CONFIG_NOSYSTEM=1 GIT_DIR="$scratch/no-repository" \
  cmake -S "$source_dir" -B "$scratch/no-identity" -DBUILD_TESTING=OFF >"$scratch/cmake.log" 2>&1 ||
  fail "configuring with no identity failed: $(cat "$scratch/cmake.log")"
maintainer=$(sed -n 's/^PAINTER_PACKAGE_MAINTAINER:STRING=//p' "$scratch/no-identity/CMakeCache.txt")
[ -n "$maintainer" ] || fail "a build with no identity names no maintainer"

install -m 0664 "$source_dir/doc/copyright" "$scratch/copyright"
install -m 0664 "$source_dir/cmake/debian-changelog.in" "$scratch/debian-changelog.in"
(umask 002 && cd "$build_dir" && cpack -G DEB -B "$scratch/out" \
  -D CPACK_DEBIAN_PACKAGE_MAINTAINER="$maintainer" -D CPACK_PAINTER_COPYRIGHT="$scratch/copyright" \
  -D CPACK_PAINTER_CHANGELOG_TEMPLATE="$scratch/debian-changelog.in") >"$scratch/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed: $(cat "$scratch/cpack.log")"
packages=("$scratch"/out/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] ||
  fail "cpack made no single .deb: ${packages[*]}"
deb=${packages[0]}

[ "$(dpkg-deb -f "$deb" Package)" = painter ] || fail "the package is not named painter"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  fail "the package's maintainer is not $maintainer: $(dpkg-deb -f "$deb" Maintainer)"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"

# The regular files listed, one path a line, sorted.
listed=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/painter ./usr/share/doc/painter/README.md \
  ./usr/share/doc/painter/changelog.gz ./usr/share/doc/painter/copyright \
  ./usr/share/man/man1/painter.1.gz)
[ "$listed" = "$expected" ] || fail "the package holds $listed"
# Folders and the program 0755, every other file 0644, whatever the umask
# and the sources' modes.
odd_modes=$(dpkg-deb -c "$deb" | awk '
  $1 ~ /^d/ && $1 != "drwxr-xr-x" { print }
  $1 ~ /^-/ && $NF == "./usr/bin/painter" && $1 != "-rwxr-xr-x" { print }
  $1 ~ /^-/ && $NF != "./usr/bin/painter" && $1 != "-rw-r--r--" { print }')
[ -z "$odd_modes" ] || fail "entries with other modes: $odd_modes"

dpkg-deb -x "$deb" "$scratch/root"
check_installed_tree "$scratch/root/usr" "$version" "$source_dir" share/man/man1/painter.1.gz
changelog=$(zcat "$scratch/root/usr/share/doc/painter/changelog.gz")
[ "$(head -n 1 <<<"$changelog")" = "painter ($version) unstable; urgency=medium" ] ||
  fail "the changelog does not start with version $version: $changelog"
[[ $(tail -n 1 <<<"$changelog") == " -- $maintainer  "* ]] ||
  fail "the changelog is not signed by $maintainer: $changelog"

if command -v lintian >/dev/null 2>&1; then
  # Informational tags (I:) are let through; warnings and errors fail.
  # lintian leaves some of its temporary files behind: they go to the
  # scratch folder, which goes with the test.
  if ! TMPDIR=$scratch lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
    fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.log")"
  fi
  checked_by="; lintian found no error or warning"
else
  checked_by="; lintian is not installed (Debian package lintian; ./run-tests installs it)"
fi
echo "packaged $(basename "$deb"), listed and checked its extracted files$checked_by"

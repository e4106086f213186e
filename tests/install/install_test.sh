#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and checks
# what a user finds there. Usage: install_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build_dir=$1 version=$2 source_dir=$3
source "$(dirname "$0")/installed_tree.sh"
require_command man man-db

scratch=$(mktemp -d)
save_install_manifest "$build_dir" "$scratch"
trap 'restore_install_manifest; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
check_installed_tree "$prefix" "$version" "$source_dir"
extra=$(cd "$prefix" && find . -type f ! -path ./bin/painter ! -path ./share/man/man1/painter.1 \
  ! -path ./share/doc/painter/README.md)
[ -z "$extra" ] || fail "unexpected files installed: $extra"
echo "installed and checked bin/painter, share/man/man1/painter.1, share/doc/painter/README.md"

# Shared by the install and package tests (sourced): checks an installed
# tree, the way a user would meet it, and the small helpers both tests use.
# Exit code 77 tells ctest that a test was skipped.

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Skips the test with a reason when a command it needs is missing.
require_command() {
  local command=$1 package=$2
  command -v "$command" >/dev/null 2>&1 ||
    skip "'$command' is not installed (Debian package $package; ./run-tests installs it)"
}

# cmake --install and cpack write install_manifest.txt into the build folder;
# a test keeps a copy of the one there (in its scratch folder) and puts it
# back at the end, or removes the one it made.
save_install_manifest() {
  local build_dir=$1 scratch=$2
  manifest=$build_dir/install_manifest.txt
  saved_manifest=$scratch/install_manifest.saved
  if [ -f "$manifest" ]; then cp -p "$manifest" "$saved_manifest"; fi
}

restore_install_manifest() {
  if [ -f "$saved_manifest" ]; then
    cp -p "$saved_manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
}

# check_installed_tree ROOT VERSION SOURCE_DIR [PAGE]: ROOT holds bin/painter,
# which prints "painter VERSION" and touches no file; the manual page PAGE
# (default share/man/man1/painter.1), which man renders without a warning;
# and share/doc/painter/README.md, a copy of the source tree's README.
check_installed_tree() {
  local root=$1 version=$2 source_dir=$3 manual=${4:-share/man/man1/painter.1}
  local file
  for file in bin/painter "$manual" share/doc/painter/README.md; do
    [ -f "$root/$file" ] || fail "$file is missing under $root"
  done
  [ -x "$root/bin/painter" ] || fail "bin/painter is not executable"
  cmp -s "$source_dir/README.md" "$root/share/doc/painter/README.md" ||
    fail "share/doc/painter/README.md differs from the README"

  local empty_dir printed
  empty_dir=$(mktemp -d)
  printed=$(cd "$empty_dir" && "$root/bin/painter" --version) || fail "painter --version failed"
  if [ -n "$(ls -A "$empty_dir")" ]; then
    rm -rf "$empty_dir"
    fail "painter --version wrote into its working folder"
  fi
  rmdir "$empty_dir"
  [ "$printed" = "painter $version" ] || fail "painter --version printed '$printed'"

  local page=$root/$manual warnings rendered
  warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null) ||
    fail "man -l could not render painter.1: $warnings"
  [ -z "$warnings" ] || fail "man -l warns about painter.1: $warnings"
  rendered=$(MANWIDTH=80 man -l "$page")
  local section
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "STOPPING AND RESUMING" "RANGES BY HAND" \
    "CHECKING A FOLDER" DIAGNOSTICS "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$rendered" || fail "painter.1 has no $section section"
  done
  grep -q "painter $version" <<<"$rendered" || fail "painter.1 does not name version $version"
}

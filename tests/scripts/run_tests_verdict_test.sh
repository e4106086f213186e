#!/usr/bin/env bash
# The last line of ./run-tests and its exit status, for parts that pass,
# fail, are skipped or are not asked for. The script runs from a copy of the
# source tree in which the tool installer, the lint and the fuzz runner are
# stand-ins, and cmake and ctest are stand-ins found first on PATH: nothing
# is built or tested for real. Each stand-in does what the case's files in
# the stand-ins' folder tell it.
# Usage: run_tests_verdict_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
stubs=$scratch/stubs
mkdir -p "$tree/scripts" "$stubs/bin"
cp "$source_dir/run-tests" "$tree/"
# Each case runs the script from here; the stand-ins start no process but
# the one that prints their output, so that a case costs little more than
# the script itself.
cd "$scratch"

# A stand-in's behaviour: STUB_NAME.out is printed, STUB_NAME.status is the
# exit status (0 when there is none).
cat >"$stubs/behave" <<'STUB'
behave() {
  if [ -f "$STUBS/$1.out" ]; then cat "$STUBS/$1.out"; fi
  local status=0
  if [ -f "$STUBS/$1.status" ]; then read -r status <"$STUBS/$1.status"; fi
  exit "$status"
}
STUB
cat >"$tree/scripts/install-tools.sh" <<'STUB'
install_missing_tools() {
  local status=0
  if [ -f "$STUBS/install.status" ]; then read -r status <"$STUBS/install.status"; fi
  return "$status"
}
STUB
# The stand-ins start the bash running this test, without a search of PATH.
for name in lint fuzz; do
  # shellcheck disable=SC2016 # $STUBS is the stand-in's to expand
  printf '#!%s\nsource "$STUBS/behave"; behave %s\n' "$BASH" "$name" >"$tree/scripts/$name.sh"
done
# cmake -S SRC -B DIR ... configures, cmake --build DIR ... builds: the
# stand-in's name is the action and the folder's name.
{
  echo "#!$BASH"
  cat <<'STUB'
source "$STUBS/behave"
if [ "$1" = --build ]; then behave "build-${2##*/}"; fi
behave "configure-${4##*/}"
STUB
} >"$stubs/bin/cmake"
{
  echo "#!$BASH"
  cat <<'STUB'
source "$STUBS/behave"
behave "ctest-${2##*/}"
STUB
} >"$stubs/bin/ctest"
chmod +x "$tree/scripts/lint.sh" "$tree/scripts/fuzz.sh" "$stubs/bin/cmake" "$stubs/bin/ctest"

# ctest_output DIR FAILED [SKIPPED_TEST]: what ctest prints for the suite in
# DIR: in build, 160 tests, the install and package tests among them; in a
# sanitizer suite's folder the 154 others.
ctest_output() {
  local dir=$1 failed=$2 skipped=${3:-}
  local install=Passed package=Passed count=154
  [ "$skipped" != install_tree ] || install='***Skipped'
  [ "$skipped" != debian_package ] || package='***Skipped'
  {
    if [ "$dir" = build ]; then
      count=160
      echo "157/160 Test #157: install_tree .....................   $install    1.02 sec"
      echo "158/160 Test #158: debian_package ...................   $package   12.51 sec"
    fi
    if [ "$failed" -eq 0 ]; then
      echo "100% tests passed, 0 tests failed out of $count"
    else
      echo "96% tests passed, $failed tests failed out of $count"
      echo 1 >"$stubs/ctest-$dir.status"
    fi
  } >"$stubs/ctest-$dir.out"
}

fuzz_output() {
  local target
  for target in state_text results_tail history_tail; do echo "== fuzzing $target for 60 s"; done
  for target in "$@"; do echo "fuzz target $target found a fault; its input is in build-fuzz/findings"; done
}

# expect STATUS VERDICT ARGUMENT...: ./run-tests ARGUMENT... ends with the line
# VERDICT and exit status STATUS.
expect() {
  local status=$1 verdict=$2
  shift 2
  local got=0
  STUBS=$stubs PATH=$stubs/bin:$PATH "$tree/run-tests" "$@" >"$scratch/out" 2>&1 || got=$?
  local lines last
  mapfile -t lines <"$scratch/out"
  last=${lines[-1]:-}
  [ "$last" = "$verdict" ] || fail "run-tests $*: the last line is '$last', not '$verdict'"
  [ "$got" -eq "$status" ] || fail "run-tests $*: exit status $got, not $status"
}

reset_stubs() {
  find "$stubs" -maxdepth 1 -type f ! -name behave -delete
  local dir
  for dir in build build-asan build-tsan; do ctest_output "$dir" 0; done
  fuzz_output >"$stubs/fuzz.out"
}

reset_stubs
# The script, install and package tests run in the release suite only, and
# the verdict says so.
expect 0 "all passed: release suite x 160 tests, asan and tsan suites x 154 tests, lint, install, package and scripts (release suite only), 3 fuzz targets"
# Each part's time, and before the verdict the time of the whole run.
for part in "release suite" lint "asan suite" "tsan suite" fuzzing; do
  grep -q "^== $part: passed in [0-9]* min [0-9]* s$" "$scratch/out" || fail "no time for $part"
done
took=$(tail -n 2 "$scratch/out" | head -n 1)
[[ $took =~ ^==\ run-tests\ took\ [0-9]+\ min\ [0-9]+\ s\ of\ wall\ time,\ [0-9]+\ min\ [0-9]+\ s\ of\ CPU\ time\ \(user\ [0-9]+\ s,\ system\ [0-9]+\ s\)\ on\ [0-9]+\ cores$ ]] ||
  fail "the line before the verdict is '$took', not the time of the run"
expect 0 "all passed: release suite x 160 tests, lint, install, package and scripts (release suite only)" --only release,lint
expect 0 "all passed: release suite x 160 tests, tsan suite x 154 tests, install, package and scripts (release suite only)" --skip lint,fuzz,asan
expect 0 "all passed: asan and tsan suites x 154 tests" --only asan,tsan
expect 0 "all passed: asan suite x 154 tests, lint" --only asan,lint

# Failures everywhere but in the release suite: every part still runs, and
# the verdict names each failure, then what passed.
ctest_output build-asan 6
echo 2 >"$stubs/build-build-tsan.status"
echo 1 >"$stubs/lint.status"
fuzz_output history_tail >"$stubs/fuzz.out"
echo 1 >"$stubs/fuzz.status"
expect 1 "FAILED: lint, asan suite (6 of 154 tests failed), tsan suite (build), fuzz target history_tail; passed: release suite x 160 tests, install, package and scripts (release suite only), 2 fuzz targets"
grep -q '^== fuzzing: FAILED in ' "$scratch/out" || fail "the fuzzers did not run after the failures"

reset_stubs
echo 1 >"$stubs/configure-build.status"
rm "$stubs/fuzz.out"
echo 1 >"$stubs/fuzz.status"
expect 1 "FAILED: release suite (configure), fuzzing (build); passed: lint" --skip asan,tsan

reset_stubs
ctest_output build 0 debian_package
expect 0 "all passed: release suite x 160 tests, install, package skipped and scripts (release suite only)" --only release

reset_stubs
echo 100 >"$stubs/install.status"
expect 1 "FAILED: installing the tools (stopped)"
echo "checked the verdicts of run-tests for passing, failing, skipped and unasked parts"

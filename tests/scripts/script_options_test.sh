#!/usr/bin/env bash
# The command lines of ./run-calculation, ./run-tests, the benchmarks' and
# the helpers' scripts: --help and -h print the usage on standard output with
# exit status 0; an unknown option or a stray word is refused on standard
# error with exit status 2. None may install, build or calculate anything: the scripts
# run from a copy of the source tree whose tool installer (the first step of
# both run scripts) only leaves a mark, with HOME in an empty folder (the
# default working folder of a calculation) and no compiler sources beside
# the benchmark (its first check).
# Usage: script_options_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/scripts" "$tree/bench" "$scratch/home"
cp "$source_dir/run-calculation" "$source_dir/run-tests" "$tree/"
helpers=(scripts/summarize-run.sh scripts/lint.sh scripts/fuzz.sh scripts/check-include-layers.sh)
for script in "${helpers[@]}" bench/full-run bench/share-instructions bench/check-speed bench/one-writer-stress; do
  cp "$source_dir/$script" "$tree/$script"
done
mark=$scratch/tools-installed
cat >"$tree/scripts/install-tools.sh" <<STUB
install_missing_tools() { touch "$mark"; exit 99; }
STUB

# The scripts run from the scratch folder. The checks below read what they
# printed with the shell's builtins: the script under test is the only
# process a check starts.
cd "$scratch"
shopt -s nullglob dotglob

# check SCRIPT STATUS STREAM START ARGUMENT...: SCRIPT exits with STATUS,
# prints a text starting with START on STREAM (out or err) and nothing on
# the other one, and starts nothing.
check() {
  local script=$1 status=$2 stream=$3 start=$4
  shift 4
  local got=0
  HOME=$scratch/home PAINTER_BENCH_TMP=$scratch/nowhere \
    "$tree/$script" "$@" >"$scratch/out" 2>"$scratch/err" || got=$?
  local shown="$script $*"
  [ "$got" -eq "$status" ] || fail "$shown: exit status $got, not $status; err: $(cat "$scratch/err")"
  local spoken=$scratch/$stream silent=$scratch/out
  [ "$stream" = out ] && silent=$scratch/err
  local head="" home=("$scratch/home"/*)
  IFS= read -r -d '' -N ${#start} head <"$spoken" || true
  [ "$head" = "$start" ] ||
    fail "$shown: $stream does not start with '$start': $(cat "$spoken")"
  [ ! -s "$silent" ] || fail "$shown: unexpected output: $(cat "$silent")"
  [ ! -e "$mark" ] || fail "$shown: went on to install the tools"
  [ ${#home[@]} -eq 0 ] || fail "$shown: wrote into HOME"
  [ ! -e "$tree/build" ] && [ ! -e "$tree/build-fuzz" ] || fail "$shown: configured a build"
}

for help in --help -h; do
  check run-calculation 0 out "Usage: ./run-calculation [--console FILE] [DIR]" "$help"
  check run-tests 0 out "Usage: ./run-tests [--only PARTS] [--skip PARTS]" "$help"
  check bench/full-run 0 out "Usage: bench/full-run [--memory] [ROUNDS]" "$help"
  check bench/share-instructions 0 out "Usage: bench/share-instructions [PAINTER...]" "$help"
  check bench/check-speed 0 out "Usage: bench/check-speed [FOLDER] [ROUNDS]" "$help"
  check bench/one-writer-stress 0 out "Usage: bench/one-writer-stress [ROUNDS]" "$help"
  for script in "${helpers[@]}"; do
    check "$script" 0 out "Usage: $script" "$help"
  done
done
# The tool installer is sourced by the run scripts; run, it only answers.
for help in --help -h; do
  out=$(bash "$source_dir/scripts/install-tools.sh" "$help") ||
    fail "scripts/install-tools.sh $help: exit status $?"
  [[ $out == "Usage: source scripts/install-tools.sh"* ]] ||
    fail "scripts/install-tools.sh $help: no usage: $out"
done
# The exit status a stop by a signal gives is in the usage.
check run-calculation 0 out "Usage:" --help
grep -q '^  128+n ' "$scratch/out" || fail "run-calculation -h gives no exit status 128+n"
# The answer to a help option after a folder, too.
check run-calculation 0 out "Usage:" some-folder --help

check run-calculation 2 err "run-calculation: unknown option '-x'" -x
check run-calculation 2 err "run-calculation: unknown option '--frobnicate'" some-folder --frobnicate
check run-calculation 2 err "run-calculation: more than one folder given" one two
check run-calculation 2 err "run-calculation: more than one folder given" -- one two
check run-calculation 2 err "run-calculation: --console needs a file" --console
# Without HOME (as under some schedulers) a folder must be given.
status=0
(cd "$scratch" && env -u HOME "$tree/run-calculation" >"$scratch/out" 2>"$scratch/err") || status=$?
[ $status -eq 2 ] && [ ! -s "$scratch/out" ] && [ ! -e "$mark" ] &&
  grep -q "^run-calculation: HOME is not set: give the folder to calculate in" "$scratch/err" ||
  fail "run-calculation without HOME: exit status $status: $(cat "$scratch/err")"
check run-tests 2 err "run-tests: unknown argument '-x'" -x
check run-tests 2 err "run-tests: unknown argument 'release'" release
check run-tests 2 err "run-tests: unknown part 'nosuch'" --only nosuch
check run-tests 2 err "run-tests: --skip needs a list of parts" --skip
check run-tests 2 err "run-tests: no part left to run" --only lint --skip lint
check bench/full-run 2 err "full-run: unknown option '-x'" -x
check bench/full-run 2 err "full-run: too many arguments" 1 2
check bench/share-instructions 2 err "share-instructions: unknown option '-x'" -x
check bench/check-speed 2 err "check-speed: unknown option '-x'" -x
check bench/check-speed 2 err "check-speed: too many arguments" 1 2 3
check bench/one-writer-stress 2 err "one-writer-stress: unknown option '-x'" -x
check bench/one-writer-stress 2 err "one-writer-stress: too many arguments" 1 2
check bench/one-writer-stress 2 err "one-writer-stress: ROUNDS must be a positive whole number" many
check scripts/lint.sh 2 err "lint: unknown option '-x'" -x
check scripts/fuzz.sh 2 err "fuzz: unknown option '-x'" -x
check scripts/check-include-layers.sh 2 err "check-include-layers: takes no arguments" -x
check scripts/summarize-run.sh 2 err "usage: scripts/summarize-run.sh DIR" -x

# A command line that is accepted goes on to the tool installer: the mark
# above does show that the refused ones stopped before it.
status=0
(cd "$scratch" && HOME=$scratch/home "$tree/run-calculation" -- -folder >/dev/null 2>&1) || status=$?
{ [ $status -eq 99 ] && [ -e "$mark" ]; } ||
  fail "run-calculation -- -folder did not reach the tool installer (exit status $status)"
echo "checked --help, -h and refused command lines of run-calculation, run-tests, bench/ and scripts/"

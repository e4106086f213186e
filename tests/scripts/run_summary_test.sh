#!/usr/bin/env bash
# The summary that ./run-calculation prints after a run
# (scripts/summarize-run.sh): the folder's files, then painter --check's
# audit, whose verdict is the last line, with its exit status; the folder
# left as it was. On the files of the real program: a folder whose range
# ended (started twice, so that the second start writes every record
# again), one stopped by Ctrl-C in the middle of its range, and one whose
# results file lost a record.
# Usage: run_summary_test.sh SOURCE_DIR PAINTER
set -euo pipefail
source_dir=$1 painter=$2
summarize=$source_dir/scripts/summarize-run.sh

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# expect_summary DIR STATUS LAST PATTERN...: the summary of DIR exits with
# STATUS, ends with the line LAST (an extended regular expression, whole),
# holds a whole line matching each PATTERN, and DIR is the same before and
# after.
expect_summary() {
  local dir=$1 expected_status=$2 last=$3 pattern before summary status=0
  shift 3
  before=$(cd "$dir" && ls -l --time-style=+%s.%N && cat ./*)
  summary=$("$summarize" "$dir" "$painter") || status=$?
  [ "$status" -eq "$expected_status" ] ||
    fail "summarize-run.sh exited with $status, not $expected_status, on $dir:
$summary"
  tail -n 1 <<<"$summary" | grep -qxE -- "$last" || fail "the summary of $dir does not end with '$last':
$summary"
  for pattern in "== summary of $dir" "   files in $dir:" "$@"; do
    grep -qxE -- "$pattern" <<<"$summary" || fail "no line '$pattern' in the summary of $dir:
$summary"
  done
  [ "$(cd "$dir" && ls -l --time-style=+%s.%N && cat ./*)" = "$before" ] ||
    fail "summarize-run.sh changed $dir"
}

idle_others() {
  for n in 1 2 3 4 5 6 7; do echo "1 1 1" >"$1/current$n.ini"; done
}

# Thread 0 over a stretch with 84 valid paintings, the others idle; the
# second start goes over the same stretch again.
ended=$scratch/ended
mkdir "$ended"
idle_others "$ended"
for start in first second; do
  echo "4060219978160 4060219978160 4063219978160" >"$ended/current0.ini"
  (cd "$ended" && "$painter" >>console.txt) || fail "the $start start of painter failed"
done
expect_summary "$ended" 0 \
  "complete: all 84 valid paintings of thread 0's walk 4060219978160 \.\. 4063219978160 recorded; 0 problems" \
  "thread 0: 4060219978160 \.\. 4063219978160, ended: 84 valid paintings due, 84 recorded, 84 repeats" \
  "     results1\.txt \.\. results8\.txt +records, [0-9.]+ kB"

# A painting's two records (one of each start) gone: a problem, exit
# status 1. Each start's stretch is 91 lines: the header's 6, 84 records,
# the closing line.
damaged=$scratch/damaged
cp -r "$ended" "$damaged"
sed -i '40d;131d' "$damaged/results1.txt"
expect_summary "$damaged" 1 \
  "PROBLEMS: 1 problem in 1 file; 83 of 84 valid paintings due so far recorded" \
  "results1\.txt:92: no record of valid painting [0-9]+, due below 4063219978160"

# Thread 0 over 16,000 save points, stopped by Ctrl-C once it has begun: its
# console goes into a pipe read only after the signal, and a thread keeps at
# most 256 KiB of progress lines for a full console, so it is still inside
# its range when the signal comes.
stopped=$scratch/stopped
mkdir "$stopped"
idle_others "$stopped"
echo "32000000000000 32000000000000 32409600000000" >"$stopped/current0.ini"
mkfifo "$scratch/console"
(cd "$stopped" && exec "$painter" >"$scratch/console" 2>/dev/null) &
pid=$!
exec 3<"$scratch/console"
grep -q -m 1 "calculation  step" <&3 || fail "the stopped run printed no progress line"
kill -INT "$pid"
cat <&3 >/dev/null
exec 3<&-
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "the run stopped by SIGINT exited with $status, not 130"
expect_summary "$stopped" 0 \
  "in progress: all [0-9]+ valid paintings due so far recorded, of [0-9]+ in thread 0's walk 32000000000000 \.\. 32409600000000; 0 problems" \
  "thread 0: 32000000000000 \.\. 32409600000000, at [0-9]+: [0-9]+ of [0-9]+ valid paintings due so far, [0-9]+ recorded, 0 repeats"
echo "checked the summary of an ended, a damaged and a stopped run's folder"

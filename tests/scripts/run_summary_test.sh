#!/usr/bin/env bash
# The summary that ./run-calculation prints after a run
# (scripts/summarize-run.sh): records and distinct paintings counted from the
# results files, the threads that did not end their range named, the folder
# left as it was. Once on the files of the real program over a small range,
# started twice so that the second start writes every record again; once on
# hand-written files with what a record is not.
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

# expect_summary DIR LINE...: the summary of DIR holds each LINE whole, and
# DIR is the same before and after.
expect_summary() {
  local dir=$1 line before summary
  shift
  before=$(cd "$dir" && ls -l --time-style=+%s.%N && cat ./*)
  summary=$("$summarize" "$dir") || fail "summarize-run.sh failed on $dir"
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$summary" || fail "no line '$line' in the summary of $dir:
$summary"
  done
  [ "$(cd "$dir" && ls -l --time-style=+%s.%N && cat ./*)" = "$before" ] ||
    fail "summarize-run.sh changed $dir"
}

# Thread 0 over a stretch with valid paintings, the others idle; the second
# start goes over the same stretch again.
real=$scratch/real
mkdir "$real"
for n in 1 2 3 4 5 6 7; do echo "1 1 1" >"$real/current$n.ini"; done
for start in first second; do
  echo "0 4060219978160 4063219978160" >"$real/current0.ini"
  (cd "$real" && "$painter" >>console.txt) || fail "the $start start of painter failed"
done
expect_summary "$real" \
  "== summary of $real" \
  "   168 records in the results files: 84 distinct paintings" \
  "   every thread ended its range (each results file ends with \"calculate_mthrded() ended \")" \
  "   files in $real:"

# By hand: a thread cut off before its closing line, one that never started,
# the same painting under two check numbers (one of them negative), and
# lines that are not records.
hand=$scratch/hand
mkdir "$hand"
ending=$'\ncalculate_mthrded() ended \n'
for n in 3 4 5 6 7 8; do printf '%s' "$ending" >"$hand/results$n.txt"; done
cat >"$hand/results1.txt" <<'TEXT'

begin painting cGrawitaHedra graph 
begin/currpos 0 / 0 number of steps of calculation = 101559956668416
11) NOT ALL SYMBOLS USED |name XA a = N | 
-2147483648) NOT ALL SYMBOLS USED |name XA a = N | 
12) NOT ALL SYMBOLS USED |name XA a = V | 

combination -5) error not attributed link found

 13) indented, not a record
14)no blank, not a record
TEXT
printf '%s' "$ending" >>"$hand/results1.txt"
printf '21) NOT ALL SYMBOLS USED |name XA a = T | \n\ncalculate_mthr' >"$hand/results2.txt"
rm "$hand/results4.txt"
expect_summary "$hand" \
  "   4 records in the results files: 3 distinct paintings" \
  "   not every thread ended its range; after a kill, start again in the same folder to resume:" \
  "     thread 1: results2.txt does not end with the closing line" \
  "     thread 3: no results4.txt"
if "$summarize" "$hand" | grep -qE "thread [024567]:"; then fail "a thread that ended its range is named"; fi
echo "checked the summary of a real run's folder and of hand-written files"

#!/usr/bin/env bash
# The manual's recipe for a job split over N machines, run as written: its
# lines are taken from the EXAMPLES of doc/painter.1.in (the block after the
# comment that names this test), with N = 3 and a small range of 416 valid
# paintings in place of the whole job, once for each machine k in a folder
# of its own. The dry run of each folder (painter --check on the state files
# alone) shows thread n of every machine on indices n, n + 8, ... of one
# stretch each, the stretches of the three machines end to end over the
# range, and the paintings they owe adding up to those of the whole range on
# one machine (the recipe with N = 1). The recipe's run then leaves each
# folder complete, by the manual's test for "complete?", and the three
# folders hold every valid painting of the range exactly once.
# Usage: split_recipe_test.sh SOURCE_DIR PAINTER
set -euo pipefail
source_dir=$1 painter=$2
manual=$source_dir/doc/painter.1.in

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
from=4060219978160 to=4063219978160

# The recipe's lines as a reader of the page types them: the roff escapes
# the block uses taken off.
recipe=$(awk '/^\.\\" The recipe for N machines/ { inside = 1; next }
  inside && /^\.EX/ { next }
  inside && /^\.EE/ { exit }
  inside { print }' "$manual" |
  sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' -e 's/\\&//g')
grep -q '^N=3; k=0 ' <<<"$recipe" || fail "no line 'N=3; k=0 ...' in the recipe: $recipe"
grep -q '^from=0; to=101559956668416 ' <<<"$recipe" || fail "no line 'from=0; to=...' in the recipe"
grep -qx 'painter > /dev/null' <<<"$recipe" || fail "the recipe does not end with the run"

# machine DIR N K [run]: the recipe for machine K of N in DIR over the test's
# range; without "run", only up to its dry run.
machine() {
  local dir=$1 machines=$2 k=$3 lines=$recipe
  [ "${4:-}" = run ] || lines=$(grep -vx 'painter > /dev/null' <<<"$recipe")
  mkdir -p "$dir"
  lines=$(sed -e "s/^N=3; k=0 .*/N=$machines; k=$k/" -e "s/^from=0; to=[0-9]* .*/from=$from; to=$to/" \
    <<<"$lines")
  (cd "$dir" && painter() { "$painter" "$@"; } && eval "$lines") >"$dir.out" 2>&1 ||
    fail "the recipe for machine $k of $machines failed: $(cat "$dir.out")"
}

# Field `field` (begin, end or owed) of thread `thread`'s line in a dry run.
thread_field() {
  sed -nE "s/^thread $2: ([0-9]+) \.\. ([0-9]+), at [0-9]+: [0-9]+ of ([0-9]+) valid paintings due.*/\\$3/p" "$1"
}

machine "$scratch/whole" 1 0
whole=0
for n in 0 1 2 3 4 5 6 7; do whole=$((whole + $(thread_field "$scratch/whole.out" $n 3))); done
[ "$whole" -eq 416 ] || fail "the whole range owes $whole valid paintings, not 416: $(cat "$scratch/whole.out")"

owed=0
for k in 0 1 2; do machine "$scratch/m$k" 3 $k; done
for n in 0 1 2 3 4 5 6 7; do
  at=$((from + n))
  for k in 0 1 2; do
    out=$scratch/m$k.out
    begin=$(thread_field "$out" $n 1)
    [ "$begin" = "$at" ] || fail "machine $k: thread $n begins at '$begin', not $at: $(cat "$out")"
    [ $(((begin - from) % 8)) -eq "$n" ] || fail "machine $k: thread $n is not on walk $n"
    at=$(($(thread_field "$out" $n 2) + n))
    owed=$((owed + $(thread_field "$out" $n 3)))
  done
  [ "$at" -eq $((to + n)) ] || fail "thread $n's stretches end at $((at - n)), not $to"
done
[ "$owed" -eq "$whole" ] || fail "the three machines owe $owed valid paintings, not $whole"

for k in 0 1 2; do
  machine "$scratch/m$k" 3 $k run
  (cd "$scratch/m$k" && "$painter" --check . | tail -n 1 | grep -q '^complete:') ||
    fail "machine $k is not complete after its run: $("$painter" --check "$scratch/m$k")"
done
# Each record's painting, without its check number.
cat "$scratch"/m?/results*.txt | sed -n 's/^[0-9-]*) //p' | sort >"$scratch/paintings"
[ "$(wc -l <"$scratch/paintings")" -eq 416 ] || fail "the folders hold $(wc -l <"$scratch/paintings") records, not 416"
[ -z "$(uniq -d "$scratch/paintings")" ] || fail "a painting is recorded twice"
echo "the recipe for 3 machines owes and records each of the 416 valid paintings of its range once"

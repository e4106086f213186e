#!/usr/bin/env bash
# Usage: scripts/summarize-run.sh DIR
#        scripts/summarize-run.sh --help
#
# Sums up a calculation's folder from its files alone, for ./run-calculation:
# how many records the results files hold and how many distinct paintings
# that is (a resumed run checks a stretch again and writes its records a
# second time), whether every thread ended its range, and where the files
# are. Reads the files only; changes nothing.
#
# A record is a line that starts with a check number (negative after the
# counter wrapped around) and ") "; its painting is the text after the
# number. A thread has ended its range when its results file ends with the
# closing line the program writes then.
set -euo pipefail
readonly THREADS=8
readonly CLOSING_LINE='calculate_mthrded() ended '
readonly RESULTS_END=$'\n'"$CLOSING_LINE"$'\n'

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  # The usage: the comment at the top of this file.
  sed -n '2,/^set -euo pipefail$/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"
  exit 0
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/summarize-run.sh DIR (a folder)" >&2
  exit 2
fi
dir=$(cd -- "$1" && pwd)
export LC_ALL=C

# A size in bytes as a person reads it.
readable() {
  awk -v b="$1" 'BEGIN {
    if (b >= 1e9) printf "%.2f GB", b / 1e9
    else if (b >= 1e6) printf "%.1f MB", b / 1e6
    else if (b >= 1e3) printf "%.1f kB", b / 1e3
    else printf "%d bytes", b }'
}

# The bytes of the files given, added up.
bytes_of() {
  local total=0 file
  for file in "$@"; do
    if [ -f "$file" ]; then total=$((total + $(stat -c %s -- "$file"))); fi
  done
  echo "$total"
}

results=()
open_threads=()
for ((a = 0; a < THREADS; a++)); do
  file=$dir/results$((a + 1)).txt
  if [ ! -f "$file" ]; then
    open_threads+=("thread $a: no results$((a + 1)).txt")
    continue
  fi
  results+=("$file")
  # The x keeps the final newline from being stripped.
  if [ "$(tail -c ${#RESULTS_END} -- "$file"; echo x)" != "${RESULTS_END}x" ]; then
    open_threads+=("thread $a: results$((a + 1)).txt does not end with the closing line")
  fi
done

record='^-?[0-9]+\) '
records=0
distinct=0
if [ ${#results[@]} -gt 0 ]; then
  records=$(cat -- "${results[@]}" | grep -cE "$record" || true)
  distinct=$(cat -- "${results[@]}" | sed -nE "s/$record//p" | sort -u | wc -l)
fi

echo "== summary of $dir"
echo "   $records records in the results files: $distinct distinct paintings"
if [ ${#open_threads[@]} -eq 0 ]; then
  echo "   every thread ended its range (each results file ends with \"$CLOSING_LINE\")"
else
  echo "   not every thread ended its range; after a kill, start again in the same folder to resume:"
  printf '     %s\n' "${open_threads[@]}"
fi
echo "   files in $dir:"
printf '     %-30s %s\n' \
  "results1.txt .. results8.txt" "records, $(readable "$(bytes_of "$dir"/results*.txt)")" \
  "log_ini0.txt .. log_ini7.txt" "history logs, $(readable "$(bytes_of "$dir"/log_ini*.txt)")" \
  "current0.ini .. current7.ini" "state files, $(readable "$(bytes_of "$dir"/current*.ini)")" \
  "console.txt" "console, $(readable "$(bytes_of "$dir"/console.txt)")"

#!/usr/bin/env bash
# Usage: scripts/summarize-run.sh DIR PAINTER
#        scripts/summarize-run.sh --help
#
# Sums up a calculation's folder for ./run-calculation: where its files are
# and how large they are, then the audit that PAINTER (the painter
# executable) makes of them with --check (read only), whose verdict is the
# last line. Changes nothing.
#
# Exit status: that of painter --check (0 when nothing is wrong, complete or
# in progress; 1 for a problem; 3 when a run holds the folder); 2 for a bad
# command line here.
#
# More in CONTRIBUTING.md.
set -euo pipefail

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  # The usage: the comment at the top of this file.
  sed -n '2,/^set -euo pipefail$/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"
  exit 0
fi
if [ $# -ne 2 ] || [ ! -d "$1" ] || [ ! -x "$2" ]; then
  echo "usage: scripts/summarize-run.sh DIR PAINTER (a folder and the painter executable)" >&2
  exit 2
fi
dir=$(cd -- "$1" && pwd)
painter=$2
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

echo "== summary of $dir"
echo "   files in $dir:"
printf '     %-30s %s\n' \
  "results1.txt .. results8.txt" "records, $(readable "$(bytes_of "$dir"/results*.txt)")" \
  "log_ini0.txt .. log_ini7.txt" "history logs, $(readable "$(bytes_of "$dir"/log_ini*.txt)")" \
  "current0.ini .. current7.ini" "state files, $(readable "$(bytes_of "$dir"/current*.ini)")"
# A console kept there by an earlier run.
if [ -f "$dir/console.txt" ]; then
  printf '     %-30s %s\n' "console.txt" "console, $(readable "$(bytes_of "$dir"/console.txt)")"
fi
echo "== painter --check $dir"
exec "$painter" --check "$dir"

#!/usr/bin/env bash
# Usage: scripts/check-include-layers.sh
#        scripts/check-include-layers.sh --help
#
# Checks that the program's folders are layered: every #include of one of our
# headers names the including file's own folder or a folder below it.
#
#   run > check > enumerate > model > state > text > sys
#
# A lower folder never reaches up, so each layer can be read, built and
# tested knowing only the layers under it. Prints every include that breaks
# the rule and exits 1; exits 0 when there is none.
#
# More in CONTRIBUTING.md.
set -euo pipefail
case ${1:-} in
  -h | --help)
    # The usage: the comment at the top of this file.
    sed -n '2,/^set -euo pipefail$/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  ?*)
    echo "check-include-layers: takes no arguments (see scripts/check-include-layers.sh --help)" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/../src"

layers=(sys text state model enumerate check run)
# A folder's rank: its index in the layers, from the bottom.
declare -A rank_of=()
for i in "${!layers[@]}"; do rank_of[${layers[$i]}]=$i; done

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  own=${rank_of[$folder]:--1}
  if ((own < 0)); then
    echo "$file: folder '$folder' is not one of the layers: ${layers[*]}"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    rank=-1
    [[ -z $target ]] || rank=${rank_of[$target]:--1}
    if [[ $included != */* ]] || ((rank < 0)); then
      echo "$file: includes \"$included\", which is in no layer"
      status=1
    elif ((rank > own)); then
      echo "$file: includes \"$included\": $folder may not reach up to $target"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | sort)
exit "$status"

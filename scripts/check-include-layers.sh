#!/usr/bin/env bash
# Checks that the program's folders are layered: every #include of one of our
# headers names the including file's own folder or a folder below it.
#
#   run > enumerate > model > state > text > sys
#
# A lower folder never reaches up, so each layer can be read, built and
# tested knowing only the layers under it. Prints every include that breaks
# the rule and exits 1; exits 0 when there is none.
set -euo pipefail
cd "$(dirname "$0")/../src"

layers=(sys text state model enumerate run)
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

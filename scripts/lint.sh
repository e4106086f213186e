#!/usr/bin/env bash
# Usage: scripts/lint.sh [BUILD_DIR]   (default: build in the source tree)
#        scripts/lint.sh --help
#
# Lint: clang-format (the repository's .clang-format) must leave every C++
# file of src/, tests/, bench/ and fuzz/ as it is, and clang-tidy (the checks of
# .clang-tidy, every warning an error) must find nothing in src/, headers
# included. clang-tidy reads the compile commands of a build folder, which is
# configured here when it has none yet. Run by ./run-tests.
#
# More in CONTRIBUTING.md.
set -euo pipefail
case ${1:-} in
  -h | --help)
    # The usage: the comment at the top of this file.
    sed -n '2,/^set -euo pipefail$/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  -*)
    echo "lint: unknown option '$1' (see scripts/lint.sh --help)" >&2
    exit 2
    ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
# As many files at a time as the machine has cores.
tidy_jobs=$(nproc 2>/dev/null || echo 2)

# The version 14 tools where the machine has them (the checks and the layout
# were settled with them), else the default ones.
find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      echo "$name"
      return 0
    fi
  done
  echo "lint: none of $* is installed (apt-get install clang-format clang-tidy)" >&2
  return 1
}
clang_format=$(find_tool clang-format-14 clang-format)
clang_tidy=$(find_tool clang-tidy-14 clang-tidy)

cd "$source_dir"
mapfile -t formatted < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
echo "== lint: $clang_format over ${#formatted[@]} files of src/, tests/, bench/, fuzz/"
if ! "$clang_format" --dry-run -Werror "${formatted[@]}"; then
  echo "lint: the files above are not formatted; run: clang-format -i <file>" >&2
  exit 1
fi

if [ ! -f "$build_dir/compile_commands.json" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
mapfile -t tidied < <(find src -name '*.cpp' | sort)
echo "== lint: $clang_tidy over ${#tidied[@]} files of src/ ($tidy_jobs at a time)"
# Each file's findings are printed together, after its run.
tidy_file() {
  local output
  if ! output=$("$clang_tidy" -p "$build_dir" --quiet "$1" 2>&1); then
    printf '%s\n' "$output"
    return 1
  fi
}
export -f tidy_file
export clang_tidy build_dir
if ! printf '%s\0' "${tidied[@]}" | xargs -0 -n 1 -P "$tidy_jobs" bash -c 'tidy_file "$1"' _; then
  echo "lint: clang-tidy found the problems above" >&2
  exit 1
fi
echo "== lint: clean"

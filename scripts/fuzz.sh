#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]   seconds per target (default: $PAINTER_FUZZ_SECONDS or 60)
#        scripts/fuzz.sh --help
#
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them side
# by side, each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>/.
# What a run discovers goes to a temporary corpus that is deleted afterwards,
# so the seeds in the repository stay small. A finding (a broken promise, a
# crash, a sanitizer report) fails the script; its input is kept in
# build-fuzz/findings/ and replays with `build-fuzz/fuzz/<target>_fuzzer FILE`.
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
    echo "fuzz: unknown option '$1' (see scripts/fuzz.sh --help)" >&2
    exit 2
    ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${PAINTER_FUZZ_SECONDS:-60}}
build_dir=$source_dir/build-fuzz
targets=(state_text results_tail history_tail)

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DPAINTER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/%/_fuzzer}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$build_dir/findings
mkdir -p "$findings"
# Side by side: each target runs for the same wall time as alone.
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds} s"
  mkdir -p "$work/$target"
  (
    code=0
    "$build_dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/$target-" "$work/$target" "$source_dir/fuzz/corpus/$target" \
      >"$work/$target.log" 2>&1 || code=$?
    echo "$code" >"$work/$target.status"
  ) &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status")" -eq 0 ]; then
    grep -E '^Done' "$work/$target.log" | sed "s/^/$target: /" || true
  else
    tail -n 40 "$work/$target.log"
    echo "fuzz target $target found a fault; its input is in $findings"
    status=1
  fi
done
exit $status

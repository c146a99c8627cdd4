#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for the given time, one after another, printing the inputs run and the inputs per second.
#   tools/fuzz.sh [SECONDS_PER_TARGET [BUILD_DIR [TARGET...]]]
# New inputs libFuzzer finds go to a scratch folder, never into the seed corpus; a crash leaves
# its input there and makes the script fail.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$top/build-fuzz}
shift $(($# > 2 ? 2 : $#))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(sed -n 's/^talvix_fuzz_target(\([a-z_]*\) .*/\1/p' "$top/fuzz/CMakeLists.txt")
fi

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DTALVIX_FUZZ=ON -DTALVIX_BUILD_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

scratch=$(mktemp -d)
echo "new inputs and crashes: $scratch"
printf '%-22s %12s %12s %s\n' target inputs per-second result
status=0
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    log="$scratch/$target.log"
    result=clean
    start=$EPOCHREALTIME
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/$target." "$scratch/$target" "$top/fuzz/corpus/$target" \
        >"$log" 2>&1 ||
        { result="FAILED (see $log)"; status=1; }
    elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=${runs:-0}
    rate=$(awk -v r="$runs" -v t="$elapsed" 'BEGIN { printf "%.0f", r / t }')
    printf '%-22s %12s %12s %s\n' "$target" "$runs" "$rate" "$result"
done
exit $status

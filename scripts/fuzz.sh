#!/usr/bin/env bash
# Runs one fuzz target under clang's libFuzzer for a number of seconds.
#
#   scripts/fuzz.sh TARGET SECONDS        (TARGET: terrain, track, route, map, raw, character,
#                                          adx, adp, son, input, settings, slot, ghost, replay,
#                                          demo; see fuzz/CMakeLists.txt)
#
# Builds the targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ (KELVAX_FUZZ_BUILD overrides), generates a fresh data set there and takes the
# target's seeds from it, then fuzzes from the seeds and the saved corpus fuzz/corpus/TARGET.
# Afterwards the inputs that reach code the seeds do not are merged, minimised, into the
# saved corpus; each crash is saved under fuzz/crashes/TARGET with a one-line command that
# reproduces it (also listed in fuzz/crashes/REPRODUCE). The last line gives the
# executions, the seconds and the edges covered at the start and at the end.
# Inputs longer than KELVAX_FUZZ_KEEP_MAX bytes (64 KB) are not kept in the saved corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
    exit 2
fi
target=$1
seconds=$2
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    echo "fuzz.sh: clang is not installed; the fuzz targets replay their corpora in ./test.sh instead" >&2
    exit 1
fi

build=${KELVAX_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVAX_FUZZ=ON -DKELVAX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "fuzz_$target" kelvax-datagen >/dev/null

exe=$(pwd)/$build/fuzz/fuzz_$target
data=$(pwd)/$build/fuzzdata
rm -rf "$data"
"$build/kelvax-datagen" "$data" >/dev/null

work=$(pwd)/$build/fuzzwork/$target
seeds=$work/seeds
found=$work/found
merged=$work/merged
corpus=$(pwd)/fuzz/corpus/$target
crashes=$(pwd)/fuzz/crashes/$target
rm -rf "$work"
mkdir -p "$found" "$merged" "$corpus" "$crashes"
export KELVAX_FUZZ_DATA=$data
maxlen=$(KELVAX_FUZZ_WRITE_SEEDS=$seeds "$exe" | sed -n 's/^max_len //p')

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}
log=$work/fuzz.log
touch "$work/started"
status=0
began=$(date +%s)
"$exe" -max_total_time="$seconds" -max_len="$maxlen" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$found" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
elapsed=$(($(date +%s) - began))

# The saved corpus: the inputs that add coverage to the seeds', smallest first, none longer
# than KELVAX_FUZZ_KEEP_MAX bytes (the replay grows inputs past the loaders' caps itself).
cp "$seeds"/* "$merged"/ 2>/dev/null || true
keep=${KELVAX_FUZZ_KEEP_MAX:-65536}
find "$found" "$corpus" -type f -size +"${keep}"c -delete
if "$exe" -merge=1 -use_counters=0 -use_value_profile=0 -max_len="$maxlen" "$merged" "$corpus" "$found" \
    >"$work/merge.log" 2>&1; then
    rm -f "$corpus"/*
    for f in "$merged"/*; do
        [ -e "$seeds/$(basename "$f")" ] || cp "$f" "$corpus"/
    done
else
    echo "fuzz.sh: the merge failed (see $work/merge.log); the saved corpus stays as it was" >&2
fi

for c in "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-*; do
    [ "$c" -nt "$work/started" ] || continue
    line="$build/fuzz/fuzz_$target ${c#$(pwd)/}"
    grep -qxF "$line" fuzz/crashes/REPRODUCE 2>/dev/null || echo "$line" >>fuzz/crashes/REPRODUCE
    echo "fuzz.sh: $target found a fault; reproduce with: $line"
done

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
start=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -1)
end=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
echo "fuzz.sh: $target: ${execs:-?} executions in $elapsed s, edges ${start:-?} at the start, ${end:-?} at the end," \
    "$(ls "$corpus" | wc -l) inputs in the saved corpus (log: $log)"
exit $status

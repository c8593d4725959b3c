#!/usr/bin/env bash
# Runs every fuzz target in a folder side by side, each for a bounded time from its committed
# seed corpus, then prints the end of each run. Fails when any target found something.
set -uo pipefail
dir=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
logs=$(mktemp -d)
pids=()
names=()
for target in "$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work=$(mktemp -d -p "$logs")
    seeds=()
    [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$work" "${seeds[@]}" >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== ${names[$i]} (exit $status)"
    tail -n 12 "$logs/${names[$i]}.log"
    [ "$status" -eq 0 ] || failed=1
done
rm -rf "$logs"
exit $failed

#!/usr/bin/env bash
# The same matches through two builds of the runner (g++, and clang with the sanitizers): their
# sync logs, digests and printed figures (but the wall time) agree byte for byte.
# Usage: across_builds.sh RUNNER_A RUNNER_B WORKDIR
set -u
first=$1 second=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
args=(--seed 31 --levels 1,8 --matches 2 --weapons dealt --frames seeded)
for side in a b; do
    runner=$first
    [ $side = b ] && runner=$second
    if ! "$runner" "${args[@]}" --out "$work/$side" > "$work/$side.txt" 2>&1; then
        echo "$runner failed:"
        cat "$work/$side.txt"
        exit 1
    fi
    grep '^match ' "$work/$side.txt" | sed 's/ wall [0-9.]* s//' > "$work/$side.figures"
done
failed=0
for file in match-0.log match-0.digest match-1.log match-1.digest; do
    cmp "$work/a/$file" "$work/b/$file" || failed=1
done
cmp "$work/a.figures" "$work/b.figures" || failed=1
[ $failed = 0 ] && echo "across builds: both runners played the same matches" && cat "$work/a.figures"
exit $failed

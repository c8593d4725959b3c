#!/usr/bin/env bash
# The same match in separate processes gives the same sync log and per-turn digest, whatever
# the frame times, the drawing or the locale; another seed or level gives another match.
# Usage: lockstep.sh RUNNER WORKDIR
set -u
runner=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
base=(--seed 11 --levels 2,6)
run() {
    local name=$1
    shift
    if ! "$@" --out "$work/$name" > "$work/$name.txt" 2>&1; then
        echo "$name: the runner failed"
        cat "$work/$name.txt"
        exit 1
    fi
}
run base "$runner" "${base[@]}"
failed=0
same() {
    local name=$1
    for file in match-0.log match-0.digest; do
        if ! cmp "$work/base/$file" "$work/$name/$file"; then
            echo "$name: $file differs"
            failed=1
        fi
    done
}
run again "$runner" "${base[@]}"
same again
for frames in 4 16 33 seeded; do
    run "frames-$frames" "$runner" "${base[@]}" --frames "$frames"
    same "frames-$frames"
done
run no-drawing "$runner" "${base[@]}" --draw off
same no-drawing
# A locale whose decimal mark is a comma, when the machine has one.
comma=$(locale -a 2>/dev/null | grep -i -m1 -E '^(de_DE|fr_FR|nl_NL)\.utf-?8$')
if [ -n "$comma" ]; then
    LC_ALL=$comma run comma-locale "$runner" "${base[@]}"
    same comma-locale
else
    echo "no comma-decimal locale installed: that case is left out"
fi
run other-seed "$runner" --seed 12 --levels 2,6
run other-level "$runner" --seed 11 --levels 9,6
for name in other-seed other-level; do
    if cmp -s "$work/base/match-0.digest" "$work/$name/match-0.digest"; then
        echo "$name: the same digest as the base match"
        failed=1
    fi
done
[ $failed = 0 ] && echo "lock-step: every variant matched, other seed and level differed"
exit $failed

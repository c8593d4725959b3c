#!/usr/bin/env bash
# Computer against computer at level A against each of the ten levels, N matches each: every
# match reaches game over in 20 turns within the turn bound, and a score table already in the
# user folder stays byte for byte as it was (only games between people are recorded).
# Usage: sweep.sh RUNNER A N WORKDIR
set -u
runner=$1 first=$2 matches=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
failed=0
total_matches=0 total_steps=0 total_simulated=0 total_wall=0
for second in 0 1 2 3 4 5 6 7 8 9; do
    out="$work/$first-$second"
    user="$out/user/Vardune Plenar"
    mkdir -p "$user"
    printf 'kept scores \001\002\003\n' > "$user/score.dat"
    cp "$user/score.dat" "$work/score.before"
    if ! "$runner" --seed $((first * 10 + second + 1)) --levels "$first,$second" \
        --matches "$matches" --synclog off --out "$out" > "$out/output.txt" 2>&1; then
        echo "levels $first,$second: the runner failed"
        cat "$out/output.txt"
        failed=1
        continue
    fi
    lines=$(grep -c '^match ' "$out/output.txt")
    good=$(grep -c '^match .* turns 20 .*steps$' "$out/output.txt")
    if [ "$lines" != "$matches" ] || [ "$good" != "$matches" ]; then
        echo "levels $first,$second: $good of $matches matches ended in 20 turns"
        cat "$out/output.txt"
        failed=1
    fi
    if ! cmp -s "$work/score.before" "$user/score.dat"; then
        echo "levels $first,$second: score.dat changed"
        failed=1
    fi
    grep '^match ' "$out/output.txt"
    while read -r steps simulated wall; do
        total_matches=$((total_matches + 1))
        total_steps=$((total_steps + steps))
        total_simulated=$(awk -v a="$total_simulated" -v b="$simulated" 'BEGIN { print a + b }')
        total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN { print a + b }')
    done < <(LC_ALL=C sed -n 's/.*steps \([0-9]*\) simulated \([0-9.]*\) s wall \([0-9.]*\) s.*/\1 \2 \3/p' "$out/output.txt")
done
echo "sweep level $first: $total_matches matches, $total_steps steps, $total_simulated s simulated, $total_wall s wall"
exit $failed

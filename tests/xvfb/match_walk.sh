#!/usr/bin/env bash
# A hot-seat match from a fixed seed on a private Xvfb screen: the first shot of the settled
# field (match-first.png), the space key fires, and the frame that first shows the explosion,
# held by the runner for 3 s (match-explosion.png). Pixel probes check each shot against what the
# runner prints: the backdrop above the surface and the rock below it, each tank's colour ramp
# where it stands, the explosion's colour inside its radius and the panel below row 450. Then
# Escape and Yes leave for the title, and Escape there ends the game.
#   match_walk.sh <matchrunner> <game folder> <folder for the screenshots>
# Exits 77 (skipped) when Xvfb or the tools are missing or the server does not start.
set -euo pipefail
program=$(realpath "$1")
content=$(realpath "$2")
shots=$3
screen=1024x768x24
# shellcheck source=tests/xvfb/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
# shellcheck source=tests/xvfb/screen_probes.sh
. "$(dirname "$0")/screen_probes.sh"

# "portable" keeps the user files beside the program: a private copy of the game folder.
mkdir -p "$shots"
shots=$(realpath "$shots")
portableGame "$program" "$content" matchrunner
out="$work/stdout"
printf '<VD_CONFIG\n    logTxt="1"\n    player1Name="LEFT"\n    player1Color="2"\n    player2Name="RIGHT"\n    player2Color="3"\n/>\n' >"$work/game/vd.cfg"

cd "$work/game"
./matchrunner windowed portable sfx_off music_off >"$out" 2>"$work/stderr" &
game=$!
said() { grep -q -- "$1" "$out" 2>/dev/null; }
line() { grep -m 1 -- "$1" "$out"; }
waitFor logHas "game initialize" || fail "the match was not entered"
waitFor findWindow || fail "no window named Vardune Plenar"
waitFor said "^ready" || fail "the match never settled"
sleep 0.5

anyOf() { # area fuzz r g b r g b ...
    local area=$1 fuzz=$2
    shift 2
    while [ $# -ge 3 ]; do
        hasColour "$area" "$1" "$2" "$3" "$fuzz" && return 0
        shift 3
    done
    return 1
}
# What both shots show: the field's columns, the tanks, the panel.
fieldProbes() {
    local column surface sky rock
    while read -r _ column surface _ sr sg sb _ rr rg rb; do
        sky="1x1+$column+$((surface - 12))"
        rock="1x1+$column+$((surface + 12))"
        probe "backdrop above the surface of column $column" allColour "$sky" "$sr" "$sg" "$sb" 1%
        probe "rock below the surface of column $column" allColour "$rock" "$rr" "$rg" "$rb" 1%
    done < <(grep '^surface ' "$out")
    local n x y ramp
    while read -r _ n x y _ ramp; do
        # shellcheck disable=SC2086
        probe "tank $n in its colour ramp at ($x, $y)" anyOf "24x14+$((x - 12))+$((y - 14))" 6% $ramp
    done < <(grep '^tank ' "$out")
    probe "the panel's art below row 450" lit 800x150+0+450
}

shoot match-first
fieldProbes

key space
waitFor said "^explosion" || fail "no explosion was drawn after space"
read -r _ ex ey _ radius _ cr cg cb < <(line "^explosion")
# The runner presents the frame right after it prints, then holds it.
sleep 0.5
shoot match-explosion
said "^released" && fail "the held frame was over before its shot"
half=$((radius / 2))
probe "the explosion's colour inside its radius $radius at ($ex, $ey)" \
    allColour "$((2 * half))x$((2 * half))+$((ex - half))+$((ey - half))" "$cr" "$cg" "$cb" 2%
probe "the explosion's colour reaches near its edge" \
    hasColour "3x3+$((ex + radius - 3))+$((ey - 1))" "$cr" "$cg" "$cb" 2%
fieldProbes

# Out through the quit box to the title, and out of the game there.
waitFor said "^released" || fail "the held frame never ended"
read -r _ yx yy < <(line "^yes ")
sleep 0.5
key Escape
sleep 0.5
click "$yx" "$yy"
waitFor logHas "title initialize" || fail "Yes did not leave for the title"
sleep 1
key Escape
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "match walk done: $shots/match-first.png $shots/match-explosion.png"

#!/usr/bin/env bash
# The match's panel controls in a real window: a hot-seat match from a fixed seed, then a drag on
# the angle control (screenshot while dragging: the crosshair and the highlighted read-out), a
# wheel notch up over the power, Z for the next weapon, a drag down the weapon list and comma
# for a drive left. After each the
# runner's printed state must show the change; the screenshots go to the folder given.
#   controls_walk.sh <controlsrunner> <game folder> <folder for the screenshots>
# Exits 77 (skipped) when Xvfb or the tools are missing or the server does not start.
set -euo pipefail
program=$(realpath "$1")
content=$(realpath "$2")
shots=$3
screen=1024x768x24
# shellcheck source=tests/xvfb/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"

mkdir -p "$shots"
shots=$(realpath "$shots")
portableGame "$program" "$content" controlsrunner
out="$work/stdout"
printf '<VD_CONFIG\n    logTxt="1"\n/>\n' >"$work/game/vd.cfg"

cd "$work/game"
./controlsrunner windowed portable sfx_off music_off >"$out" 2>"$work/stderr" &
game=$!
said() { grep -q -- "$1" "$out" 2>/dev/null; }
# The latest state line holds every word given.
stateIs() {
    local latest
    latest=$(grep '^state ' "$out" 2>/dev/null | tail -n 1)
    for word in "$@"; do
        [[ " $latest " == *" $word "* ]] || return 1
    done
}
expectState() { # description, words...
    local what=$1
    shift
    waitFor stateIs "$@" || fail "$what: the state stayed '$(grep '^state ' "$out" | tail -n 1)'"
    echo "state ok: $what"
}
waitFor logHas "game initialize" || fail "the match was not entered"
waitFor findWindow || fail "no window named Vardune Plenar"
waitFor said "^ready" || fail "the match never settled"
read -r _ _ ax ay < <(grep -m 1 '^angle control' "$out") || fail "no point hits the angle control"
read -r _ _ wx wy < <(grep -m 1 '^weapon control' "$out") || fail "no point hits the weapon control"
sleep 0.5

shoot() { import -window "$window" "$shots/$1.png"; }
# A warp alone moves no device, and the window library reads the pointer again only after
# device motion: a nudge there and back follows it.
move() {
    xdotool mousemove --window "$window" "$1" "$2"
    xdotool mousemove_relative 1 0
    xdotool mousemove_relative -- -1 0
    sleep 0.2
}
press() {
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.15
}
# The game reads the pointer, then puts it back at (400, 225), once a frame; a move that lands
# between the two is lost. Pixel by pixel, until the state shows the words, is safe against it.
nudgeUntil() { # dx dy words...
    local dx=$1 dy=$2 n
    shift 2
    for n in $(seq 200); do
        stateIs "$@" && return 0
        xdotool mousemove_relative -- "$dx" "$dy"
        sleep 0.03
    done
    stateIs "$@"
}
key() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool keydown --clearmodifiers "$1"
    sleep 0.15
    xdotool keyup --clearmodifiers "$1"
}
# Some pixel of the area is a yellow of the highlight, which pulses from dark to bright: red and
# green well above blue, where the plain read-out and the panel are greys.
highlighted() { # area shot
    local yellow
    yellow=$(convert "$shots/$2.png" -crop "$1" +repage -fx 'r>0.3 && g>0.3 && b<0.4*r ? 1 : 0' \
        -format '%[fx:maxima.r]' info:)
    [ "$yellow" = 1 ]
}

expectState "the match starts at 60 degrees, power 20, the first weapon and four moves" \
    angle 60 power 20 weapon 0 moves 4 phase 0
shoot controls-start

move "$ax" "$ay"
press
expectState "a click on the angle control starts its drag" phase 2
# The game holds the pointer at (400, 225): each pixel to the right turns the barrel 0.25 degrees.
nudgeUntil 1 0 angle 50 phase 2
expectState "the drag turns the barrel" angle 50 phase 2
sleep 0.3
shoot controls-angle-drag
highlighted 90x30+478+494 controls-angle-drag || fail "the angle read-out is not highlighted"
echo "probe ok: the angle read-out is highlighted while dragged"
read -r _ cx cy < <(grep '^aim ' "$out" | tail -n 1) || fail "no aim point was printed"
# The crosshair's bright ring and ticks, looked for around where it belongs: their box is centred
# there.
read -r bw bh bx by < <(convert "$shots/controls-angle-drag.png" \
    -crop "61x61+$((cx - 30))+$((cy - 30))" +repage -fx 'r>0.8 && g>0.8 && b>0.8 ? 1 : 0' \
    -trim -format '%w %h %X %Y\n' info: | tr -d '+')
centred() { # offset of the box in the crop, its size
    local middle=$(($1 + $2 / 2))
    [ "$middle" -ge 29 ] && [ "$middle" -le 31 ] && [ "$2" -ge 9 ]
}
if ! centred "$bx" "$bw" || ! centred "$by" "$bh"; then
    fail "the crosshair's box ${bw}x$bh+$bx+$by is not centred in the 61 pixels around ($cx, $cy)"
fi
echo "probe ok: the crosshair is centred 75 pixels from the pivot at ($cx, $cy)"
press
expectState "the next click ends the drag" angle 50 phase 0

move 500 560
xdotool click 4
expectState "a wheel notch up over the power raises it" power 21
shoot controls-wheel

key z
expectState "Z takes the next weapon" weapon 1
shoot controls-weapon

# The weapon drag: a row down the list takes the next weapon, the one after it the last.
move "$wx" "$wy"
press
expectState "a click on the weapon control opens the list" phase 5
nudgeUntil 0 1 weapon 2 phase 5
expectState "the drag takes the next weapon" weapon 2 phase 5
sleep 0.3
shoot controls-weapon-drag
press
expectState "the next click ends the weapon drag" weapon 2 phase 0

key comma
expectState "comma drives" phase 4
expectState "the drive ends with one move fewer" moves 3 phase 0
sleep 0.3
shoot controls-moved
echo "controls walk done: $shots"

#!/usr/bin/env bash
# A computer match in a window on a private Xvfb screen, held at its first drawn bullet and at
# its first explosion: each hold is captured and probed at the points the runner prints (rock
# under the surface, the backdrop above it, each tank's colour ramp, the bullet's colour and
# the explosion's colours within its radius).
#   computer_holds.sh <matchrunner_window> <game folder> <folder for the screenshots>
# Exits 77 (skipped) when Xvfb or the tools are missing or the server does not start.
set -euo pipefail
program=$(realpath "$1")
content=$(realpath "$2")
shots=$3
screen=1024x768x24
# shellcheck source=tests/xvfb/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
mkdir -p "$shots"
out="$work/out.txt"
"$program" --game "$content" --seed 5 --levels 3,7 --synclog off --out "$work/match" \
    --hold-at shot,explosion >"$out" 2>"$work/stderr" &
game=$!
# The window named by the game, looked up again before each capture: the display's set-up may
# replace the first window it makes.
findWindow() { window=$(xwininfo -root -tree | awk '/"Vardune Plenar"/ { print $1; exit }'); [ -n "$window" ]; }
waitFor findWindow || fail "no window of the runner"
# The computer waits 2 s into its turn and its shot flies for seconds: a minute at most.
waitLong() { local end=$((SECONDS + 120)); until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.1; done; }
printed() { grep -q "^hold $1" "$out"; }

shot=""
pixel() { # x y -> "r g b"
    convert "$shot" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]\n" info:
}
# The brightest channel sum of a square of side 2k+1 around (x, y), and its colour.
brightest() { # x y k
    convert "$shot" -crop "$((2 * $3 + 1))x$((2 * $3 + 1))+$(($1 - $3))+$(($2 - $3))" +repage \
        -format "%[fx:int(255*maxima.r)] %[fx:int(255*maxima.g)] %[fx:int(255*maxima.b)]\n" info:
}
sumOf() { echo $(($1 + $2 + $3)); }
check() { # description command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

waitLong printed shot || fail "no bullet was drawn"
sleep 0.5 # the held frame is on the screen
shot="$shots/shot.png"
findWindow || fail "the window is gone"
timeout 30 import -window "$window" "$shot" || fail "the capture did not finish"
line=$(grep "^hold shot" "$out")
echo "$line"
read -r bx by < <(sed 's/.*bullet at \([0-9-]*\) \([0-9-]*\).*/\1 \2/' <<<"$line")
read -r column row < <(sed 's/.*surface at column \([0-9]*\) row \([0-9]*\).*/\1 \2/' <<<"$line")
read -r rr rg rb < <(pixel "$column" $((row + 8)))
read -r sr sg sb < <(pixel "$column" $((row - 30)))
echo "rock $rr $rg $rb, backdrop $sr $sg $sb"
check "rock under the surface is painted" [ "$(sumOf "$rr" "$rg" "$rb")" -gt 30 ]
check "the backdrop above differs from the rock" \
    [ $(((rr - sr) * (rr - sr) + (rg - sg) * (rg - sg) + (rb - sb) * (rb - sb))) -gt 300 ]
# Pixels of a square of side 2k+1 around (x, y) that pass an -fx test.
countWhere() { # x y k test
    convert "$shot" -crop "$((2 * $3 + 1))x$((2 * $3 + 1))+$(($1 - $3))+$(($2 - $3))" +repage \
        -fx "$4 ? 1 : 0" -format "%[fx:int(mean*w*h+0.5)]\n" info:
}
# The ramps of colour codes 2 (red: no green or blue) and 5 (a yellowish green, red at a
# third or so of green: unlike the terrain's green, which has no red).
red='r > 0.2 && g < 0.05 && b < 0.05'
green='g > 0.2 && r > 0.2 * g && r < 0.6 * g && b < 0.05'
while read -r index tx ty colour; do
    case $colour in
        2) test=$red ;;
        5) test=$green ;;
        *) continue ;;
    esac
    n=$(countWhere "$tx" $((ty - 5)) 6 "$test")
    echo "tank $index colour $colour: $n pixels of its ramp"
    check "tank $index shows its colour ramp" [ "$n" -ge 6 ]
done < <(grep -o 'tank [0-9]* at [0-9]* [0-9]* colour [0-9]*' <<<"$line" | awk '{ print $2, $4, $5, $7 }')
if [ "$by" -ge 2 ] && [ "$by" -lt 448 ] && [ "$bx" -ge 2 ] && [ "$bx" -lt 798 ]; then
    read -r br bg bb < <(brightest "$bx" "$by" 2)
    read -r nr ng nb < <(pixel "$bx" $((by > 20 ? by - 20 : by + 20)))
    echo "bullet $br $bg $bb beside $nr $ng $nb"
    check "the bullet stands out from what lies beside it" \
        [ $(((br - nr) * (br - nr) + (bg - ng) * (bg - ng) + (bb - nb) * (bb - nb))) -gt 300 ]
fi

waitLong printed explosion || fail "no explosion was drawn"
sleep 0.5
shot="$shots/explosion.png"
findWindow || fail "the window is gone"
timeout 30 import -window "$window" "$shot" || fail "the capture did not finish"
line=$(grep "^hold explosion" "$out")
echo "$line"
read -r ex ey radius < <(sed 's/.*at \([0-9-]*\) \([0-9-]*\) radius \([0-9]*\).*/\1 \2 \3/' <<<"$line")
# The square inside the circle of half the radius: all of it in the explosion's warm colours.
k=$((radius / 2 > 2 ? radius / 2 : 2))
warm='r > 0.6 && g < r && b < 0.3'
n=$(countWhere "$((ex < k ? k : ex))" "$((ey < k ? k : ey))" "$k" "$warm")
echo "explosion: $n of $(((2 * k + 1) * (2 * k + 1))) pixels within $k px in its colours"
check "the explosion's colours fill its radius" [ "$n" -ge $(((2 * k + 1) * (2 * k + 1) * 9 / 10)) ]
echo "captures in $shots"

#!/usr/bin/env bash
# Target practice on a private Xvfb screen as a player walks it: the title, the menu's "TARGET
# PRACTICE", then five weapons of different kinds, each taken with Z and fired with space. The
# weapon read-out must hold the weapon's own icon, and a screenshot at the height of the effect
# must show the effect's colours where the frame before firing had none.
#   practice_walk.sh <titlerunner> <game folder> <folder for the screenshots>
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

mkdir -p "$shots"
shots=$(realpath "$shots")
portableGame "$program" "$content" titlerunner
printf '<VD_CONFIG\n    logTxt="1"\n    networkForceToWindow="1"\n/>\n' >"$work/game/vd.cfg"

cd "$work/game"
./titlerunner windowed portable sfx_off music_off 2>"$work/stderr" &
game=$!
waitFor logHas "title initialize" || fail "the title was not entered"
waitFor findWindow || fail "no window named Vardune Plenar"
titleReady() { shoot title && lit 300x40+250+330 && lit 30x24+0+40; }
waitFor titleReady || fail "the title never showed its page"

key Return
waitFor logHas "menu initialize" || fail "Return did not open the menu"
# The rows fly in letter by letter: the row has settled once none of its orange lies outside it.
practiceRow() {
    shoot menu && hasColour 400x40+200+245 250 140 0 && ! hasColour 200x40+0+245 250 140 0 &&
        ! hasColour 200x40+600+245 250 140 0 && ! hasColour 150x40+0+95 100 250 0
}
waitFor practiceRow || fail "the TARGET PRACTICE row did not arrive"
click 400 265
waitFor logHas "game initialize" || fail "TARGET PRACTICE did not start the match"
# The turn is open once the field is drawn and the panel shows a weapon.
turnEnds() { logCount "p1:"; }

# The weapons by their place in the catalogue (every enabled weapon, the packs in index order),
# their icons, and colours each one's effect draws ("r g b", matched within 12%).
names=(Shell "Zap Beam" "Dirt Clod" "Arc Rod" Napalm)
places=(0 3 4 5 29)
icons=(base/shell.bmp base/zapbeam.bmp base/dirtclod.bmp base/arcrod.bmp shots/napalm.bmp)
colours=(
    "255 144 0;255 192 0;255 240 0"
    "120 200 255;100 160 220;88 122 181"
    "110 80 40;135 100 55;160 120 70"
    "230 230 255;135 145 255;40 60 255"
    "205 135 12;230 160 30"
)
digestOf() { convert "$1" -depth 8 rgb:- | md5sum; }
readOutDigest() { convert "$shot" -crop 20x20+246+556 +repage -depth 8 rgb:- | md5sum; }
iconIs() { [ "$(readOutDigest)" = "$(digestOf "$1")" ]; } # the read-out holds exactly that icon
# Pixels of the play field that changed since the before frame and show one of the colours;
# the rows of the title and the scores above it are left out, a score changes with a hit.
newColourCount() { # frame, before, colours "r g b;r g b..."
    local c total=0 count r g b list
    IFS=';' read -ra list <<<"$3"
    for c in "${list[@]}"; do
        read -r r g b <<<"$c"
        count=$(convert \( "$1" "$2" -crop 800x410+0+30 +repage -compose difference -composite \
            -colorspace gray -threshold 3% \) \( "$1" -crop 800x410+0+30 +repage -alpha off \
            -fuzz 12% -fill black +opaque "rgb($r,$g,$b)" -fill white -opaque "rgb($r,$g,$b)" \) \
            -compose multiply -composite -format '%[fx:int(mean*w*h+0.5)]' info:)
        total=$((total + count))
    done
    echo "$total"
}

# Fires the current weapon and shoots frames one after another until the turn ends; the frame
# with most of the colours where the frame before firing had none is kept in `best` pixels.
fireAndCatch() { # screenshot name, colours
    local k count ended
    # The pointer waits over the panel, out of the field's way.
    xdotool mousemove --window "$window" 700 590
    sleep 0.2
    shoot "$1-before"
    before=$shot
    ended=$(turnEnds)
    key space
    frames=0
    while ! countAbove "p1:" "$ended"; do
        [ "$frames" -lt 400 ] || fail "$name: the turn did not end"
        frames=$((frames + 1))
        import -window "$window" "$work/frame-$frames.png"
    done
    best=0
    for k in $(seq 1 "$frames"); do
        count=$(newColourCount "$work/frame-$k.png" "$before" "$2")
        if [ "$count" -gt "$best" ]; then
            best=$count
            cp "$work/frame-$k.png" "$shots/$1.png"
        fi
    done
    rm -f "$work"/frame-*.png
}

# Pixels of the field's middle, between where the tanks start, that show the bare backdrop below
# something else in their column: dirt floating over a hole. The backdrop is the menu shot's,
# in the rows its text (bright pixels) leaves free; a fresh field is sky above dirt everywhere.
# The columns of the pointer, which stays where the row was clicked, are left out.
floatingBackdrop() { # frame, menu shot
    local area=241x420+280+30
    {
        convert "$2" -crop "$area" +repage -fx 'max(r,max(g,b))' -depth 8 -compress none pgm:-
        convert "$1" "$2" -crop "$area" +repage -compose difference -composite -colorspace gray \
            -threshold 1% -depth 8 -compress none pgm:-
    } | awk '
        function take(t,   r, c, k, free) {
            if (t == "P2") { image++; header = 3; n = 0; return }
            if (header == 3) { w = t; header = 2; return }
            if (header == 2) { header = 1; return }
            if (header == 1) { header = 0; return }
            r = int(n / w); c = n % w; n++
            if (image == 1) { if (t + 0 > 200) text[r] = 1; return }
            free = 1
            for (k = r - 3; k <= r + 3; k++) if (k in text) free = 0
            if (!free || (c >= 116 && c <= 136)) return
            if (t + 0 > 0) above[c] = 1
            else if (c in above) floating++
        }
        { for (i = 1; i <= NF; i++) take($i) }
        END { print floating + 0 }'
}
# A frame of the match (the panel shows the first weapon) whose field has no such block.
wholeField() {
    shoot practice-first && iconIs "$work/game/weapdata/${icons[0]}" &&
        [ "$(floatingBackdrop "$shot" "$shots/menu.png")" -lt 100 ]
}
waitFor wholeField || fail "the first practice frame shows the backdrop under the dirt: $shot"
echo "probe ok: no backdrop under the dirt in the first practice frame: $shot"

# The two tanks take turns, each keeping its own weapon.
chosen=(0 0)
tank=0
for n in 0 1 2 3 4; do
    name=${names[$n]}
    file=$(echo "$name" | tr 'A-Z ' 'a-z-')
    steps=$((places[n] - chosen[tank]))
    # Each step waits for the read-out to change; a press the game did not see (one that came
    # as the turn changed hands) is made again. On a loaded machine a redraw can come seconds
    # late, and a press made again for it would step past the weapon: the wait is long.
    for _ in $(seq 1 "$steps"); do
        shoot step
        shown=$(readOutDigest)
        for _ in 1 2 3 4 5; do
            key z
            stepped() { shoot step && [ "$(readOutDigest)" != "$shown" ]; }
            waitWithin 10 stepped && break
        done
        [ "$(readOutDigest)" != "$shown" ] || fail "$name: Z did not step the weapon"
    done
    chosen[tank]=${places[n]}
    readOut() { shoot "$file-aim" && iconIs "$work/game/weapdata/${icons[$n]}"; }
    waitFor readOut || fail "$name: the read-out at (246,556) is not its icon"
    echo "probe ok: $name's icon in the read-out"
    # A bolt lasts a fifth of a second, a few shots on a loaded machine: a shot whose effect
    # fell between the frames is fired again once the other tank has had its turn.
    for attempt in 1 2 3; do
        fireAndCatch "$file" "${colours[$n]}"
        [ "$best" -lt 4 ] || break
        echo "$name: no frame of $frames caught its colours, shot $attempt"
        fireAndCatch "$file-between" "0 0 0"
    done
    [ "$best" -ge 4 ] || fail "$name: its colours never showed where the field had none"
    echo "probe ok: $name's colours in $best new pixels, the best of $frames frames: $shots/$file.png"
    tank=$((1 - tank))
done

key Escape
sleep 0.5
click 360 288
waitFor countAbove "title initialize" 1 || fail "Yes did not return to the title"
sleep 1
key Escape
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "practice walk done: $shots"

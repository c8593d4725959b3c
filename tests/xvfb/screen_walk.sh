#!/usr/bin/env bash
# Walks the real program through its first screens on a private Xvfb screen, in a game folder
# of its own with one weapon pack to install: the weapon-pack page (packs.png), "continue" to
# the title (title.png), then, in a second run, the store button through a stub opener.
#   screen_walk.sh <vardune> <scrambletool> [folder for the shots]
# Exits 77 (skipped) when Xvfb or the tools are missing or the server does not start.
set -euo pipefail
program=$(realpath "$1")
scrambler=$(realpath "$2")
shots=$(realpath "${3:-.}")
screen=1024x768x24
source "$(dirname "$0")/xvfb_session.sh"

# The game folder: the built one copied, with one pack to install.
cp -r "$(dirname "$program")" "$work/game"
pack="$work/game/Cinderfall Pack Install Folder/weapdata"
mkdir -p "$pack/cinderfall"
printf 'Cinderfall\n2\nWEAPON: Ember\n{\n}\nWEAPON: Ash\n{\n}\n' >"$work/plain.wep"
"$scrambler" scramble "$work/plain.wep" "$pack/cinderfall.wep"
printf '<EMITTERS><EMITTER name="cinder"><NODE /></EMITTER></EMITTERS>\n' >"$work/plain.emi"
"$scrambler" scramble "$work/plain.emi" "$pack/cinderfall.emi"
cp "$work/game/sfx/beep.wav" "$pack/cinderfall/boom.wav"

# The desktop's opener, first on the path: it notes the arguments it was given.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The window stands centred on the 1024x768 screen.
shoot() { import -window root -crop 800x600+112+84 +repage "$work/shot.png"; }
maxOf() { convert "$work/shot.png" -crop "$1" +repage -format '%[fx:int(255*maxima)]' info:; }
bright() { [ "$(maxOf "$1")" -gt 150 ]; }
grey() { # the flat grey of the panel and the address: lit, but never bright
    local value
    value=$(maxOf "$1")
    [ "$value" -gt 60 ] && [ "$value" -lt 140 ]
}
# A press held over several steps of the screen, then the release.
clickAt() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
}
start() {
    cd "$work/game"
    ./vardune windowed sfx_off music_off 2>"$work/stderr" &
    game=$!
    waitFor logHas "trailer initialize" || fail "the weapon-pack screen was not entered"
    waitFor findWindow || fail "no window named Vardune Plenar"
    sleep 2 # the wipe into the first scene
}
pageShown() {
    shoot && bright 400x20+200+20 && grey 200x12+10+10 && bright 100x20+350+90 &&
        bright 100x30+100+510 && bright 100x30+580+510 && grey 200x12+111+555
}

start
waitFor pageShown || fail "the weapon-pack page is not as expected"
cp "$work/shot.png" "$shots/packs.png"
for file in cinderfall.wep cinderfall.emi cinderfall/boom.wav; do
    [ -f "$work/game/weapdata/$file" ] || fail "the pack's $file was not installed"
done
clickAt 637 525
waitFor logHas "title initialize" || fail "continue did not lead to the title"
sleep 1
shoot
cp "$work/shot.png" "$shots/title.png"
kill -TERM "$game"
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code after the title"

# Second run: the pack is installed already; the store button opens the page and ends the game.
: >"$log"
start
clickAt 211 525
waitFor test -s "$work/opened" || fail "the store button started no opener"
expected=$(printf '1\nhttps://hillside-works.example/weapon-store')
[ "$(cat "$work/opened")" = "$expected" ] || fail "the opener was given: $(cat "$work/opened")"
code=0
for _ in $(seq 1 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code after the store button"
echo "vardune showed the weapon-pack page, continued to the title and opened the store"

#!/usr/bin/env bash
# Starts the real program on a private Xvfb screen, switches between window and full screen
# with Alt+Enter as a player would, and checks the screen and the window at each step.
#   vardune_xvfb.sh <vardune> desktop    1024x768 screen, "windowed desktop_resolution": the
#                                        800x600 area centred in black margins, and back
#   vardune_xvfb.sh <vardune> exclusive  800x600x24 screen, "fullscreen": an exclusive mode
# Exits 77 (skipped) when Xvfb or the tools are missing or the server does not start.
set -euo pipefail
program=$(realpath "$1")
mode=$2
case "$mode" in
desktop) screen=1024x768x24 words="bdgLog_on msgLog_on windowed desktop_resolution sfx_off music_off" ;;
exclusive) screen=800x600x24 words="bdgLog_on msgLog_on fullscreen stretched sfx_off music_off" ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac

source "$(dirname "$0")/xvfb_session.sh"
# The back buffer logs its steps when "cp.cfg" already holds bdgLog.
printf '<CP_CONFIG\n    bdgLog="1"\n/>\n' >"$folder/cp.cfg"

# The game reads its banks from the folder it runs in.
cd "$(dirname "$program")"
# shellcheck disable=SC2086
"$program" $words 2>"$work/stderr" &
game=$!
waitFor logHas "WinMain starting game loop" || fail "the game did not start"
waitFor logHas "trailer initialize" || fail "the first scene was not entered"
at=0
for text in "SG start game" "SG BPP=" "SG randomSeed=" "SG art files loaded" "SG art files RLE encoded" \
    "SG fonts are setup" "SG 256 color palette found" "SG weapon config files loaded" \
    "SG highscores loaded" "SG config & settings files loaded" "SG player lists setup" \
    "SG particle systems initialized" "SG emitter file (default.emi) loaded" "scene change from -1 to 1" \
    "default terminate" "trailer initialize"; do
    found=$(tail -n +"$((at + 1))" "$log" | grep -nF -m1 -- "$text" | cut -d: -f1) ||
        fail "log line missing or out of order: $text"
    at=$((at + found))
done
waitFor findWindow || fail "no window named Vardune Plenar"

geometryIs() { # x y width height
    local g
    g=$(xdotool getwindowgeometry "$window" 2>/dev/null) || return 1
    grep -q "Position: $1,$2 " <<<"$g" && grep -q "Geometry: $3x$4" <<<"$g"
}
# The largest channel value of a part of the screen, 0 to 255.
shoot() { import -window root "$work/shot.png"; }
maxOf() { convert "$work/shot.png" -crop "$1" +repage -format '%[fx:int(255*maxima)]' info:; }
areaShows() { # the game area holds bright pixels (the loading screen's pictures)
    [ "$(maxOf "$1")" -gt 64 ]
}
# The game draws a switched screen in its next frames, and until then the screen still shows
# what was there before: the checks wait for a shot that passes them, or take the last one.
shotShows() { shoot && "$@"; }
# The wipe into the first scene lasts a second of frames from its first frame; the scene it
# uncovers is the weapon-pack page, whose product line stands at y 60.
afterTheWipe() { # the game area, as WIDTHxHEIGHT+X+Y
    local x y
    x=${1#*+}
    y=${x#*+}
    x=${x%%+*}
    sleep 2
    waitFor shotShows areaShows "300x30+$((x + 250))+$((y + 60))" ||
        fail "after the wipe the pack page's product line is not shown"
}
toggle() {
    local before
    before=$(logCount "pump set display successful")
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+Return
    waitFor countAbove "pump set display successful" "$before" ||
        fail "Alt+Enter switched nothing"
}

if [ "$mode" = desktop ]; then
    waitFor geometryIs 112 84 800 600 || fail "the window is not 800x600 in the centre"
    toggle
    logHas "BBSBM fullscreen sw=1024 sh=768 xo=112 yo=84 dres=1" || fail "no desktop full screen"
    waitFor geometryIs 0 0 1024 768 || fail "full screen does not cover the screen"
    litMargin() { # the first margin that is not black, or nothing
        local margin
        for margin in 1024x84+0+0 1024x84+0+684 112x600+0+84 112x600+912+84; do
            [ "$(maxOf "$margin")" -eq 0 ] || { echo "$margin"; return; }
        done
    }
    centredInBlack() { [ -z "$(litMargin)" ] && areaShows 800x600+112+84; }
    waitFor shotShows centredInBlack || true
    lit=$(litMargin)
    [ -z "$lit" ] || fail "the margin $lit is not black"
    areaShows 800x600+112+84 || fail "the centred game area shows nothing"
    afterTheWipe 800x600+112+84
    toggle
    logHas "BBSBM set windowed successful" || fail "no way back to the window"
    waitFor geometryIs 112 84 800 600 || fail "the window did not come back at 800x600"
    waitFor shotShows areaShows 800x600+112+84 || fail "the window shows nothing after the switch back"
else
    logHas "BBSBM SDM found a good screendepth BytesPerPixel=4" || fail "no exclusive 800x600 mode"
    logHas "BBSBM fullscreen sw=800 sh=600 xo=0 yo=0 dres=0" || fail "not the exclusive mode"
    waitFor geometryIs 0 0 800 600 || fail "full screen does not cover the screen"
    waitFor shotShows areaShows 800x600+0+0 || fail "full screen shows nothing"
    afterTheWipe 800x600+0+0
    toggle
    logHas "BBSBM set windowed successful" || fail "no way back to the window"
fi

kill -TERM "$game"
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code"
grep -q 'fullscreen="0"' "$folder/cp.cfg" || fail "cp.cfg does not keep the window"
echo "vardune switched between window and full screen ($mode) and back"

#!/usr/bin/env bash
# Walks the title and menu screens on a private Xvfb screen as a player would: the title, the
# menu, "LAN GAME" (refused until network play is built), a one-player set-up, the computer's
# level and the way on to the shop; a screenshot of each screen is checked with pixel probes.
#   title_walk.sh <titlerunner> <game folder> <folder for the screenshots>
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
logCount() { grep -cF -- "$1" "$log" 2>/dev/null || true; }
countAbove() { [ "$(logCount "$1")" -gt "$2" ]; }

# "portable" keeps the user files beside the program: a private copy of the game folder.
mkdir -p "$work/game" "$work/home" "$shots"
cp -r "$content"/. "$work/game/"
cp "$program" "$work/game/titlerunner"
export HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME
log="$work/game/log.txt"
# Keys missing from the file read as 0: the players' names and colours are given.
printf '<VD_CONFIG\n    logTxt="1"\n    networkForceToWindow="1"\n    player1Name="PLAYER 1"\n    player1Color="2"\n    player2Name="PLAYER 2"\n    player2Color="3"\n    cpuDifficulty="4"\n/>\n' >"$work/game/vd.cfg"

cd "$work/game"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
./titlerunner windowed portable sfx_off music_off 2>"$work/stderr" &
game=$!
waitFor logHas "title initialize" || fail "the title was not entered"
window=""
findWindow() { window=$(xdotool search --name "Vardune Plenar" 2>/dev/null | head -n 1); [ -n "$window" ]; }
waitFor findWindow || fail "no window named Vardune Plenar"

dark() { ! lit "$1"; }
grey() { # the area's channels agree: no tint
    local r g b
    r=$(meanOf "$1" r) g=$(meanOf "$1" g) b=$(meanOf "$1" b)
    [ "$r" -gt 40 ] && [ $((r - g)) -le 3 ] && [ $((g - r)) -le 3 ] && [ $((r - b)) -le 3 ] &&
        [ $((b - r)) -le 3 ]
}
# The selection square's edge: blues of 50 to 200 with no red or green.
blueLine() {
    [ "$(maxOf "$1" r)" -lt 40 ] && [ "$(maxOf "$1" g)" -lt 40 ] && [ "$(maxOf "$1" b)" -ge 50 ]
}
# Title: the logo lands about three seconds in, then the texts and the first page fly in.
titleReady() { shoot title && lit 300x40+250+330 && lit 40x12+758+290 && lit 30x24+0+40; }
waitFor titleReady || fail "the title never showed its page"
probe "logo lit below y 73" lit 400x60+200+80
probe "upper line at row 315" lit 800x2+0+315
probe "lower line at row 539" lit 800x2+0+539
probe "Start in its grey base" grey 6x20+517+556
probe "Quit in its grey base" grey 6x20+692+556
probe "v1.6 near (797,297)" lit 40x12+758+290
probe "first name top left" lit 200x30+0+2
probe "second name top right" lit 200x30+600+2
probe "first score below its name" lit 30x24+0+40
probe "second score below its name" lit 30x24+770+40
probe "page area lit" lit 800x220+0+318

# Menu.
key Return
waitFor logHas "menu initialize" || fail "Return did not open the menu"
rowAreas=(300x40+250+95 300x40+250+145 300x40+250+195 400x40+200+245 400x40+200+295 300x40+250+395)
rowColours=("100 250 0" "250 250 0" "140 60 250" "250 140 0" "250 0 0" "250 250 250")
rowNames=("1 PLAYER" "2 PLAYERS" "LAN GAME" "TARGET PRACTICE" "RETURN TO TITLE" "OPTIONS")
# Each row's rectangle holds its ramp's end colour, and nothing lies left of the rows.
rowsShown() {
    local n
    shoot "$1" || return 1
    for n in 0 1 2 3 4 5; do
        # shellcheck disable=SC2086
        hasColour "${rowAreas[$n]}" ${rowColours[$n]} || return 1
    done
    ! hasColour 150x40+0+95 100 250 0
}
waitFor rowsShown menu || fail "the menu rows did not arrive in their colours"
for n in 0 1 2 3 4 5; do
    # shellcheck disable=SC2086
    probe "${rowNames[$n]} in its end colour" hasColour "${rowAreas[$n]}" ${rowColours[$n]}
done
probe "the panel below 450" lit 800x150+0+450

click 400 205
waitFor logHas "is not built" || fail "LAN GAME was not refused"
again=$(logCount "menu initialize")
[ "$again" -ge 2 ] || fail "the menu did not start over"
waitFor rowsShown menu-again || fail "the rows did not fly in again"
probe "rows shown again" hasColour 300x40+250+195 140 60 250

# One player: the set-up page.
sleep 1
click 400 105
swatchesIn() {
    local k
    shoot setup || return 1
    for k in 0 1 2 3 4 5 6 7; do
        lit 20x24+$((215 + 50 * k))+275 || return 1
    done
    hasColour 240x40+280+365 255 225 0
}
waitFor swatchesIn || fail "the set-up page did not arrive"
sleep 0.5
# The configured "PLAYER 1" fills the eight characters: cleared first, one key a frame.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --delay 150 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 150 ab1
sleep 0.5
click 425 285
# The caret blinks: a shot with it on.
setupShown() { shoot setup && lit 50x16+470+176 && hasColour 100x30+415+218 0 250 250; }
waitFor setupShown || fail "the set-up page does not show the name, the caret and CYAN"
probe "PLAYER 1 heading" lit 300x30+250+95
probe "AB1 at (415,165)" lit 60x30+415+168
probe "nothing white after AB1 and its caret" eval "! hasColour 100x30+530+168 255 255 255"
probe "the caret after the name" lit 50x16+470+176
probe "CYAN in its cyan" hasColour 100x30+415+218 0 250 250
for k in 0 1 2 3 4 5 6 7; do
    probe "swatch $k coloured" lit 20x24+$((215 + 50 * k))+275
done
probe "the square on the fifth swatch" blueLine 2x39+402+268

# The computer's level.
click 400 380
numbersIn() { shoot computer && hasColour 30x30+85+245 100 100 250 && hasColour 40x30+674+245 250 100 100 && hasColour 240x40+280+365 255 225 0; }
waitFor numbersIn || fail "the computer page did not arrive"
sleep 0.5
click 496 255
squareOnSeven() { shoot computer && blueLine 2x39+463+243; }
waitFor squareOnSeven || fail "the square did not move to 7"
probe "COMPUTER heading" lit 300x30+250+55
probe "level 1 in blue" hasColour 30x30+85+245 100 100 250
probe "level 10 in red" hasColour 40x30+674+245 250 100 100
probe "the square on 7" blueLine 2x39+463+243

# On to the shop, refused until it is built; then back to the title and out.
before=$(logCount "menu initialize")
key Return
shopAsked() { logHas "shop initialize" || logHas "scene 5 is not built"; }
waitFor shopAsked || fail "Enter did not go on to the shop"
waitFor countAbove "menu initialize" "$before" || fail "the menu did not come back"
key Escape
waitFor countAbove "title initialize" 1 || fail "Escape did not return to the title"
sleep 1
key Escape
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "screen walk done: title, menu, refusal, set-up, computer level, shop request, quit"

#!/usr/bin/env bash
# Walks the title and menu screens on a private Xvfb screen as a player would: the title, the
# menu, "LAN GAME" (refused until network play is built), a one-player set-up, the computer's
# level, the weapon shop with two clicked offers and the random button, and the way on to the
# match; a screenshot of each screen is checked with pixel probes.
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

mkdir -p "$shots"
portableGame "$program" "$content" titlerunner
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

# On to the shop: the titles, the two boxes and names, then 20 offers and the random button.
key Return
waitFor logHas "shop initialize" || fail "Enter did not go on to the shop"
# The pixels of every built icon, one digest each.
iconDigests=$(for built in "$work"/game/weapdata/*/*.bmp; do
    convert "$built" -depth 8 rgb:- | md5sum
done | sort -u)
# One of the built icons, pixel for pixel, with its top left corner at (x, y) of the shot.
iconAt() { # x y
    local digest
    digest=$(convert "$shot" -crop 20x20+"$1"+"$2" +repage -depth 8 rgb:- | md5sum)
    grep -qxF "$digest" <<<"$iconDigests"
}
iconsAtPlaces() {
    local r
    for r in 0 1 2 3 4 5 6 7 8 9; do
        iconAt 262 $((125 + 27 * r)) && iconAt 420 $((125 + 27 * r)) || return 1
    done
}
secondName() { # the computer's name in one of the colours it may have drawn
    local c
    for c in "250 0 0" "250 140 0" "250 250 0" "100 250 0" "0 250 250" "50 50 250" "140 60 250" "250 0 250"; do
        # shellcheck disable=SC2086
        hasColour 120x25+643+82 $c && return 0
    done
    return 1
}
# Drawn through a turning black-to-white ramp: some grey of it, in whatever phase.
promptShown() {
    local g
    for g in 250 215 180 145 110; do
        hasColour 60x30+183+190 $g $g $g && return 0
    done
    return 1
}
# The arrow shows only once everything has arrived, the random button last.
secondBox() { # the computer's box in one of the colours it may have drawn
    local c
    for c in "250 0 0" "250 140 0" "250 250 0" "100 250 0" "0 250 250" "50 50 250" "140 60 250" "250 0 250"; do
        # shellcheck disable=SC2086
        hasColour 6x200+775+150 $c && hasColour 120x25+643+82 $c && return 0
    done
    return 1
}
shopShown() { shoot shop && hasColour 80x34+173+236 255 214 90 && iconsAtPlaces && promptShown; }
waitFor shopShown || fail "the shop's offers, random button and prompt did not arrive"
probe "WEAPON SHOP in grey at y 12" hasColour 300x30+250+12 200 200 200
probe "Select a Weapon: at y 80" hasColour 240x25+280+80 255 255 255
probe "the first name at (97,82) in its cyan" hasColour 100x25+47+82 0 250 250
probe "the second name at (703,82) in its colour" secondName
probe "the first box in its cyan" hasColour 6x200+18+150 0 250 250
probe "the second box in the second name's colour" secondBox
probe "an icon at each of the 20 places" iconsAtPlaces
probe "the arrow near (213,253)" hasColour 80x34+173+236 255 214 90
probe "PICK and ONE above it" promptShown
probe "the random button at (362,410)" hasColour 76x28+362+410 214 220 230

# Two offers clicked (the computer takes one between them), then the random button for the rest.
picks() { logCount "weapon picked - "; }
click 322 135
waitFor countAbove "weapon picked - " 1 || fail "neither the click nor the computer picked"
# A place the computer took picks nothing: the next one is tried.
for r in 1 2 3 4 5 6 7 8 9; do
    click 322 $((135 + 27 * r))
    soon countAbove "weapon picked - " 2 && break
done
[ "$(picks)" -ge 3 ] || fail "a second click picked nothing"
# The random button takes only on a human's turn: after the computer's second pick.
waitFor countAbove "weapon picked - " 3 || fail "the computer did not pick again"
humansTurn() { [ $(($(picks) % 2)) -eq 0 ]; }
nowMs() { echo $(($(date +%s%N) / 1000000)); }
# Held down long enough for a step of a slow build to see it pressed.
pressRandom() {
    xdotool mousemove --window "$window" 400 424
    sleep 0.3
    xdotool mousedown 1
    sleep 0.6
    xdotool mouseup 1
}
# Random picking takes both players' turns, one pick every 0.1 s. A press the loaded machine
# was slow to show, or that came on the computer's turn, leaves the picks standing on a human's
# turn for longer than the computer's second: the button is pressed again then. The game is
# held just after the last pick lands, before the offers have flown far.
waitFor humansTurn || fail "the computer did not pick again"
pressRandom
deadline=$((SECONDS + 60))
seen=$(picks)
since=$(nowMs)
until [ "$(picks)" -ge 20 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the random button did not make every pick"
    if [ "$(picks)" -ne "$seen" ]; then
        seen=$(picks)
        since=$(nowMs)
    elif [ $(($(nowMs) - since)) -gt 1500 ] && humansTurn; then
        echo "random button pressed again at $seen picks"
        pressRandom
        since=$(nowMs)
    fi
    sleep 0.01
done
# The boxes start flying out with the last pick, each to its own side, all rows together: find
# how far the first row has gone, then every row's icon at that place.
boxRows() { # the box's icon x, the side it leaves to (-1 left, 1 right)
    local k d
    for d in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
        iconAt $(($1 + $2 * d)) 126 && break
    done
    for k in 0 1 2 3 4 5 6 7 8 9; do
        iconAt $(($1 + $2 * d)) $((126 + 27 * k)) || return 1
    done
    boxShift=$(($2 * d))
}
# Held, shot and let go again until the frame that draws the last pick is on the screen.
for _ in 1 2 3 4 5 6; do
    sleep 0.03
    kill -STOP "$game"
    shoot shop-picked
    kill -CONT "$game"
    boxRows 33 -1 && leftShift=$boxShift && boxRows 638 1 && rightShift=$boxShift && break
done
probe "20 picks logged" test "$(picks)" -eq 20
for k in 0 1 2 3 4 5 6 7 8 9; do
    probe "left box row $k holds an icon" iconAt $((33 + ${leftShift:-0})) $((126 + 27 * k))
    probe "right box row $k holds an icon" iconAt $((638 + ${rightShift:-0})) $((126 + 27 * k))
done

# Everything flies out and the match is asked for.
matchAsked() { logHas "game initialize" || logHas "scene 6 is not built"; }
waitFor matchAsked || fail "the shop did not go on to the match"
if logHas "game initialize"; then
    # The terrain tinted green by the game, each tank (or the arrow over it) in its ramp, the
    # panel below the field.
    greenBelow() { [ "$(meanOf 800x60+0+385 g)" -gt $(($(meanOf 800x60+0+385 r) + 15)) ]; }
    inColour() { # area, then colours as "r g b"
        local area=$1 c
        shift
        for c in "$@"; do
            # shellcheck disable=SC2086
            hasColour "$area" $c 20% && return 0
        done
        return 1
    }
    computerColours=("250 0 0" "250 140 0" "250 250 0" "100 250 0" "50 50 250" "140 60 250" "250 0 250")
    matchShown() {
        shoot match && greenBelow && inColour 800x440+0+0 "0 250 250" &&
            inColour 800x440+0+0 "${computerColours[@]}" && lit 800x150+0+450
    }
    waitFor matchShown || fail "the match does not show the terrain, the tanks and the panel"
    probe "green terrain at the bottom of the field" greenBelow
    probe "the first tank in its cyan" inColour 800x440+0+0 "0 250 250"
    probe "the second tank in its colour" inColour 800x440+0+0 "${computerColours[@]}"
    probe "the panel below 450" lit 800x150+0+450
    key Escape
    sleep 0.5
    click 360 288
else
    # Refused: the shop starts over; its End Game question leads back to the title.
    waitFor countAbove "shop initialize" 1 || fail "the shop did not start over"
    sleep 1
    key Escape
    sleep 0.5
    shoot shop-endgame
    probe "End Game box at (280,205)" lit 240x102+280+205
    click 360 288
fi
waitFor countAbove "title initialize" 1 || fail "Yes did not return to the title"
sleep 1
key Escape
code=0
wait "$game" || code=$?
game=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "screen walk done: title, menu, refusal, set-up, computer level, shop, picks, quit"

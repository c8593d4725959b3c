#!/usr/bin/env bash
# Starts the real program under SDL's dummy drivers, asks it to close as the desktop would
# (SDL turns SIGTERM into a quit request), and checks its exit code, its log and the user files
# a first run writes.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
export HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME
folder="$HOME/.local/share/Vardune Plenar"

cd "$work/run"
fail() {
    echo "FAIL: $*" >&2
    echo "--- log.txt" >&2
    cat "$folder/log.txt" >&2 || true
    echo "--- stderr" >&2
    cat "$work/stderr" >&2 || true
    exit 1
}
# "vardune_smoke.sh <vardune> no-display": started with no display and no video driver asked
# for, SDL's invisible fallback must not carry the game; the window cannot be made and start-up
# ends with code 1.
if [ "${2:-}" = no-display ]; then
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$program" bdgLog_on \
        msgLog_on windowed sfx_off 2>"$work/stderr" || code=$?
    [ "$code" -eq 1 ] || fail "without a display: exit code $code, not 1"
    for text in '  WinMain init window failed [' '  WinMain setup gfx failed ['; do
        grep -qF -- "$text" "$folder/log.txt" || fail "without a display: no line $text"
    done
    echo "without a display vardune made no window and ended with code 1"
    exit 0
fi

"$program" bdgLog_on msgLog_on windowed sfx_off 2>"$work/stderr" &
pid=$!
# Start-up takes a second or two, many times that on a loaded machine under the sanitizers; a
# close request before SDL takes over SIGTERM would kill the game rather than close it.
started=0
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    grep -q "WinMain starting game loop" "$folder/log.txt" 2>/dev/null && started=1 && break
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null || true
code=0
wait "$pid" || code=$?
[ "$started" -eq 1 ] || fail "the game did not reach its loop (exit code $code)"
[ "$code" -eq 0 ] || fail "exit code $code"

expected=(
    '    command-line #2: "msgLog_on"'
    '    command-line #3: "windowed"'
    '    command-line #4: "sfx_off"'
    'CP config saved ['
    '  WinMain loaded default cursors ['
    '  WinMain window created ['
    '  WinMain setup graphics mode successful ['
    '  WinMain init inputs successful ['
    '  WinMain starting game logic ['
    'CP runAppInBackground=1 ['
    '  WinMain starting game loop ['
    'WM_CREATE ['
    'WM_CLOSE ['
    'WM_DESTROY ['
)
line=0
for text in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$folder/log.txt" | grep -nF -m1 -- "$text" | cut -d: -f1) ||
        fail "log line missing or out of order: $text"
    line=$((line + found))
done

printf '<CP_CONFIG\n    fullscreen="0"\n    desktopResolution="0"\n    wave="0"\n    music="1"\n    gfxDriver="directx7"\n    requestWidth="0"\n    requestHeight="0"\n    msgLog="1"\n    bdgLog="1"\n/>\n' >"$work/expected.cfg"
cmp -s "$work/expected.cfg" "$folder/cp.cfg" || fail "cp.cfg differs: $(cat "$folder/cp.cfg")"
printf '<VD_CONFIG\n    networkExeCRC="0"\n    networkForceToWindow="1"\n    networkIPSupport="0"\n    networkIP2IPAddress=""\n    player1Name="PLAYER 1"\n    player1Color="2"\n    player2Name="PLAYER 2"\n    player2Color="3"\n    cpuDifficulty="4"\n    netPlayerName="Player"\n    startupCheckUpdates="0"\n/>\n' >"$work/expected-vd.cfg"
cmp -s "$work/expected-vd.cfg" "$folder/vd.cfg" || fail "vd.cfg differs: $(cat "$folder/vd.cfg" 2>&1)"
head -c 400 /dev/zero >"$work/expected-score.dat"
cmp -s "$work/expected-score.dat" "$folder/score.dat" || fail "score.dat is not 400 zero bytes"
echo "vardune started, logged its start-up, closed with code 0 and wrote cp.cfg, vd.cfg and score.dat"

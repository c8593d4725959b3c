#!/usr/bin/env bash
# Starts the real program with no display and no video driver asked for: SDL's invisible
# fallback must not carry the game, so the window cannot be made and start-up ends with code 1.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
export HOME="$work/home" SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
folder="$HOME/.local/share/Vardune Plenar"

cd "$work/run"
fail() {
    echo "FAIL: $*" >&2
    echo "--- log.txt" >&2
    cat "$folder/log.txt" >&2 || true
    exit 1
}
code=0
timeout 60 "$program" bdgLog_on msgLog_on windowed sfx_off 2>"$work/stderr" || code=$?
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
for text in '  WinMain init window failed [' '  WinMain setup gfx failed ['; do
    grep -qF -- "$text" "$folder/log.txt" || fail "no line: $text"
done
echo "without a display vardune made no window and ended with code 1"

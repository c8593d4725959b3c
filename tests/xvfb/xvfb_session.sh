# The private X session both window tests run in: sourced after `program` is set, with the
# screen in `screen`. It skips (77) without the tools or a server, gives the game a HOME of its
# own, and ends the game before its server on exit.
skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
server=""
game=""
# The game goes before its X server: a game whose display vanishes under it can hang in the
# X library's exit path, and would keep the test's output open.
cleanup() {
    if [ -n "$game" ]; then
        kill "$game" 2>/dev/null || true
        for _ in $(seq 1 30); do
            kill -0 "$game" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$game" 2>/dev/null || true
    fi
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 1 300); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(head -c 300 "$work/xvfb.log")"
export DISPLAY=":$(tr -d '\n' <"$work/display")"

mkdir -p "$work/home"
export HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME
folder="$HOME/.local/share/Vardune Plenar"
log="$folder/log.txt"
mkdir -p "$folder"
# The game's own lines: start-up and scene changes.
printf '<VD_CONFIG\n    logTxt="1"\n/>\n' >"$folder/vd.cfg"
# In a sanitizer build the X11 and D-Bus libraries keep memory past the exit, which the leak
# checker would report; the program's own leaks are checked by the runs under the dummy driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() {
    echo "FAIL: $*" >&2
    echo "--- log.txt" >&2
    tail -n 80 "$log" >&2 || true
    echo "--- stderr" >&2
    tail -n 40 "$work/stderr" >&2 || true
    exit 1
}

# Waits up to 30 s for a command to succeed. Each step takes a fraction of a second, many times
# that on a loaded machine under the sanitizers; the limit is for a game that never gets there.
# Polls until the command holds, for that many seconds at most.
waitWithin() { # seconds, command...
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
waitFor() { waitWithin 30 "$@"; }
logHas() { grep -qF -- "$1" "$log" 2>/dev/null; }
logCount() { grep -cF -- "$1" "$log" 2>/dev/null || true; }
countAbove() { [ "$(logCount "$1")" -gt "$2" ]; }
# Polls for two seconds at most.
soon() {
    local n
    for n in $(seq 1 20); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# "portable" keeps the user files beside the program: a private copy of the game folder with
# the program in it, and the log there.
portableGame() { # program, game folder, the program's name in the copy
    mkdir -p "$work/game"
    cp -r "$2"/. "$work/game/"
    cp "$1" "$work/game/$3"
    log="$work/game/log.txt"
}
window=""
findWindow() { window=$(xdotool search --name "Vardune Plenar" 2>/dev/null | head -n 1); [ -n "$window" ]; }

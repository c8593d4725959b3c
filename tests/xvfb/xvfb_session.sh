# Sourced by the Xvfb scripts: the tool check, a private work folder, an X server of its own
# on a free display, and the game and server stopped at the exit in that order.
#   startXvfbSession SCREEN   e.g. 1024x768x24; exits 77 (skipped) when it cannot start
# Sets work, server and DISPLAY; the script sets game to the game's process id and log to the
# game's log file.
skip() {
    echo "SKIP: $*"
    exit 77
}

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

startXvfbSession() {
    local tool
    for tool in Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    work=$(mktemp -d)
    server=""
    game=""
    trap cleanup EXIT
    # The server picks a free display number itself and writes it to fd 3.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 1 300); do
        [ -s "$work/display" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] || skip "Xvfb did not start: $(head -c 300 "$work/xvfb.log")"
    export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

# Waits up to 30 s for a command to succeed. Each step takes a fraction of a second, many times
# that on a loaded machine under the sanitizers; the limit is for a game that never gets there.
waitFor() {
    local end=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
# The end of the game's log and of its error output with the reason.
fail() {
    echo "FAIL: $*" >&2
    echo "--- log.txt" >&2
    tail -n 80 "$log" >&2 || true
    echo "--- stderr" >&2
    tail -n 40 "$work/stderr" >&2 || true
    exit 1
}
logHas() { grep -qF -- "$1" "$log" 2>/dev/null; }
logCount() { grep -cF -- "$1" "$log" 2>/dev/null || true; }
countAbove() { [ "$(logCount "$1")" -gt "$2" ]; }

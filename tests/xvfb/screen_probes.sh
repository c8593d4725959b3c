# Screenshots of the game's window and pixel probes on them, and the mouse and keys as a player
# uses them: sourced by the walks after xvfb_session.sh, with `shots` the folder for the shots
# and `window` the game's window. Areas are ImageMagick geometries in game coordinates.
shot=""
shoot() { # name
    shot="$shots/$1.png"
    import -window "$window" "$shot"
}
# Channel maxima and means of a part of the shot, 0 to 255.
maxOf() { convert "$shot" -crop "$1" +repage -format "%[fx:int(255*maxima.$2)]" info:; }
meanOf() { convert "$shot" -crop "$1" +repage -format "%[fx:int(255*mean.$2)]" info:; }
lit() { [ "$(maxOf "$1" r)" -gt 64 ] || [ "$(maxOf "$1" g)" -gt 64 ] || [ "$(maxOf "$1" b)" -gt 64 ]; }
# Some pixel of the area lies within the fuzz (8% unless given) of the colour.
hasColour() { # area r g b [fuzz]
    local opaque
    opaque=$(convert "$shot" -crop "$1" +repage -alpha set -fuzz "${5:-8%}" \
        -transparent "rgb($2,$3,$4)" -format '%[fx:minima.a]' info:)
    [ "$opaque" = 0 ]
}
# Every pixel of the area does.
allColour() { # area r g b [fuzz]
    local opaque
    opaque=$(convert "$shot" -crop "$1" +repage -alpha set -fuzz "${5:-8%}" \
        -transparent "rgb($2,$3,$4)" -format '%[fx:maxima.a]' info:)
    [ "$opaque" = 0 ]
}
probe() { # description, check...
    local what=$1
    shift
    if "$@"; then echo "probe ok: $what"; else fail "probe failed: $what"; fi
}
click() { # x y in game coordinates
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    # Held for a few frames: the screens act on the press they see in a frame.
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
}
# Held for a few frames too: the screens read a key's state once a frame.
key() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool keydown --clearmodifiers "$1"
    sleep 0.15
    xdotool keyup --clearmodifiers "$1"
}

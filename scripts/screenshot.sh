#!/usr/bin/env bash
# Drives the real program on a virtual X display through the X server, as a
# user would: checks that the window's X class is the one the desktop entry
# names, chooses a copy of tests/data/screenshot-Search.ini through the
# open-file dialog (typing its folder first, so that the dialog shows it, then
# its path), "開く", clicks the first engine, "<" and "保存". Captures the
# window with the dialog open as docs/screenshot-dialog.png and the window
# after the save as docs/screenshot.png, and checks the saved file: the
# engine stands first in the search list, and every byte outside that
# section is as it was.
# The program is built with the preset release (build/release); QUILLMERE_BIN
# runs an already built program instead. OUT and OUT_DIALOG override the
# image paths.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${OUT:-$root/docs/screenshot.png}
out_dialog=${OUT_DIALOG:-$(dirname "$out")/screenshot-dialog.png}
fixture=$root/tests/data/screenshot-Search.ini

"$root/scripts/setup.sh" xvfb xdotool imagemagick python3 x11-utils

bin=${QUILLMERE_BIN:-}
if [ -z "$bin" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release)
    bin=$root/build/release/app/quillmere
fi

work=$(mktemp -d /tmp/qm.XXXXXX)
xvfb_pid=
app_pid=
# Keeps the script's own exit status: the processes it stops end by signal.
cleanup() {
    local status=$?
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The program works on a copy, so the fixture in the tree stays as committed.
mkdir "$work/files"
ini=$work/files/Search.ini
cp "$fixture" "$ini"

# A free display number from :97 up.
display=97
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done

# Qt's file dialog takes its view from the user's QtProject.conf: a config
# folder of the run's own, in which the dialog shows its detail view, so that
# the picture does not depend on the machine.
mkdir -p "$work/config"
printf '[FileDialog]\nviewMode=Detail\n' >"$work/config/QtProject.conf"

# Fixed resolution, so that the twips below map to pixels as 15 to 1.
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 QT_SCALE_FACTOR=1 LC_ALL=C.UTF-8 \
    "$bin" >"$work/app.log" 2>&1 &
app_pid=$!

# Waits until cond succeeds (at most about 10 s).
wait_for() {
    for _ in $(seq 100); do
        if "$@"; then return 0; fi
        kill -0 "$app_pid" 2>/dev/null || { echo "quillmere ended early" >&2; cat "$work/app.log" >&2; exit 1; }
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    exit 1
}
visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }
main_shown() { window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quillmere$' 2>/dev/null | head -n1); [ -n "$window" ]; }
dialog_shown() { dialog=$(visible_windows | grep -vx "$window" | head -n1); [ -n "$dialog" ]; }
dialog_gone() { ! visible_windows | grep -qx "$dialog"; }

# Typing opens the name completion list, a popup that would swallow the next
# key or click; Escape closes only the popup (without one it would cancel the
# dialog).
close_completion() {
    if visible_windows | grep -vx -e "$window" -e "$dialog" | grep -q .; then
        xdotool key Escape
        sleep 0.3
    fi
}

# A click at the centre of a control, given in twips as in the window's
# layout (left, top, width, height), relative to the client area.
click_twips() {
    local x=$((($1 + $3 / 2) / 15)) y=$((($2 + $4 / 2) / 15))
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.3
}

window=
wait_for main_shown
sleep 0.5

# The desktop ties the window to its menu entry by the class part of WM_CLASS.
entry=$root/data/org.quillmere.Quillmere.desktop
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
if [ -z "$wm_class" ] || [ "$wm_class" != "$startup_class" ]; then
    echo "the window's class is '$wm_class'; the desktop entry says StartupWMClass=$startup_class" >&2
    exit 1
fi

# "..." opens the dialog; its file name box has the focus.
click_twips 4320 120 255 315
dialog=
wait_for dialog_shown
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.5

# The folder first: the dialog lists it, in Japanese, for the picture.
xdotool type --delay 10 "$work/files/"
sleep 0.5
close_completion
xdotool key Return
sleep 1
mkdir -p "$(dirname "$out_dialog")"
# Without a window manager both windows sit on the bare screen: the picture
# is the smallest rectangle that holds the two.
geometry() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | paste -sd ' '; }
read -r wx wy ww wh < <(geometry "$window")
read -r dx dy dw dh < <(geometry "$dialog")
left=$((wx < dx ? wx : dx)) top=$((wy < dy ? wy : dy))
right=$((wx + ww > dx + dw ? wx + ww : dx + dw)) bottom=$((wy + wh > dy + dh ? wy + wh : dy + dh))
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$out_dialog"
echo "wrote $out_dialog"

xdotool type --delay 10 "$ini"
sleep 0.5
close_completion
xdotool key Return
wait_for dialog_gone
sleep 0.3

# "開く", the first engine, its "<" (the search list has no current entry, so
# it goes to the top) and "保存".
before=$(stat -c %Y.%s "$ini")
click_twips 4740 120 555 315
click_twips 3240 900 2655 195
click_twips 2880 900 255 555
sleep 0.3
click_twips 5340 120 555 315
saved() { [ "$(stat -c %Y.%s "$ini")" != "$before" ]; }
wait_for saved
sleep 0.3

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"

python3 - "$fixture" "$ini" <<'EOF'
import sys
old = open(sys.argv[1], "rb").read()
new = open(sys.argv[2], "rb").read()
lines = old.split(b"\r\n")
head = lines.index("[Search-List]".encode("cp932"))
end = head + 1
while end < len(lines) and lines[end] and not lines[end].startswith(b"["):
    end += 1
entries = [l.split(b"=", 1)[1] for l in lines[head + 1:end] if not l.startswith(b"ListCount=")]
entries.insert(0, "ウェブ検索".encode("cp932"))
section = [b"ListCount=%d" % len(entries)] + [b"%02d=%s" % (i + 1, e) for i, e in enumerate(entries)]
expected = b"\r\n".join(lines[:head + 1] + section + lines[end:])
if new != expected:
    sys.exit("the saved file is not the fixture with the engine inserted first:\n"
             + new.decode("cp932", "replace"))
print("saved file checked: %d entries, every other byte kept" % len(entries))
EOF

#!/usr/bin/env bash
# Runs vttest in VexoTerm (left) and in xterm (right) on a private Xvfb, walks
# both through the cursor-movement (menu 1) and character-set (menu 3) screens
# and saves a screenshot of each step as PNG in OUT_DIR, with the widget's
# screen text as libvterm holds it beside each one.
set -euo pipefail
build=${1:?usage: vttest-screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-/tmp/vttest-screenshots}
host="$build/bench/key_latency/vexoterm_host"
[[ -x "$host" ]] || { echo "no $host: build the tree first" >&2; exit 1; }
mkdir -p "$out"

n=93
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
export DISPLAY=:$n
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$host" --caption qvb-vttest --dump "$out/screen.txt" --at 0,0 --columns 80 --rows 24 -- vttest >/dev/null 2>&1 &
pids+=($!)
xterm -T qvb-vttest-xterm -geometry 80x24+680+0 +sb -e vttest >/dev/null 2>&1 &
pids+=($!)
widget=$(timeout 10 xdotool search --sync --name '^qvb-vttest$' | head -1)
xterm=$(timeout 10 xdotool search --sync --name '^qvb-vttest-xterm$' | head -1)
sleep 1

# Keys go through XTest to the focused window (xterm ignores synthetic events).
keys_to() {
    local w=$1
    shift
    xdotool windowfocus "$w"
    sleep 0.2
    xdotool key --delay 60 "$@"
}
keys() {
    keys_to "$widget" "$@"
    keys_to "$xterm" "$@"
    sleep 1
}
# Each PNG gets the widget's emulator text beside it (NAME.txt).
shot() {
    sleep 0.6
    import -window root "$out/$1.png"
    cp "$out/screen.txt" "$out/$1.txt"
    echo "$out/$1.png"
}

shot 00-menu
keys 1 Return
for i in 1 2 3 4 5 6; do
    shot "1-cursor-$i"
    keys Return
done
shot 1-back-at-menu
# A terminal that answers as a VT220 or later gets a sub-menu first, where
# 8 is the VT100 character-set screen; a VT100 goes there directly.
keys 3 Return
sleep 0.6
grep -q "Menu 3" "$out/screen.txt" && keys_to "$widget" 8 Return
keys_to "$xterm" 8 Return
sleep 1
shot 3-charset
keys Return
shot 3-back-at-menu

#!/usr/bin/env bash
# The built window on a private X server with a window manager (openbox), driven as a person
# would: the titles the window manager shows (_NET_WM_NAME, not what Qt was told), and the
# window's geometry kept exactly across restarts.
# Usage: WindowUnderWindowManager.sh KESTRUNE
set -euo pipefail
kestrune=$1
tools="xwininfo sox"
. "$(dirname "$0")/lib.sh"

cafe="$work/music/Café.wav"
song="$work/music/song.wav"
broken="$work/music/broken.mp3"
sox -n -r 44100 -c 2 -b 16 "$cafe" synth 2 sine 440 2>/dev/null
sox -n -r 44100 -c 2 -b 16 "$song" synth 3 sine 660 2>/dev/null
echo "not audio at all" >"$broken"

start() {  # starts the window with the given arguments and sets $win
  launch "$@"
  main_window
}
# The client area's place and size on the root window: "x y width height".
geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                              /^ +Width:/ {w=$NF} /^ +Height:/ {h=$NF} END {print x, y, w, h}'
}

# --- Titles: exactly "NAME - Kestrune", and each dialog exactly its caption. ---
start "$cafe"
wait_title "$win" "Café.wav - Kestrune"
open_by_keys "$song"
wait_title "$win" "song.wav - Kestrune"
open_by_keys "$broken"
box=$(find_window '^File Loading Error!')
[ -n "$box" ] || fail "no error box"
[ "$(title "$box")" = "File Loading Error!" ] || fail "error box title '$(title "$box")'"
xdotool key Return
sleep 0.3
# The document shown stays, and so does its title.
wait_title "$win" "song.wav - Kestrune"
quit
echo "titles: ok"

# --- Geometry: moved and resized, then restarted three times: the same each time. ---
start
xdotool windowsize --sync "$win" 703 517
xdotool windowmove --sync "$win" 131 97
sleep 0.5
left=$(geometry)
quit
for run in 1 2 3; do
  start
  now=$(geometry)
  [ "$now" = "$left" ] || fail "run $run: geometry '$now', left as '$left'"
  quit
done
echo "geometry: ok ($left)"

# --- A window left at the very top with a tiny size comes back whole, title bar on screen. ---
cat >"$HOME/.config/Quillmark/KesTrune.conf" <<CONF
[Settings]
posx=40
posy=-200
width=1
height=1
CONF
start
# The window brings its title bar down once the window manager has told it the frame: under a
# slow build (the sanitizers) that can come a moment after the window is mapped.
top_extent=""
for i in $(seq 120); do
  read -r x y w h <<<"$(geometry)"
  # _NET_FRAME_EXTENTS = left, right, top, bottom: the title bar lies above the client area.
  top_extent=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
  [ -n "$top_extent" ] && [ $((y - top_extent)) -ge 0 ] && break
  sleep 0.1
done
[ "$y" -ge 0 ] || fail "client area above the screen: y=$y"
[ "$w" -ge 500 ] && [ "$h" -ge 300 ] || fail "opened at ${w}x${h}"
[ -n "$top_extent" ] || fail "the window manager gave no frame extents"
[ $((y - top_extent)) -ge 0 ] || fail "title bar off the screen: frame y=$((y - top_extent))"
quit
echo "placement: ok"
echo "1 passed, 0 failed"

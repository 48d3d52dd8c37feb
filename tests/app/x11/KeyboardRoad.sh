#!/usr/bin/env bash
# The whole road by keyboard alone, on a private X server with a window manager, as a person who
# does not use a pointer takes it: Ctrl+O and a typed path, Tab to the time fields, typed times and
# Enter, Space to play and Escape to stop, Tab on to "Create!" and Return. The ringtone written is
# the fragment typed, to the millisecond.
# Usage: KeyboardRoad.sh KESTRUNE
set -euo pipefail
kestrune=$1
tools="sox ffprobe"
. "$(dirname "$0")/lib.sh"

song="$work/music/song.wav"
sox -n -r 44100 -c 2 -b 16 "$song" synth 6 sine 440 2>/dev/null
shot() { [ -z "${KESTRUNE_ROAD_SHOTS:-}" ] || import -window root "$KESTRUNE_ROAD_SHOTS/$1.png"; }
tabs() {  # count: presses Tab that many times
  local i
  for i in $(seq "$1"); do keys Tab; done
  sleep 0.2
}

launch
main_window
# Ctrl+O opens the file dialog; the path typed into its name field and Enter load the file.
open_by_keys "$song"
wait_title "$win" "song.wav - Kestrune"
sleep 0.3
shot 1-opened
# The focus is back on the header's open button. Tab reads on: the waveform, the toolbar (Play,
# the two pick buttons, the three zoom buttons, Suggest; Stop and Loop are off while nothing plays
# or is selected), Help, About, and "Start Time:".
tabs 11
xdotool type --delay 20 "0:01.250"
keys Tab
xdotool type --delay 20 "0:04.500"
keys Return
sleep 0.3
shot 2-typed
# Space plays the selection from a time field; Escape stops it.
keys space
sleep 0.5
shot 3-playing
keys Escape
sleep 0.3
# On to "Create!": the box, the output name, the phone, the folder, Browse, Open, Smooth edges,
# and "Create!".
tabs 8
shot 4-create
keys Return
ringtone="$HOME/Music/song.m4r"
for _ in $(seq 150); do [ -s "$ringtone" ] && break; sleep 0.1; done
[ -s "$ringtone" ] || fail "no ringtone written; in the folder: $(ls -A "$HOME/Music" 2>/dev/null); $(windows)"
sleep 0.5
shot 5-created
# 3.25 s of audio, to the frame, as the file's own track length says (the encoder's priming and
# padding lie outside it).
frames=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$ringtone")
expected=$((44100 * 3250 / 1000))
[ "$frames" = "$expected" ] || fail "the ringtone holds $frames frames, expected $expected"
quit
echo "1 passed, 0 failed"

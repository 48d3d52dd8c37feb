#!/usr/bin/env bash
# The built window's life as a process, on a private X server with a window manager, with a home,
# runtime folder and temporary folder of its own (so it shares no lock, socket or working file
# with any other test):
#   crash   — edits, then `kill -9`: the next start asks to recover them, Yes brings back the
#             exact edited audio, and no working file or manifest is left; edits, then SIGTERM:
#             the window ends at once with status 0 and the next start offers them again.
#   second  — a second `kestrune FILE` hands its file to the running window and exits 0.
# Usage: ProcessLifecycle.sh KESTRUNE crash|second
set -euo pipefail
kestrune=$1
mode=$2
for tool in Xvfb openbox xdotool xprop sox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/kestrune.log" ] && sed 's/^/  kestrune: /' "$work/kestrune.log" >&2
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work/tmp"
mkdir -p "$HOME/.config" "$work/music" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

song="$work/music/song.wav"
other="$work/music/other.wav"
sox -n -r 44100 -c 2 -b 16 "$song" synth 2 sine 440 2>/dev/null
sox -n -r 44100 -c 2 -b 16 "$other" synth 1 sine 660 2>/dev/null
cp "$song" "$work/original.wav"

kpid=""
find_window() {  # pattern
  local found=""
  for _ in $(seq 200); do
    found=$(xdotool search --all --onlyvisible --pid "$kpid" --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 0
}
start() {  # starts the window with the given arguments (does not wait for it)
  "$kestrune" "$@" >"$work/kestrune.log" 2>&1 &
  kpid=$!
  pids+=("$kpid")
}
main_window() {
  win=$(find_window 'Kestrune')
  [ -n "$win" ] || fail "the window did not appear"
  sleep 0.5
}
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
wait_title() {  # window, expected title
  for _ in $(seq 150); do [ "$(title "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "title is '$(title "$1")', expected '$2'"
}
keys() {  # keys for the main window
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers "$@"
}
manifest() { ls "$TMPDIR"/kestrune-*.recovery 2>/dev/null | head -n 1; }
wait_edited() {  # until the window's manifest records the committed edit
  for _ in $(seq 150); do
    m=$(manifest)
    [ -n "$m" ] && grep -qx 'modified 1' "$m" && return 0
    sleep 0.1
  done
  fail "the edit was never recorded"
}
ended() {  # pid: waits for the process to end; sets $status to its exit status
  for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "process $1 did not end"
  status=0
  wait "$1" || status=$?
}
answer_recovery() {  # key: the recovery question appears; `key` answers it
  local box
  box=$(find_window '^Confirm$')
  [ -n "$box" ] || fail "no recovery question"
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key "$1"
}
raw() { sox "$@" -t raw - 2>/dev/null | md5sum; }
no_debris() {
  local left
  left=$(cd "$TMPDIR" && ls -A)
  [ -z "$left" ] || fail "left in the temporary folder: $left"
  left=$(cd "$work/music" && ls -A | grep '^\.~' || true)
  [ -z "$left" ] || fail "hidden save files left: $left"
}

case "$mode" in
crash)
  # --- kill -9 after an edit: recovered with the exact samples. ---
  start "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys ctrl+a
  keys ctrl+c
  sleep 0.3
  keys ctrl+v  # the whole song twice
  wait_edited
  kill -9 "$kpid"
  ended "$kpid"
  # The audio the window held when it died: its working file, as its manifest names it.
  current=$(sed -n 's/^current //p' "$(manifest)")
  [ -f "$current" ] || fail "the crash left no working file to recover"
  cp "$current" "$work/edited.wav"
  [ "$(stat -c %s "$work/edited.wav")" -gt "$(stat -c %s "$song")" ] || fail "the edit was not made"

  start
  answer_recovery Return  # Yes
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys ctrl+s
  expected=$(raw "$work/edited.wav")
  for _ in $(seq 150); do [ "$(raw "$song")" = "$expected" ] && break; sleep 0.1; done
  [ "$(raw "$song")" = "$expected" ] || fail "the recovered audio is not the edited audio"
  keys alt+F4
  ended "$kpid"
  [ "$status" = 0 ] || fail "kestrune did not exit 0 ($status)"
  no_debris
  echo "kill -9: ok"

  # --- SIGTERM after an edit: ends at once, keeping the edit for the next start. ---
  cp "$work/original.wav" "$song"
  start "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys ctrl+a
  keys ctrl+x
  wait_edited
  kill -TERM "$kpid"
  ended "$kpid"
  [ "$status" = 0 ] || fail "SIGTERM: kestrune did not exit 0 ($status)"
  grep -qx 'modified 1' "$(manifest)" || fail "SIGTERM did not keep the edit"
  start
  answer_recovery Escape  # No: the leftovers go
  main_window
  keys alt+F4
  ended "$kpid"
  [ "$status" = 0 ] || fail "kestrune did not exit 0 ($status)"
  no_debris
  [ "$(raw "$song")" = "$(raw "$work/original.wav")" ] || fail "the song was changed"
  echo "SIGTERM: ok"
  ;;
second)
  start "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  [ -S "$XDG_RUNTIME_DIR/kestrune.socket" ] || fail "no socket in the runtime folder"
  first=$kpid
  status=0
  timeout 30 "$kestrune" "$other" >"$work/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "the second kestrune exited $status: $(cat "$work/second.log")"
  wait_title "$win" "other.wav - Kestrune"
  kill -0 "$first" || fail "the first window ended"
  [ "$(xdotool search --all --onlyvisible --name 'Kestrune' | wc -l)" = 1 ] ||
    fail "more than one window"
  keys alt+F4
  ended "$first"
  [ "$status" = 0 ] || fail "kestrune did not exit 0 ($status)"
  # The lock went with the window: a new one starts as the first again.
  start "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys alt+F4
  ended "$kpid"
  [ "$status" = 0 ] || fail "kestrune did not exit 0 ($status)"
  echo "second window: ok"
  ;;
*)
  echo "usage: ProcessLifecycle.sh KESTRUNE crash|second" >&2
  exit 2
  ;;
esac
echo "1 passed, 0 failed"

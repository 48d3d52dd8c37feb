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
tools="sox"
. "$(dirname "$0")/lib.sh"

song="$work/music/song.wav"
other="$work/music/other.wav"
sox -n -r 44100 -c 2 -b 16 "$song" synth 2 sine 440 2>/dev/null
sox -n -r 44100 -c 2 -b 16 "$other" synth 1 sine 660 2>/dev/null
cp "$song" "$work/original.wav"

manifest() { ls "$TMPDIR"/kestrune-*.recovery 2>/dev/null | head -n 1; }
wait_edited() {  # until the window's manifest records the committed edit
  for _ in $(seq 150); do
    m=$(manifest)
    [ -n "$m" ] && grep -qx 'modified 1' "$m" && return 0
    sleep 0.1
  done
  fail "the edit was never recorded"
}
answer_recovery() {  # key: the recovery question appears; `key` answers it
  local box
  box=$(find_window '^Confirm$')
  [ -n "$box" ] || fail "no recovery question"
  focus "$box"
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
  launch "$song"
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

  launch
  answer_recovery Return  # Yes
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys ctrl+s
  expected=$(raw "$work/edited.wav")
  for _ in $(seq 150); do [ "$(raw "$song")" = "$expected" ] && break; sleep 0.1; done
  [ "$(raw "$song")" = "$expected" ] || fail "the recovered audio is not the edited audio"
  quit
  no_debris
  echo "kill -9: ok"

  # --- SIGTERM after an edit: ends at once, keeping the edit for the next start. ---
  cp "$work/original.wav" "$song"
  launch "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  keys ctrl+a
  keys ctrl+x
  wait_edited
  kill -TERM "$kpid"
  ended "$kpid"
  [ "$status" = 0 ] || fail "SIGTERM: kestrune did not exit 0 ($status)"
  grep -qx 'modified 1' "$(manifest)" || fail "SIGTERM did not keep the edit"
  launch
  answer_recovery Escape  # No: the leftovers go
  main_window
  quit
  no_debris
  [ "$(raw "$song")" = "$(raw "$work/original.wav")" ] || fail "the song was changed"
  echo "SIGTERM: ok"
  ;;
second)
  launch "$song"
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
  quit
  # The lock went with the window: a new one starts as the first again.
  launch "$song"
  main_window
  wait_title "$win" "song.wav - Kestrune"
  quit
  echo "second window: ok"
  ;;
*)
  echo "usage: ProcessLifecycle.sh KESTRUNE crash|second" >&2
  exit 2
  ;;
esac
echo "1 passed, 0 failed"

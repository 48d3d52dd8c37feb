# Shared by the window's x11 tests: a private X server with a window manager, and the ways a
# person reaches the window (keys to the focused window, titles as the window manager shows them).
# Source it after setting `kestrune` (the program) and `tools` (the commands the test needs);
# it leaves $work (a scratch folder, removed at exit), $DISPLAY, and a home, runtime and
# temporary folder of the test's own.

for tool in Xvfb openbox xdotool xprop $tools; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && break; done
    kill -0 "$p" 2>/dev/null || break
    sleep 0.1
  done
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

# A display of its own (Xvfb picks a free number), so that nothing is shared with other tests.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work/tmp"  # working files and recovery manifests of its own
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

kpid=""
win=""
# The first visible window of the program whose title matches `pattern` (xdotool fails when a
# window goes while it looks, as Qt's short-lived helper windows do: it looks again).
find_window() {  # pattern
  local found=""
  for _ in $(seq 200); do
    found=$(xdotool search --all --onlyvisible --pid "$kpid" --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 0
}
launch() {  # starts the window with the given arguments (does not wait for it)
  "$kestrune" "$@" >"$work/kestrune.log" 2>&1 &
  kpid=$!
  pids+=("$kpid")
}
main_window() {  # waits for the main window and sets $win
  win=$(find_window 'Kestrune')
  [ -n "$win" ] || fail "the window did not appear"
  sleep 0.5  # the window manager's frame and the first paint
}
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
wait_title() {  # window, expected title
  for _ in $(seq 150); do [ "$(title "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "title is '$(title "$1")', expected '$2'"
}
windows() {  # what is on the screen, for a failure's message
  local w
  echo -n "active: '$(xdotool getactivewindow getwindowname 2>/dev/null)'; shown:"
  for w in $(xdotool search --all --onlyvisible --name '.' 2>/dev/null); do
    echo -n " '$(xdotool getwindowname "$w" 2>/dev/null)'"
  done
}
focus() {  # window: activates it and waits until the window manager has given it the focus
  for _ in $(seq 50); do
    xdotool windowactivate "$1" >/dev/null 2>&1 || true
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "window $1 never took the focus; $(windows)"
}
keys() {  # keys for the main window
  focus "$win"
  xdotool key --clearmodifiers "$@"
}
ended() {  # pid: waits for the process to end; sets $status to its exit status
  for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "process $1 did not end; $(windows)"
  status=0
  wait "$1" || status=$?
}
quit() {  # closes the window as the window manager does; the program ends with 0
  keys alt+F4
  ended "$kpid"
  [ "$status" = 0 ] || fail "kestrune exited with $status"
}
open_by_keys() {  # Ctrl+O, the path typed into the file dialog, Enter
  keys ctrl+o
  local dialog
  dialog=$(find_window '^Open')
  [ -n "$dialog" ] || fail "no open dialog"
  focus "$dialog"
  sleep 0.8  # the dialog fills itself and puts the focus in its name field
  xdotool type --delay 20 "$1"
  sleep 0.2
  xdotool key Return
}

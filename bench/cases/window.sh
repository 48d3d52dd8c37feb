# The window's start: from process start to the waveform of a 5-minute stereo MP3 painted
# (`kestrune FILE` with KESTRUNE_BENCH_FIRST_PAINT, which ends the program right after that
# paint), against `kestrune-cli info` loading the same file. Then the same for a 60-minute MP3
# (twelve copies of the 5-minute one joined without re-encoding), which loads in segments on
# every core, against ffmpeg decoding it to 16-bit on one thread. Qt's offscreen platform,
# settings of the bench's own; whole processes, runs alternate; medians of 5.
source "$BENCH_LIB"
mp3="$WORK/window-5min.mp3"
tones="aevalsrc='0.2*sin(2*PI*220*t)+0.15*sin(2*PI*330*t+0.5*sin(2*PI*0.3*t))|0.2*sin(2*PI*221*t)+0.15*sin(2*PI*440*t)':s=44100:d=300"
ffmpeg -nostdin -v error -f lavfi -i "$tones" -f lavfi -i "anoisesrc=c=pink:a=0.05:r=44100:d=300" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0" -ac 2 -c:a libmp3lame -b:a 192k -y "$mp3"

mkdir -p -m 700 "$WORK/runtime"
window() {
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    SDL_AUDIODRIVER=dummy KESTRUNE_BENCH_FIRST_PAINT=1 TMPDIR="$WORK" "$BUILD/app/kestrune" "$@"
}
# One run first, to check that the window does paint the waveform and end by itself.
if ! timeout 60 bash -c "$(declare -f window); window \"$mp3\"" 2>/dev/null | grep -q '^first-paint-ms '; then
  echo "bench window-first-paint-mp3-5min: the window did not report its first paint" >&2
  exit 1
fi
k=(); r=()
for i in 1 2 3 4 5; do
  k+=("$(seconds window "$mp3")")
  r+=("$(TMPDIR="$WORK" seconds kestrune-cli info "$mp3")")
done
bench_line window-first-paint-mp3-5min "$(median "${k[@]}")" "$(median "${r[@]}")" 1.5

long="$WORK/window-60min.mp3"
list="$WORK/window-60min.txt"
: >"$list"
for i in $(seq 12); do echo "file '$mp3'" >>"$list"; done
ffmpeg -nostdin -v error -f concat -safe 0 -i "$list" -c copy -y "$long"
if ! timeout 120 bash -c "$(declare -f window); window \"$long\"" 2>/dev/null | grep -q '^first-paint-ms '; then
  echo "bench window-first-paint-mp3-60min: the window did not report its first paint" >&2
  exit 1
fi
k=(); r=()
for i in 1 2 3 4 5; do
  k+=("$(seconds window "$long")")
  r+=("$(seconds ffmpeg -nostdin -threads 1 -i "$long" -f s16le -y "$WORK/r.raw")")
  rm -f "$WORK/r.raw"
done
bench_line window-first-paint-mp3-60min "$(median "${k[@]}")" "$(median "${r[@]}")" 0.7
rm -f "$mp3" "$long" "$list"

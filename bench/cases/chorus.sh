# The chorus finder. chorus-analyse-4min: ChorusFinder::Find on a document holding a 4-minute
# synthetic song (reading, features, beats, repeats; the document already loaded), median of 5.
# chorus-suggest-vs-info-mp3: `kestrune-cli suggest` against `kestrune-cli info` on the same
# MP3 of that song (both load it; suggest then listens), whole processes, runs alternate,
# medians of 5. chorus-corpus-hit-rate: of 60 synthetic songs of known form, the share whose
# suggestion finds a chorus (kestrune= is that share; the target is a minimum).
source "$BENCH_LIB"
wav="$WORK/chorus-4min.wav"
mp3="$WORK/chorus-4min.mp3"
kestrune-songmaker song 3 "$wav" >/dev/null
ffmpeg -nostdin -v error -i "$wav" -c:a libmp3lame -b:a 192k -y "$mp3"

t=()
for i in 1 2 3 4 5; do t+=("$(TMPDIR="$WORK" bench_chorus analyse "$wav" 2>/dev/null)"); done
bench_line chorus-analyse-4min "$(median "${t[@]}")" "" 0.3

k=(); r=()
for i in 1 2 3 4 5; do
  k+=("$(TMPDIR="$WORK" seconds kestrune-cli suggest "$mp3")")
  r+=("$(TMPDIR="$WORK" seconds kestrune-cli info "$mp3")")
done
bench_line chorus-suggest-vs-info-mp3 "$(median "${k[@]}")" "$(median "${r[@]}")" 1.5

rate=$(TMPDIR="$WORK" bench_chorus corpus 60 | awk '/^hit-rate/ { print $2 }')
bench_line chorus-corpus-hit-rate "$rate" "" ">=0.9"
rm -f "$wav" "$mp3"

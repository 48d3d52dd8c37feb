# Waveform view, 60-minute stereo document in a 1920 × 400 view: a full Repaint with the whole
# document visible, the same at 511 frames per pixel (sample reads in every column), moving the
# cursor mark, and one drag step (medians; targets in seconds).
source "$BENCH_LIB"
src="$WORK/view-60min.wav"
bench_store make "$src" 3600
declare -A t
while read -r name value; do t[$name]=$value; done < <(bench_view "$src")
bench_line view-repaint-60min-full "${t[repaint-full]}" "" 0.008
bench_line view-repaint-511fpp "${t[repaint-raw511]}" "" 0.015
bench_line view-cursor-move "${t[cursor-move]}" "" 0.0005
bench_line view-drag-step "${t[drag-step]}" "" 0.001
rm -f "$src"

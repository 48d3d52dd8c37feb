# How soon kestrune-cli stops after Ctrl+C: SIGINT once the encode of a 10-minute WAV has begun
# writing its partial file, timed from the signal to the end of the process. Median of 5.
source "$BENCH_LIB"
wav="$WORK/interrupt-10min.wav"
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=duration=600:sample_rate=44100" -ac 2 -y "$wav"
k=()
for i in 1 2 3 4 5; do
  out="$WORK/i.m4r"
  TMPDIR="$WORK" kestrune-cli create "$wav" "$out" --force >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do [ -e "$WORK/.~i.m4r" ] && break; sleep 0.01; done
  s=$(date +%s.%N)
  kill -INT "$pid"
  wait "$pid" || true
  e=$(date +%s.%N)
  k+=("$(awk -v s="$s" -v e="$e" 'BEGIN{ printf "%.4f", e - s }')")
  rm -f "$out"
done
bench_line interrupt-encode-stop "$(median "${k[@]}")" "" 0.25
rm -f "$wav"

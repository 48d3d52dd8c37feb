# Loudness. loudness-5min-selection: `kestrune-cli info --loudness` over a 5-minute selection
# (0:30 to 5:30) of a 6-minute stereo WAV, integrated loudness and true peak by EBU R128, whole
# process (the load included), against FFmpeg's ebur128 filter with true peak over the same five
# minutes of the same file; runs alternate, medians of 5.
source "$BENCH_LIB"
wav="$WORK/loudness-6min.wav"
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=360:sample_rate=44100" \
  -f lavfi -i "sine=frequency=220:duration=360:sample_rate=44100" \
  -filter_complex "[0][1]amix=inputs=2,volume=2[m];[m]pan=stereo|c0=c0|c1=0.8*c0[out]" -map "[out]" \
  -c:a pcm_s16le -y "$wav"

k=(); r=()
for i in 1 2 3 4 5; do
  k+=("$(TMPDIR="$WORK" seconds kestrune-cli info "$wav" --loudness --start 0:30.000 --end 5:30.000)")
  r+=("$(seconds ffmpeg -nostdin -nostats -ss 30 -t 300 -i "$wav" -af ebur128=peak=true -f null -)")
done
bench_line loudness-5min-selection "$(median "${k[@]}")" "$(median "${r[@]}")" 1.0
rm -f "$wav"

# Peak resident memory, in MB (kestrune= is MB on these lines and the target is a maximum).
# Loading (`kestrune-cli info`) files whose headers claim extreme rates: a 262 KB PCM WAV claiming
# 1 Hz and 65532-byte blocks (36 hours at 44100 Hz: refused with the reason, before any
# conversion), the same at 1000 Hz, the lowest rate converted (131 s, 5.8 million frames at
# 44100 Hz, each packet 33 s: converted in steps of a bounded size), and a minute of noise at 8 kHz,
# 384 kHz and 44.1 kHz (the reference: no conversion). Then copying all of a 3-hour stereo
# document (1.9 GB of wave data) to the window's clipboard on Qt's offscreen platform
# (bench_clipboard), with the 1 GiB limit that the window sets lifted: the peak during the copy
# and what stays resident afterwards, both against the size of the wave data (held once). Then
# pasting what was copied into a new one-second document at 44.1 kHz and at 48 kHz (resampled):
# the peak during each paste above the resident memory before it, against the same size (the
# pasted audio is read where the clipboard holds it and converted a block at a time, so the
# peak is a few MB whatever the length).
source "$BENCH_LIB"

# crafted_wav PATH RATE CHANNELS BLOCK_ALIGN DATA_BYTES: a 16-bit PCM header with those fields,
# then DATA_BYTES of noise.
crafted_wav() {
  local path=$1 rate=$2 channels=$3 align=$4 bytes=$5
  le() {  # le VALUE BYTES: VALUE little-endian in BYTES bytes
    local v=$1 n=$2 i
    for ((i = 0; i < n; i++)); do printf "\\x$(printf %02x $(((v >> (8 * i)) & 255)))"; done
  }
  {
    printf RIFF; le $((36 + bytes)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le "$channels" 2
    le "$rate" 4; le $((rate * align)) 4; le "$align" 2; le 16 2; printf data; le "$bytes" 4
    head -c "$bytes" /dev/urandom
  } >"$path"
}
peak_mb() {  # peak_mb CMD…: the peak resident memory of CMD, in MB
  local kb
  kb=$(TMPDIR="$WORK" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
  awk -v kb="$kb" 'BEGIN{ printf "%.1f", kb / 1024 }'
}

reference="$WORK/memory-44100.wav"
crafted_wav "$reference" 44100 1 2 $((60 * 44100 * 2))
ref=$(peak_mb kestrune-cli info "$reference")
for rate in 1 1000; do
  crafted_wav "$WORK/memory-crafted-$rate.wav" "$rate" 1 65532 262000
  bench_line "load-crafted-${rate}hz-peak-rss" \
    "$(peak_mb kestrune-cli info "$WORK/memory-crafted-$rate.wav")" "$ref" 100
done
for rate in 8000 384000; do
  crafted_wav "$WORK/memory-$rate.wav" "$rate" 1 2 $((60 * rate * 2))
  bench_line "load-1min-${rate}hz-peak-rss" "$(peak_mb kestrune-cli info "$WORK/memory-$rate.wav")" "$ref" 100
done
bench_line load-1min-44100hz-peak-rss "$ref" "" 100
rm -f "$WORK"/memory-*.wav

doc="$WORK/memory-3h.wav"
bench_store make "$doc" 10800
mkdir -p -m 700 "$WORK/runtime"
line=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" bench_clipboard "$doc")
rm -f "$doc"
field() { tr ' ' '\n' <<<"$line" | sed -n "s/^$1=//p"; }  # field NAME: NAME=VALUE's VALUE
wave=$(field wave-mb)
peak=$(field peak-rss-mb)
after=$(field rss-after-mb)
before=$(field before-mb)
echo "copy-3h-to-clipboard: $line" >&2
bench_line copy-3h-clipboard-peak-rss "$(awk -v p="$peak" -v b="$before" 'BEGIN{ printf "%.1f", p - b }')" "$wave" 1.1
bench_line copy-3h-clipboard-kept-rss "$(awk -v p="$after" -v b="$before" 'BEGIN{ printf "%.1f", p - b }')" "$wave" 1.1
for rate in 44100 48000; do
  pbefore=$(field "paste-$rate-before-mb")
  ppeak=$(field "paste-$rate-peak-rss-mb")
  bench_line "paste-3h-clipboard-${rate}hz-peak-rss" "$(awk -v p="$ppeak" -v b="$pbefore" 'BEGIN{ printf "%.1f", p - b }')" "$wave" 0.1
done

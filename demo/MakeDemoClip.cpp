// Synthesises Kestrune's demo clip: 30 seconds of a small stereo tune (a plucked arpeggio over
// C–G–Am–F with a soft bass and a hi-hat tick), written as a 16-bit 44100 Hz WAV file.
//   kestrune-democlip OUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 30.0;
constexpr double kBeat = 0.25;  // seconds per arpeggio note

// Equal-tempered pitch from a MIDI note number: note 69 gives 440 Hz, and note 60 gives about
// 261.6 Hz.
double Hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A plucked note: a few decaying harmonics.
double Pluck(double t, double f) {
    if (t < 0) return 0;
    // A 4 ms linear ramp keeps each note from clicking on; at t = 2 ms the attack is 0.5.
    const double attack = std::min(1.0, t / 0.004);
    double v = 0;
    // Harmonic h has amplitude 1/h and decays at 3 + h per second, so the upper harmonics die out
    // first and the tone dulls as it rings.
    for (int h = 1; h <= 5; ++h) v += std::sin(2 * M_PI * f * h * t) * std::exp(-t * (3.0 + h)) / h;
    return attack * v;
}

// Writes the low `bytes` bytes of v low byte first, which is the byte order the WAV header fields
// use.
void Put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune-democlip OUT.wav\n");
        return 2;
    }
    const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
    // 30 s × 44100 = 1,323,000 frames; pcm holds one left and one right sample for each.
    const auto frames = static_cast<std::uint32_t>(kSeconds * kRate);
    std::vector<std::int16_t> pcm(2 * static_cast<std::size_t>(frames));
    // A fixed seed makes the hi-hat noise, and so the whole file, identical on every run.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // step counts quarter-second notes; 8 steps make a 2-second bar, so the four chords repeat
        // every 8 s.
        const int step = static_cast<int>(t / kBeat);
        const int bar = (step / 8) % 4;
        double left = 0, right = 0;
        // The current and the previous arpeggio note ring together.
        for (int back = 0; back < 3; ++back) {
            const int s = step - back;
            // Skipped only at the very start, before enough notes have begun.
            if (s < 0) continue;
            const int* chord = chords[(s / 8) % 4];
            // Notes walk the chord's three tones by s % 3, and steps 4–7 of each bar are an octave
            // up: s = 5 in the first chord gives chords[0][2] + 12 = 79.
            const int note = chord[s % 3] + (s % 8 >= 4 ? 12 : 0);
            const double v = 0.35 * Pluck(t - s * kBeat, Hz(note));
            // The pan swings with the note index, so successive notes sit at different places in
            // the stereo field; 0.5 is centre.
            const double pan = 0.5 + 0.35 * std::sin(s * 0.9);
            left += v * (1 - pan);
            right += v * pan;
        }
        // bassT restarts every 2-second bar, so the bass, pitched at the chord root two octaves
        // down, re-attacks and decays on each chord change.
        const double bassT = std::fmod(t, 8 * kBeat);
        const double bass = 0.3 * std::sin(2 * M_PI * Hz(chords[bar][0] - 24) * t) *
                            std::exp(-bassT * 0.8) * std::min(1.0, bassT / 0.01);
        const double tickT = std::fmod(t, 2 * kBeat);
        // The tick restarts every half second and falls to about 5% within 50 ms.
        const double tick = 0.05 * noise(rng) * std::exp(-tickT * 60);
        // Fades in over the first 0.5 s and out over the last 1.5 s; at t = 29.25 s the factor is
        // 0.75 / 1.5 = 0.5.
        const double fade = std::min({1.0, t / 0.5, (kSeconds - t) / 1.5});
        const double l = fade * (left + bass + tick);
        const double r = fade * (right + bass + tick);
        // Clamping before scaling by 32000 makes an over-full sum clip instead of wrapping around
        // in 16 bits.
        pcm[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(l, -1.0, 1.0) * 32000));
        pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(r, -1.0, 1.0) * 32000));
    }
    std::ofstream out(argv[1], std::ios::binary);
    // 2,646,000 samples × 2 bytes = 5,292,000 data bytes; the RIFF size adds the 36 header bytes
    // that follow the RIFF size field.
    const std::uint32_t data = static_cast<std::uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    Put(out, data + 36, 4);
    out.write("WAVEfmt ", 8);
    // The fmt body: 16 bytes, format 1 (PCM), 2 channels, the rate, a byte rate of rate × 4, a
    // block align of 4 bytes and 16 bits per sample.
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 2, 2);
    Put(out, kRate, 4);
    Put(out, kRate * 4, 4);
    Put(out, 4, 2);
    Put(out, 16, 2);
    out.write("data", 4);
    Put(out, data, 4);
    out.write(reinterpret_cast<const char*>(pcm.data()), data);
    // A failed open or any failed write leaves the stream failed, so the exit code is then 1.
    return out ? 0 : 1;
}

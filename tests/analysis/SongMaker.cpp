/*
 * Builds deterministic synthetic songs from a seed and judges a suggested span against their
 * choruses. It also makes four kinds of audio that are not songs: noise, a steady tone, silence
 * and speech-like syllables. MakeSong draws every musical choice from one mt19937: tempo, key,
 * form and, for each section kind, a Part with chords, melody, bass and drum styles and level. It
 * then lays the form out in seconds and renders each note and drum hit additively into a float
 * stereo Mixer. Finally it normalises the mix to interleaved 16-bit PCM. The Mixer's drum noise
 * comes from its own generator seeded with the same seed, so one seed always gives the same
 * samples and chorus spans.
 */
#include "tests/analysis/SongMaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

namespace kestrune::test {

namespace {

constexpr double kRate = Song::Rate;

// MIDI note number to frequency in equal temperament, note 69 at 440 Hz: 57 gives 220 Hz, 81 gives
// 880 Hz.
double Hz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Decibels to an amplitude ratio: -6 dB gives about 0.501, +3.5 dB about 1.496.
double Gain(double db) {
    return std::pow(10.0, db / 20.0);
}

// One period of a sine, read with linear interpolation: the synthesis needs millions of them.
class SineTable {
  public:
    // One entry more than kSize, so interpolating from index kSize-1 can read i+1 without
    // wrapping.
    SineTable() : table_(kSize + 1) {
        for (int i = 0; i <= kSize; ++i)
            table_[i] = static_cast<float>(std::sin(2 * M_PI * i / kSize));
    }
    // Takes a phase in cycles of any size; only its fractional part picks the position. For
    // example 1.25 gives x = 1024, a quarter period, so the value read is sin(π/2) = 1.
    float operator()(double cycles) const {
        const double x = (cycles - std::floor(cycles)) * kSize;
        const auto i = static_cast<int>(x);
        const float f = static_cast<float>(x - i);
        return table_[i] + f * (table_[i + 1] - table_[i]);
    }

  private:
    static constexpr int kSize = 4096;
    std::vector<float> table_;
};

enum class Voice { Pad, Bass, Lead, Bell };

// Harmonics weights the first four partials; attack, decay and release are in seconds, and sustain
// is the level the decay settles to, as a fraction of the peak.
struct Timbre {
    std::array<float, 4> harmonics;
    double attack, decay, sustain, release;
};

Timbre TimbreOf(Voice v) {
    switch (v) {
        case Voice::Pad:
            return {{1.0f, 0.45f, 0.25f, 0.1f}, 0.08, 1.5, 0.7, 0.15};
        case Voice::Bass:
            return {{1.0f, 0.6f, 0.3f, 0.15f}, 0.005, 0.35, 0.4, 0.05};
        case Voice::Lead:
            return {{1.0f, 0.55f, 0.35f, 0.2f}, 0.012, 0.25, 0.65, 0.05};
        case Voice::Bell:
            return {{1.0f, 0.2f, 0.4f, 0.05f}, 0.003, 0.5, 0.2, 0.2};
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

class Mixer {
  public:
    // Buffers hold seconds·rate + 1 frames, zeroed, so a note may be added anywhere inside them;
    // rng_ feeds the drums' noise.
    Mixer(double seconds, std::uint32_t seed)
        : left_(static_cast<std::size_t>(seconds * kRate) + 1, 0.0f),
          right_(left_.size(), 0.0f),
          rng_(seed) {}

    std::size_t Frames() const { return left_.size(); }

    // Adds one note: start and length in seconds, with the release tail rendered after length. Pan
    // splits amp linearly, 0 to the left only and 1 to the right only. A start before zero is
    // clipped by beginning i at -a, and frames past the buffer's end are dropped.
    void Note(Voice voice, double start, double length, double midi, double amp, double pan) {
        const Timbre t = TimbreOf(voice);
        const double hz = Hz(midi);
        const auto a = static_cast<std::ptrdiff_t>(start * kRate);
        const auto n = static_cast<std::ptrdiff_t>((length + t.release) * kRate);
        const double gl = amp * (1 - pan), gr = amp * pan;
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -a); i < n; ++i) {
            const auto at = static_cast<std::size_t>(a + i);
            if (at >= left_.size()) break;
            const double time = i / kRate;
            // Linear rise over the attack, then an exponential fall from 1 toward sustain with the
            // decay as time constant. For the Lead, 0.25 s after the attack this gives 0.65 +
            // 0.35·e⁻¹ ≈ 0.78.
            double env = time < t.attack
                             ? time / t.attack
                             : t.sustain + (1 - t.sustain) * std::exp(-(time - t.attack) / t.decay);
            // Past the note's length the envelope ramps linearly to zero over the release time.
            if (time > length) env *= std::max(0.0, 1 - (time - length) / t.release);
            double v = 0;
            for (int h = 0; h < 4; ++h) {
                const double f = hz * (h + 1);
                // Partials rise with h, so the first one above 16 kHz ends the loop: a 5 kHz note
                // keeps partials 1 to 3.
                if (f > 16000) break;
                v += t.harmonics[h] * sine_(f * time);
            }
            const auto s = static_cast<float>(env * v);
            left_[at] += static_cast<float>(gl) * s;
            right_[at] += static_cast<float>(gr) * s;
        }
    }

    enum class Drum { Kick, Snare, Hat, Crash, Tom };
    // Adds one drum hit of a fixed length per kind, with tomMidi setting the tom's pitch. Every
    // rendered frame draws one noise value, even for the kick, so each hit changes the noise every
    // later hit receives.
    void Hit(Drum drum, double start, double amp, double tomMidi = 45) {
        const auto a = static_cast<std::ptrdiff_t>(start * kRate);
        double length = 0.3;
        switch (drum) {
            case Drum::Kick:
                length = 0.35;
                break;
            case Drum::Snare:
                length = 0.25;
                break;
            case Drum::Hat:
                length = 0.08;
                break;
            case Drum::Crash:
                length = 1.6;
                break;
            case Drum::Tom:
                length = 0.3;
                break;
        }
        const auto n = static_cast<std::ptrdiff_t>(length * kRate);
        double phase = 0, previous = 0;
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -a); i < n; ++i) {
            const auto at = static_cast<std::size_t>(a + i);
            if (at >= left_.size()) break;
            const double time = i / kRate;
            double v = 0;
            const double w = noise(rng_);
            switch (drum) {
                case Drum::Kick:
                    // The kick's pitch sweeps from 130 Hz at the hit down toward 50 Hz with a 35
                    // ms time constant. Phase is accumulated because the frequency changes.
                    phase += (50 + 80 * std::exp(-time / 0.035)) / kRate;
                    v = sine_(phase) * std::exp(-time / 0.16);
                    break;
                case Drum::Snare:
                    phase += 190 / kRate;
                    v = (0.7 * w + 0.4 * sine_(phase)) * std::exp(-time / 0.09);
                    break;
                case Drum::Hat:
                    // The first difference of white noise tilts it toward high frequencies;
                    // previous starts at zero for each hit.
                    v = 0.5 * (w - previous) * std::exp(-time / 0.025);
                    break;
                case Drum::Crash:
                    v = 0.35 * (w - previous) * std::exp(-time / 0.6);
                    break;
                case Drum::Tom:
                    // The tom starts 30% sharp and settles to its pitch within a few tens of
                    // milliseconds.
                    phase += Hz(tomMidi) * (1 + 0.3 * std::exp(-time / 0.05)) / kRate;
                    v = sine_(phase) * std::exp(-time / 0.14) + 0.15 * w * std::exp(-time / 0.03);
                    break;
            }
            previous = w;
            const auto s = static_cast<float>(amp * v);
            left_[at] += s;
            right_[at] += s;
        }
    }

    // Fades [start, end) seconds from `fromDb` to `toDb` and everything after it to `toDb`.
    void Fade(double start, double end, double fromDb, double toDb) {
        // Multiplies in place from the start frame to the buffer's end. An outro faded from 0 to
        // -30 dB over 10–18 s is at -15 dB at 14 s, a gain of about 0.178.
        for (std::size_t i = static_cast<std::size_t>(start * kRate); i < left_.size(); ++i) {
            const double time = i / kRate;
            const double db =
                time >= end ? toDb : fromDb + (toDb - fromDb) * (time - start) / (end - start);
            const auto g = static_cast<float>(Gain(db));
            left_[i] *= g;
            right_[i] *= g;
        }
    }

    // Scales so the loudest sample of either channel lands at 0.89 of full scale, about -1 dBFS,
    // and interleaves left and right. The 1e-9 floor keeps silence from dividing by zero.
    std::vector<std::int16_t> Pcm() const {
        float peak = 1e-9f;
        for (std::size_t i = 0; i < left_.size(); ++i)
            peak = std::max({peak, std::abs(left_[i]), std::abs(right_[i])});
        const float scale = 0.89f * 32767.0f / peak;
        std::vector<std::int16_t> pcm(2 * left_.size());
        for (std::size_t i = 0; i < left_.size(); ++i) {
            pcm[2 * i] = static_cast<std::int16_t>(std::lround(left_[i] * scale));
            pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(right_[i] * scale));
        }
        return pcm;
    }

  private:
    SineTable sine_;
    std::vector<float> left_, right_;
    std::mt19937 rng_;
};

// The music of one section kind.
struct Part {
    // Bars may be 16, but chords holds eight and is read at bar % 8, so a 16-bar section plays its
    // chords twice.
    char kind = 'V';
    int bars = 8;
    std::array<int, 8> chords{};  // scale degree per bar
    struct Note {
        double beat;   // from the section's start
        double beats;  // length
        int degree;    // scale degree, may pass 7
    };
    std::vector<Note> melody;
    int bassStyle = 0;  // 0 quarters, 1 eighths, 2 root-fifth
    int drumStyle = 0;  // 0 none, 1 hats only, 2 verse, 3 chorus, 4 half time
    double levelDb = 0;
    bool lead = true;
    bool bell = false;  // the chorus's extra layer
    bool pad = true;
};

// Ten four-chord progressions as scale degrees, 0 being the tonic. Some are rotations of others,
// leaving eight distinct cycles, enough for the six section kinds that each need a different one.
constexpr std::array<std::array<int, 4>, 10> kProgressions = {{
    {0, 4, 5, 3},
    {0, 3, 4, 3},
    {1, 4, 0, 5},
    {3, 0, 4, 5},
    {0, 5, 1, 4},
    {5, 3, 4, 0},
    {0, 2, 3, 4},
    {3, 4, 2, 5},
    {0, 3, 5, 4},
    {1, 3, 4, 4},
}};

// Whether b is a cyclic shift of a. {0,4,5,3} and {5,3,0,4} match at r = 2, since a[i] equals
// b[(i+2)%4] for every i.
bool SameUpToRotation(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    for (int r = 0; r < 4; ++r) {
        bool same = true;
        for (int i = 0; i < 4; ++i) same = same && a[i] == b[(i + r) % 4];
        if (same) return true;
    }
    return false;
}

}  // namespace

// The seed is spread by 7919·seed + 17. Every later value depends on the order of draws, so
// adding, removing or reordering any uniform, pick or chance call changes the songs of all seeds.
Song MakeSong(std::uint32_t seed, bool shortForm) {
    std::mt19937 rng(seed * 7919u + 17u);
    auto uniform = [&rng](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    Song song;
    song.bpm = shortForm ? uniform(140, 170) : uniform(78, 165);
    song.key = pick(12);
    // Even seeds get a louder chorus with the bell layer; seeds leaving 1 mod 3 change key.
    song.chorusLouder = seed % 2 == 0;
    song.keyChange = seed % 3 == 1;
    const bool minor = chance(0.3);
    const std::array<int, 7> scale =
        minor ? std::array<int, 7>{0, 2, 3, 5, 7, 8, 10} : std::array<int, 7>{0, 2, 4, 5, 7, 9, 11};
    // Degrees may be negative or pass 6 and wrap into the scale with an octave shift. Degree 9
    // gives d = 2 one octave up; degree -1 gives d = 6 one octave down.
    auto pitch = [&](int degree, int octaveMidi) {
        const int d = ((degree % 7) + 7) % 7;
        const int octave = (degree - d) / 7;
        return octaveMidi + song.key + scale[d] + 12 * octave;
    };

    // The form. A chorus not louder than the verses is heard more often than they are.
    static const char* const kForms[] = {
        "I V C V C B C C O", "I V P C V P C B C O", "I V C V C C O",     "I V V C V C B C C O",
        "I V C V C B C O",   "I C V C V C O",       "I V P C V P C C O", "I V C V C B C C"};
    std::string form;
    if (shortForm) {
        form = "I V C V C C O";
    } else {
        form = kForms[seed % 8];
        // With a chorus no louder than the verses, the two-verse form is swapped for one in which
        // choruses outnumber verses.
        if (!song.chorusLouder && form == "I V V C V C B C C O") form = "I V C V C B C C O";
    }
    song.form = form;

    // Each kind's music.
    std::vector<std::array<int, 4>> used;
    // Rejection loop: draws until the progression is not a rotation of one already taken, so no
    // two section kinds share a chord cycle.
    auto progression = [&]() {
        for (;;) {
            const auto& p = kProgressions[static_cast<std::size_t>(pick(10))];
            bool clash = false;
            for (const auto& u : used) clash = clash || SameUpToRotation(p, u);
            if (!clash) {
                used.push_back(p);
                return p;
            }
        }
    };
    // Per bar, the melody starts on the downbeat or half a beat later. Notes last 0.5 to 2 beats
    // in the chorus and 0.5 to 1.5 elsewhere, are clipped to the bar and sound for 90% of their
    // length. Seventy percent are chord tones (offsets 0, 2, 4), the rest within three degrees of
    // the root. A bar ends when less than a quarter beat remains, and high lifts everything by
    // seven degrees, an octave.
    auto makeMelody = [&](Part& part, bool high) {
        part.melody.clear();
        for (int bar = 0; bar < part.bars; ++bar) {
            const int chord = part.chords[static_cast<std::size_t>(bar % 8)];
            double beat = bar * 4.0;
            const double end = beat + 4.0;
            beat += 0.5 * pick(2);
            while (beat < end - 0.25) {
                const double len = std::min(end - beat, 0.5 * (1 + pick(high ? 4 : 3)));
                const int tone = chance(0.7) ? chord + 2 * pick(3) : chord + pick(7) - 3;
                part.melody.push_back({beat, len * 0.9, tone + (high ? 7 : 0)});
                beat += len + (chance(0.25) ? 0.5 : 0.0);
            }
        }
    };
    std::map<char, Part> parts;
    for (char kind : std::string("IVPCBO")) {
        Part p;
        p.kind = kind;
        const auto prog = progression();
        for (int b = 0; b < 8; ++b)
            p.chords[static_cast<std::size_t>(b)] = prog[static_cast<std::size_t>(b % 4)];
        // The chorus's eighth bar goes to degree 4, so its two halves end differently.
        p.chords[7] = kind == 'C' ? 4 : p.chords[7];  // the second half turns back differently
        switch (kind) {
            case 'I':
                p.bars = shortForm ? 2 : 4;
                p.drumStyle = 1;
                p.lead = false;
                p.levelDb = -6;
                p.bassStyle = 0;
                break;
            case 'V':
                p.bars = 8;
                p.drumStyle = 2;
                p.bassStyle = pick(2);
                p.levelDb = 0;
                break;
            case 'P':
                p.bars = 4;
                p.drumStyle = 2;
                p.bassStyle = 1;
                p.levelDb = 1;
                break;
            case 'C':
                // A 16-bar chorus happens only in the long form, below 100 BPM, for seeds
                // divisible by 3.
                p.bars = (!shortForm && song.bpm < 100 && seed % 3 == 0) ? 16 : 8;
                p.drumStyle = 3;
                p.bassStyle = 1 + pick(2);
                p.levelDb = song.chorusLouder ? 3.5 : 0;
                p.bell = song.chorusLouder;
                break;
            case 'B':
                p.bars = 8;
                p.drumStyle = 4;
                p.bassStyle = 0;
                p.levelDb = -2;
                break;
            case 'O':
                p.bars = shortForm ? 2 : 4;
                p.drumStyle = 2;
                p.bassStyle = 0;
                p.levelDb = -1;
                p.lead = false;
                break;
        }
        makeMelody(p, kind == 'C');
        parts[kind] = p;
    }
    // Some intros and outros play the chorus's chords, without its melody.
    if (!shortForm && seed % 5 == 2) parts['I'].chords = parts['C'].chords;
    if (!shortForm && seed % 4 == 1) parts['O'].chords = parts['C'].chords;

    // Lay the form out in time.
    const double beat = 60.0 / song.bpm;
    const double bar = 4 * beat;
    // The 0.3 s head covers the lead offset of at most 0.3 s, and the 2 s tail leaves room for
    // release tails and the crash.
    double total = 0.3;
    std::vector<char> kinds;
    for (char c : form)
        if (c != ' ') {
            kinds.push_back(c);
            total += parts[c].bars * bar;
        }
    total += 2.0;
    Mixer mix(total, seed);
    const double lead = uniform(0.05, 0.3);
    // The last chorus goes up a semitone; both, when the song ends on two.
    const auto choruses = static_cast<int>(std::count(kinds.begin(), kinds.end(), 'C'));
    // Index of the first chorus to go up a semitone. For "I V C V C C O", scanning back from the
    // end finds a C at position 5 preceded by another C, so shiftFrom = 3 - 2 = 1 and the last two
    // choruses shift. The loop stops at i = 1 so that kinds[i - 1] exists.
    int shiftFrom = choruses - 1;
    for (std::size_t i = kinds.size(); i-- > 1;)
        if (kinds[i] == 'C') {
            if (kinds[i - 1] == 'C') shiftFrom = choruses - 2;
            break;
        }
    int chorusIndex = 0;
    double t = lead;
    using Drum = Mixer::Drum;
    for (std::size_t s = 0; s < kinds.size(); ++s) {
        // A copy, so changes for this occurrence, such as the verse's new words, do not reach
        // later occurrences.
        Part part = parts[kinds[s]];
        const double start = t;
        const double end = t + part.bars * bar;
        int shift = 0;
        if (part.kind == 'C') {
            // Chorus bounds are recorded in seconds from the file's start, lead offset included,
            // before any timing jitter.
            song.choruses.push_back({start, end});
            if (song.keyChange && chorusIndex >= shiftFrom) shift = 1;
            ++chorusIndex;
        }
        // This occurrence's own playing.
        if (part.kind == 'V') {
            // Other words: a melody of its own, keeping about half of the verse's notes.
            Part other = part;
            makeMelody(other, false);
            // Pairs notes by index, so only as many as the shorter of the two melodies can be
            // swapped.
            for (std::size_t i = 0; i < part.melody.size() && i < other.melody.size(); ++i)
                if (chance(0.5)) part.melody[i] = other.melody[i];
        }
        const double level = Gain(part.levelDb + uniform(-1.0, 1.0));
        // Raises the lowest 0, 1 or 2 voices of each triad by an octave for this occurrence.
        const int inversion = pick(3);
        auto jitter = [&] { return uniform(-0.018, 0.018); };
        for (int b = 0; b < part.bars; ++b) {
            const double bt = start + b * bar;
            const int chord = part.chords[static_cast<std::size_t>(b % 8)];
            if (part.pad) {
                for (int v = 0; v < 3; ++v) {
                    int degree = chord + 2 * v;
                    if (v < inversion) degree += 7;
                    mix.Note(Voice::Pad, bt + jitter(), bar * 0.98, pitch(degree, 55) + shift,
                             0.09 * level * Gain(uniform(-1, 1)), 0.3 + 0.2 * v);
                }
            }
            if (part.kind != 'I') {
                const int root = pitch(chord, 36) + shift;
                for (int q = 0; q < 8; ++q) {
                    // Style 0 keeps only even eighths, giving quarters; style 1 plays all eight;
                    // style 2 puts the fifth on eighths 2 and 6.
                    if (part.bassStyle == 0 && q % 2 == 1) continue;
                    const int note = part.bassStyle == 2 && q % 4 == 2 ? root + 7 : root;
                    const double len = (part.bassStyle == 0 ? 2 : 1) * beat * 0.45;
                    mix.Note(Voice::Bass, bt + q * beat / 2 + jitter(), len, note,
                             0.22 * level * Gain(uniform(-1.5, 1.5)), 0.5);
                }
            }
            // Drums; the last bar of an occurrence ends in a fill of its own.
            const bool fill = b == part.bars - 1 && part.drumStyle >= 2 && chance(0.8);
            for (int q = 0; q < 8; ++q) {
                const double at = bt + q * beat / 2 + uniform(-0.008, 0.008);
                const double vel = level * Gain(uniform(-2, 1));
                if (fill && q >= 4) {
                    if (q % 2 == 0 || chance(0.6))
                        mix.Hit(chance(0.5) ? Drum::Tom : Drum::Snare, at, 0.35 * vel,
                                40 + pick(12));
                    if (chance(0.5)) mix.Hit(Drum::Tom, at + beat / 4, 0.3 * vel, 40 + pick(12));
                    continue;
                }
                switch (part.drumStyle) {
                    case 1:
                        if (q % 2 == 0) mix.Hit(Drum::Hat, at, 0.08 * vel);
                        break;
                    case 2:
                        if (q == 0 || q == 4) mix.Hit(Drum::Kick, at, 0.5 * vel);
                        if (q == 2 || q == 6) mix.Hit(Drum::Snare, at, 0.3 * vel);
                        mix.Hit(Drum::Hat, at, 0.1 * vel);
                        break;
                    case 3:
                        if (q == 0 || q == 3 || q == 4) mix.Hit(Drum::Kick, at, 0.55 * vel);
                        if (q == 2 || q == 6) mix.Hit(Drum::Snare, at, 0.35 * vel);
                        mix.Hit(Drum::Hat, at, 0.12 * vel);
                        mix.Hit(Drum::Hat, at + beat / 4, 0.06 * vel);
                        break;
                    case 4:
                        if (q == 0) mix.Hit(Drum::Kick, at, 0.5 * vel);
                        if (q == 4) mix.Hit(Drum::Snare, at, 0.3 * vel);
                        if (q % 2 == 0) mix.Hit(Drum::Hat, at, 0.08 * vel);
                        break;
                    default:
                        break;
                }
            }
            // A crash marks the first downbeat of every chorus and bridge.
            if (b == 0 && (part.kind == 'C' || part.kind == 'B'))
                mix.Hit(Drum::Crash, bt, 0.3 * level);
        }
        if (part.lead) {
            for (const Part::Note& n : part.melody) {
                int degree = n.degree;
                // Eight percent of the melody's notes move one degree up or down, so occurrences
                // never match exactly.
                if (chance(0.08)) degree += chance(0.5) ? 1 : -1;  // a changed note
                const double at = start + n.beat * beat + jitter();
                const double amp = 0.12 * level * Gain(uniform(-1.5, 1.5));
                mix.Note(Voice::Lead, at, n.beats * beat, pitch(degree, 60) + shift, amp, 0.55);
                if (part.bell)
                    mix.Note(Voice::Bell, at, n.beats * beat, pitch(degree, 72) + shift, 0.5 * amp,
                             0.4);
            }
        }
        if (part.kind == 'O') mix.Fade(start, end, 0, -30);
        t = end;
    }
    song.samples = mix.Pcm();
    return song;
}

// Each channel gets independent integers in ±12000; the frame count is floor(seconds · rate).
std::vector<std::int16_t> MakeWhiteNoise(double seconds, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> v(-12000, 12000);
    std::vector<std::int16_t> pcm(2 * static_cast<std::size_t>(seconds * kRate));
    for (auto& s : pcm) s = static_cast<std::int16_t>(v(rng));
    return pcm;
}

// The same sine at amplitude 12000 goes to both channels.
std::vector<std::int16_t> MakeSteadyTone(double seconds, double hz) {
    std::vector<std::int16_t> pcm(2 * static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < pcm.size() / 2; ++i)
        pcm[2 * i] = pcm[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * i / kRate)));
    return pcm;
}

std::vector<std::int16_t> MakeSilence(double seconds) {
    return std::vector<std::int16_t>(2 * static_cast<std::size_t>(seconds * kRate), 0);
}

// Syllables last 80–350 ms, with a pitch of 95–210 Hz gliding by up to ±30%. Each harmonic below 3
// kHz is weighted by two Gaussian formant bumps over a 0.05 floor, under a half-sine envelope. One
// pause in five lasts 0.2–0.8 s, the rest 20–100 ms. The first syllable starts at 0.2 s, and the
// last is cut at the buffer's end.
std::vector<std::int16_t> MakeSpeechLike(double seconds, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&rng](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> x(frames, 0.0f);
    SineTable sine;
    double t = 0.2;
    while (t < seconds) {
        // A syllable: a gliding voiced tone with two formant-like partials, then a pause.
        const double length = uniform(0.08, 0.35);
        const double f0 = uniform(95, 210);
        const double glide = uniform(-0.3, 0.3);
        const double formant1 = uniform(300, 800), formant2 = uniform(900, 2400);
        const auto a = static_cast<std::size_t>(t * kRate);
        double phase = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate) && a + i < frames;
             ++i) {
            const double time = i / kRate;
            const double f = f0 * (1 + glide * time / length);
            phase += f / kRate;
            const double env = std::sin(M_PI * time / length);
            double v = 0;
            for (int h = 1; h * f < 3000; ++h) {
                const double hf = h * f;
                const double w = std::exp(-std::pow((hf - formant1) / 200, 2)) +
                                 0.6 * std::exp(-std::pow((hf - formant2) / 300, 2)) + 0.05;
                v += w * sine(h * phase);
            }
            x[a + i] += static_cast<float>(0.15 * env * v + 0.01 * uniform(-1, 1));
        }
        t += length + (uniform(0, 1) < 0.2 ? uniform(0.2, 0.8) : uniform(0.02, 0.1));
    }
    std::vector<std::int16_t> pcm(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        pcm[2 * i] = pcm[2 * i + 1] =
            static_cast<std::int16_t>(std::clamp(x[i] * 20000.0f, -32767.0f, 32767.0f));
    return pcm;
}

// A hit needs start within 1.5 s of some chorus's start and end between that start plus 60% of
// min(chorus length, maxSeconds) and the chorus's end plus 1.5 s. For a chorus at 20–32 s with
// maxSeconds 40, shortest is 7.2 s, so a span starting at 19 s hits when it ends between 27.2 and
// 33.5 s.
bool FindsChorus(const Song& song, double start, double end, double maxSeconds) {
    for (const SongSpan& c : song.choruses) {
        if (std::abs(start - c.start) > 1.5) continue;
        const double shortest = 0.6 * std::min(c.end - c.start, maxSeconds);
        if (end >= c.start + shortest && end <= c.end + 1.5) return true;
    }
    return false;
}

}  // namespace kestrune::test

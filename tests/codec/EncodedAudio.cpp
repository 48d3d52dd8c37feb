/*
 * Test helpers that make music-like PCM, feed it to a sample writer, check the result with
 * external tools, and pull facts out of an MPEG-4 file. Run starts a shell command and returns its
 * standard output; Quote wraps each path it is given, and the ffmpeg, faad and ffprobe helpers
 * build on it. ReadMp4 loads the whole file into Bytes and walks it with Children and Child. It
 * reads movie-level boxes itself, then passes only the first trak to ReadTrack, which hands the
 * esds box to ReadEsds. Any box that overruns its parent or the file throws std::runtime_error.
 */
#include "tests/codec/EncodedAudio.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace kestrune::test {

namespace {

std::string Quote(const std::string& s) {
    // Each embedded single quote becomes '\'' (close, escaped quote, reopen), so a'b turns into
    // 'a'\''b' and the shell gets the name unchanged.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Bounds-checked big-endian reads over the file's bytes.
struct Bytes {
    std::vector<std::uint8_t> data;

    void Need(std::size_t at, std::size_t n) const {
        // The second test catches at + n wrapping around size_t, which the first test alone would
        // let through.
        if (at + n > data.size() || at + n < at) throw std::runtime_error("MP4 box overruns");
    }
    std::uint64_t Be(std::size_t at, int n) const {
        Need(at, static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        // Big-endian accumulation; for example, bytes 00 00 01 00 read with n = 4 give 256.
        for (int i = 0; i < n; ++i) v = v << 8 | data[at + i];
        return v;
    }
    std::string Fourcc(std::size_t at) const {
        Need(at, 4);
        return std::string(reinterpret_cast<const char*>(&data[at]), 4);
    }
};

struct Box {
    std::string type;
    std::size_t begin = 0;  // first byte of the content
    std::size_t end = 0;    // one past the last byte
};

// Walks sibling boxes in [begin, end). A size of 1 means a 64-bit size follows the type, with a
// 16-byte header. A size of 0 runs to end. Fewer than 8 trailing bytes are ignored.
std::vector<Box> Children(const Bytes& b, std::size_t begin, std::size_t end) {
    std::vector<Box> boxes;
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint64_t size = b.Be(at, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = b.Be(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || at + size > end) throw std::runtime_error("MP4 box size is wrong");
        boxes.push_back({b.Fourcc(at + 4), at + header, at + static_cast<std::size_t>(size)});
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

// skip steps over fixed fields that come before the child boxes: 8 for stsd's version, flags and
// entry count, and 28 for an mp4a sample entry. Only the first match is returned.
std::optional<Box> Child(const Bytes& b, const Box& parent, const std::string& type,
                         std::size_t skip = 0) {
    for (const Box& c : Children(b, parent.begin + skip, parent.end))
        if (c.type == type) return c;
    return std::nullopt;
}

// An MPEG-4 descriptor length: up to four bytes of seven bits each.
std::size_t DescriptorLength(const Bytes& b, std::size_t& at) {
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::size_t>(b.Be(at++, 1));
        length = length << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    return length;
}

void ReadEsds(const Bytes& b, const Box& esds, Mp4Facts& facts) {
    std::size_t at = esds.begin + 4;  // version and flags
    if (b.Be(at++, 1) != 0x03) throw std::runtime_error("esds lacks its ES_Descriptor");
    DescriptorLength(b, at);
    at += 2;  // ES_ID
    const auto flags = b.Be(at++, 1);
    // Each set flag bit adds an optional field that is skipped: two bytes, then a length-prefixed
    // string, then two more bytes.
    if (flags & 0x80) at += 2;
    if (flags & 0x40) at += 1 + static_cast<std::size_t>(b.Be(at, 1));
    if (flags & 0x20) at += 2;
    if (b.Be(at++, 1) != 0x04) throw std::runtime_error("esds lacks its DecoderConfigDescriptor");
    DescriptorLength(b, at);
    // The object type is read in place, and the following skip of 13 covers it along with the
    // other fixed fields.
    facts.objectType = static_cast<int>(b.Be(at, 1));
    at += 13;  // object type, stream type, buffer size, maximum and average bit rate
    if (b.Be(at++, 1) != 0x05) throw std::runtime_error("esds lacks its DecoderSpecificInfo");
    const std::size_t n = DescriptorLength(b, at);
    // Checks that the whole config lies inside the file before the iterators are built.
    b.Need(at, n);
    facts.audioSpecificConfig.assign(b.data.begin() + static_cast<std::ptrdiff_t>(at),
                                     b.data.begin() + static_cast<std::ptrdiff_t>(at + n));
}

void ReadTrack(const Bytes& b, const Box& trak, Mp4Facts& facts) {
    const auto mdia = Child(b, trak, "mdia");
    if (!mdia) throw std::runtime_error("trak lacks mdia");
    if (const auto mdhd = Child(b, *mdia, "mdhd")) {
        const bool v1 = b.Be(mdhd->begin, 1) == 1;
        // Version 1 stores 64-bit creation and modification times, which pushes the time scale
        // from offset 12 to 20; the duration follows it, with 8 bytes instead of 4.
        facts.trackTimeScale = static_cast<std::uint32_t>(b.Be(mdhd->begin + (v1 ? 20 : 12), 4));
        facts.mediaDuration = b.Be(mdhd->begin + (v1 ? 24 : 16), v1 ? 8 : 4);
    }
    // The handler type follows 4 bytes of version and flags and 4 bytes of pre_defined.
    if (const auto hdlr = Child(b, *mdia, "hdlr")) facts.handler = b.Fourcc(hdlr->begin + 8);
    if (const auto edts = Child(b, trak, "edts")) {
        if (const auto elst = Child(b, *edts, "elst")) {
            const bool v1 = b.Be(elst->begin, 1) == 1;
            const auto count = b.Be(elst->begin + 4, 4);
            std::size_t at = elst->begin + 8;
            for (std::uint64_t i = 0; i < count; ++i) {
                const int n = v1 ? 8 : 4;
                const auto duration = b.Be(at, n);
                auto media = static_cast<std::int64_t>(b.Be(at + n, n));
                // In version 0 the media time is a signed 32-bit value, so 0xFFFFFFFF must become
                // -1, not 4294967295.
                if (!v1) media = static_cast<std::int32_t>(media);
                facts.edits.emplace_back(duration, media);
                // Each entry is the duration and media time, n bytes each, plus 4 bytes of rate.
                at += 2 * n + 4;
            }
        }
    }
    // If any level is missing, objectType and audioSpecificConfig stay at their defaults instead
    // of throwing.
    auto minf = Child(b, *mdia, "minf");
    auto stbl = minf ? Child(b, *minf, "stbl") : std::nullopt;
    auto stsd = stbl ? Child(b, *stbl, "stsd") : std::nullopt;
    auto mp4a = stsd ? Child(b, *stsd, "mp4a", 8) : std::nullopt;
    auto esds = mp4a ? Child(b, *mp4a, "esds", 28) : std::nullopt;
    if (esds) ReadEsds(b, *esds, facts);
}

}  // namespace

// A new note starts every 0.4 s and rings for 1.2 s, so at most the last three overlap, hence k
// from last - 2. The peak stays in range: five harmonics give at most 0.6 × 2.283 ≈ 1.37, three
// notes give 4.11, and 4.11 × 6000 ≈ 24660, below 32767.
std::vector<std::int16_t> MusicLike(std::uint32_t frames, int channels) {
    constexpr double rate = 44100, step = 0.4, length = 1.2;
    constexpr double notes[] = {220.0, 246.94, 261.63, 293.66, 329.63, 392.0, 440.0, 523.25};
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            const int last = static_cast<int>(t / step);
            for (int k = std::max(0, last - 2); k <= last; ++k) {
                const double u = t - k * step;
                if (u < 0 || u >= length) continue;
                // The right channel steps through the scale three notes at a time and starts two
                // notes higher, so the channels differ.
                const double f = notes[(k * (c == 0 ? 1 : 3) + 2 * c) % 8];
                // 10 ms attack, 0.3 s decay.
                const double envelope = (1 - std::exp(-u / 0.01)) * std::exp(-u / 0.3);
                for (int h = 1; h <= 5; ++h)
                    v += envelope * 0.6 / h * std::sin(2 * std::numbers::pi * h * f * u + h + c);
            }
            out[static_cast<std::size_t>(i) * channels + c] = static_cast<std::int16_t>(6000 * v);
        }
    }
    return out;
}

void Feed(TSampleWriter& writer, const std::vector<std::int16_t>& samples,
          std::uint32_t blockBytes) {
    // blockBytes counts bytes, not samples. With 3000 bytes and blocks of 8192 there is no full
    // block, one call of 3000, and then the closing zero-length call.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    const std::size_t total = samples.size() * 2;
    std::size_t at = 0;
    for (; at + blockBytes <= total; at += blockBytes)
        writer.WriteSamples(reinterpret_cast<const std::int16_t*>(bytes + at), blockBytes);
    writer.WriteSamples(reinterpret_cast<const std::int16_t*>(bytes + at),
                        static_cast<std::uint32_t>(total - at));
    writer.WriteSamples(samples.data(), 0);
}

std::string Run(const std::string& command, int* status) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    // release() keeps the unique_ptr from closing the pipe a second time. A child killed by a
    // signal reports -1.
    const int raw = ::pclose(pipe.release());
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::optional<std::vector<std::int16_t>> DecodeWithFfmpeg(const std::string& path, int channels) {
    int status = 0;
    const std::string pcm = Run("ffmpeg -nostdin -v error -i " + Quote(path) +
                                    " -f s16le -ar 44100 -ac " + std::to_string(channels) + " -",
                                &status);
    if (status != 0) return std::nullopt;
    // An odd trailing byte is dropped by the division.
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::copy_n(pcm.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

std::optional<std::vector<std::int16_t>> DecodeWithFaad(const std::string& path,
                                                        const std::string& scratch, int channels) {
    int status = 0;
    Run("faad -q -b 1 -o " + Quote(scratch) + " " + Quote(path) + " 2>/dev/null", &status);
    if (status != 0) return std::nullopt;
    // A plain PCM WAV file: the channel count from "fmt ", the samples from "data".
    Bytes wav;
    std::ifstream in(scratch, std::ios::binary);
    wav.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    int decodedChannels = 0;
    std::vector<std::int16_t> samples;
    // Chunks start after the 12-byte RIFF header and have little-endian sizes. A body cut short by
    // the end of the file is clipped to what is present, and odd sizes are padded to even.
    for (std::size_t at = 12; at + 8 <= wav.data.size();) {
        const std::string id = wav.Fourcc(at);
        const std::size_t size = wav.data[at + 4] | wav.data[at + 5] << 8 | wav.data[at + 6] << 16 |
                                 std::size_t{wav.data[at + 7]} << 24;
        const std::size_t body = at + 8, n = std::min(size, wav.data.size() - body);
        if (id == "fmt " && n >= 4) decodedChannels = wav.data[body + 2] | wav.data[body + 3] << 8;
        if (id == "data") {
            samples.resize(n / 2);
            std::copy_n(wav.data.data() + body, samples.size() * 2,
                        reinterpret_cast<std::uint8_t*>(samples.data()));
        }
        at = body + size + (size & 1);
    }
    // An unreadable or empty WAV leaves decodedChannels at 0, so it only succeeds if 0 channels
    // were asked for.
    if (decodedChannels == channels) return samples;
    // Mono asked for but stereo decoded is accepted only when both channels match in every frame;
    // the left one is kept.
    if (channels != 1 || decodedChannels != 2) return std::nullopt;
    std::vector<std::int16_t> mono(samples.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (samples[2 * i] != samples[2 * i + 1]) return std::nullopt;
        mono[i] = samples[2 * i];
    }
    return mono;
}

std::map<std::string, std::string> Probe(const std::string& path) {
    int status = 0;
    const std::string text =
        Run("ffprobe -v error -select_streams a:0 -show_streams -show_format "
            "-of flat " +
                Quote(path),
            &status);
    std::map<std::string, std::string> keys;
    // A failed ffprobe yields an empty map, which callers check before using at().
    if (status != 0) return keys;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        // format.tags. must be tried before format. so that format.tags.major_brand becomes
        // format.major_brand, while streams.stream.0.codec_name="aac" becomes codec_name = aac.
        for (const std::string prefix : {"streams.stream.0.", "format.tags.", "format."}) {
            if (key.rfind(prefix, 0) == 0) {
                key = (prefix == "streams.stream.0." ? "" : "format.") + key.substr(prefix.size());
                break;
            }
        }
        keys[key] = value;
    }
    return keys;
}

double AlignedCorrelation(const std::vector<std::int16_t>& source,
                          const std::vector<std::int16_t>& decoded, int channels, int maxLag,
                          int* lag) {
    const auto sourceFrames = static_cast<std::int64_t>(source.size() / channels);
    const auto decodedFrames = static_cast<std::int64_t>(decoded.size() / channels);
    // Correlation over source frames [from, from + count) against decoded frames shifted by d.
    auto correlate = [&](std::int64_t d, std::int64_t from, std::int64_t count) {
        double xy = 0, xx = 0, yy = 0;
        const std::int64_t lo = std::max(from, -d);
        const std::int64_t hi = std::min(from + count, decodedFrames - d);
        for (std::int64_t i = lo; i < hi; ++i) {
            for (int c = 0; c < channels; ++c) {
                const double x = source[i * channels + c], y = decoded[(i + d) * channels + c];
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    // The lag search uses a centred window of up to 8192 frames. For 10000 source frames, from is
    // 904.
    const std::int64_t probe = std::min<std::int64_t>(sourceFrames, 8192);
    const std::int64_t from = (sourceFrames - probe) / 2;
    int best = 0;
    // Below any correlation, so the first lag tried is always taken; later lags must beat it
    // strictly, so ties keep the earliest lag.
    double bestValue = -2;
    for (int d = -maxLag; d <= maxLag; ++d) {
        const double v = correlate(d, from, probe);
        if (v > bestValue) {
            bestValue = v;
            best = d;
        }
    }
    if (lag) *lag = best;
    // The score returned covers every source frame, shifted by the lag found on the window.
    return correlate(best, 0, sourceFrames);
}

Mp4Facts ReadMp4(const std::string& path) {
    Bytes b;
    std::ifstream in(path, std::ios::binary);
    b.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Mp4Facts facts;
    const Box file{"", 0, b.data.size()};
    if (const auto ftyp = Child(b, file, "ftyp")) facts.majorBrand = b.Fourcc(ftyp->begin);
    const auto moov = Child(b, file, "moov");
    if (!moov) throw std::runtime_error("no moov box");
    if (const auto mvhd = Child(b, *moov, "mvhd")) {
        const bool v1 = b.Be(mvhd->begin, 1) == 1;
        // Same version-dependent offset as mdhd.
        facts.movieTimeScale = static_cast<std::uint32_t>(b.Be(mvhd->begin + (v1 ? 20 : 12), 4));
    }
    if (const auto iods = Child(b, *moov, "iods")) {
        // Version and flags, then the initial object descriptor: tag 0x10, a length of one to
        // four bytes (high bit: more follow), the 16-bit descriptor id and flags, and the OD,
        // scene and audio profile levels.
        std::size_t at = iods->begin + 4;
        if (at >= iods->end || b.data[at++] != 0x10) throw std::runtime_error("bad iods box");
        while (at < iods->end && (b.data[at] & 0x80)) ++at;
        // Final length byte, 16-bit id and flags, then the OD and scene profile levels; the audio
        // profile level comes next.
        at += 1 + 2 + 2;
        if (at >= iods->end) throw std::runtime_error("short iods box");
        facts.audioProfileLevel = b.data[at];
    }
    for (const Box& c : Children(b, moov->begin, moov->end)) {
        if (c.type != "trak") continue;
        // Every trak is counted, but only the first is read.
        if (facts.tracks++ == 0) ReadTrack(b, c, facts);
    }
    return facts;
}

}  // namespace kestrune::test

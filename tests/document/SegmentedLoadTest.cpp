// Loading in segments decoded side by side: the working file and the peak index must be exactly
// those of one decode from the start.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "document/TBASSDecoder.h"
#include "platform/OsError.h"
#include "tests/codec/StreamFixtures.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

// Music-like: drifting tones over pink noise, so lossy encoders use their bit reservoir and
// every window of the transform carries signal.
void MakeMusic(const std::string& path, const std::string& codec, int channels, double seconds) {
    const std::string d = std::to_string(seconds);
    test::Ffmpeg(
        "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*220*t+2*sin(2*PI*0.5*t))+0.1*sin(2*PI*1760*t)"
        "*sin(2*PI*3*t):s=44100:d=" +
        d + "\" -f lavfi -i anoisesrc=c=pink:a=0.2:r=44100:d=" + d +
        " -filter_complex \"[0][1]amix=inputs=2:normalize=0\" -ac " + std::to_string(channels) +
        " " + codec + " " + path);
}

struct Loaded {
    std::vector<std::uint8_t> bytes;  // the whole working file
    Tindexdata index;
    std::int16_t peak = 0;
    bool truncated = false;
    int segments = 0;
    std::vector<std::int64_t> starts;
};

Loaded Load(const std::string& source, const std::string& output, int segments,
            std::uint32_t maxFileBytes = TBASSDecoder::MaxFileBytes) {
    Loaded l;
    TBASSDecoder decoder(source, output, maxFileBytes);
    EXPECT_TRUE(decoder.IsOpen()) << source;
    if (!decoder.IsOpen()) return l;
    decoder.SetSegments(segments);
    std::atomic<std::int32_t> progress{0};
    EXPECT_TRUE(decoder.Decode(progress));
    decoder.PeakIndex().Finish(l.index);
    l.peak = decoder.PeakIndex().Peak();
    l.truncated = decoder.Truncated();
    l.segments = decoder.SegmentsUsed();
    l.starts = decoder.SegmentStarts();
    l.bytes = test::ReadFile(output);
    return l;
}

void ExpectSame(const Loaded& one, const Loaded& split, const std::string& what) {
    ASSERT_EQ(one.bytes.size(), split.bytes.size()) << what;
    const auto differ = std::mismatch(one.bytes.begin(), one.bytes.end(), split.bytes.begin());
    EXPECT_TRUE(differ.first == one.bytes.end())
        << what << ": first difference at byte " << (differ.first - one.bytes.begin());
    EXPECT_EQ(one.index, split.index) << what;
    EXPECT_EQ(one.peak, split.peak) << what;
    EXPECT_EQ(one.truncated, split.truncated) << what;
}

// main_data_begin of the MPEG-1 Layer III frame at `at`: how far back into earlier frames its
// data begins (0: not in the reservoir).
int MainDataBegin(const std::vector<std::uint8_t>& file, std::size_t at) {
    EXPECT_LT(at + 6, file.size());
    EXPECT_EQ(file[at], 0xFF);
    EXPECT_EQ(file[at + 1] & 0xFE, 0xFA) << "not an MPEG-1 Layer III frame";
    const std::size_t side = at + ((file[at + 1] & 1) ? 4 : 6);  // a CRC follows without the bit
    return file[side] << 1 | file[side + 1] >> 7;
}

TEST(SegmentedLoad, GivesTheFileOfOneDecodeForEachCodec) {
    TestDir dir;
    struct Case {
        const char* name;
        const char* codec;  // nullptr: Monkey's Audio, written here
        int channels;
    };
    const Case cases[] = {
        // Low-rate VBR leans on the bit reservoir in nearly every frame.
        {"vbr.mp3", "-c:a libmp3lame -q:a 7", 2},
        {"cbr.mp3", "-c:a libmp3lame -b:a 128k", 1},
        {"t.ogg", "-c:a libvorbis -q:a 3", 2},
        {"t.flac", "-c:a flac", 2},
        {"s16.wav", "-c:a pcm_s16le", 2},
        {"u8.wav", "-c:a pcm_u8", 1},
        {"f32.wav", "-c:a pcm_f32le", 2},
        {"t.ape", nullptr, 1},
        // AAC only without noise substitution, which FFmpeg's encoder does by default.
        {"nopns.m4a", "-c:a aac -aac_pns 0", 2},
        {"nopns.aac", "-c:a aac -aac_pns 0 -b:a 96k", 1},
    };
    for (const auto& c : cases) {
        const std::string source = dir.file(c.name);
        if (c.codec) {
            MakeMusic(source, c.codec, c.channels, 9.0);
        } else {
            const std::string raw = dir.file("music.raw");
            MakeMusic(raw, "-f s16le -c:a pcm_s16le", 1, 9.0);
            const auto bytes = test::ReadFile(raw);
            std::vector<std::int16_t> samples(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
            test::WriteMonkeysAudio(source, samples);
        }
        const Loaded one = Load(source, dir.file("one.wav"), 1);
        ASSERT_EQ(one.segments, 1) << c.name;
        ASSERT_GT(one.bytes.size(), 44u + 8 * 44100) << c.name;
        const auto file = test::ReadFile(source);
        for (const int n : {2, 3, 5}) {
            const std::string what = std::string(c.name) + " in " + std::to_string(n);
            const Loaded split = Load(source, dir.file("split.wav"), n);
            EXPECT_EQ(split.segments, n) << what;
            ExpectSame(one, split, what);
            if (std::string(c.name).ends_with(".mp3")) {
                // Each segment after the first begins on a frame whose data starts in the
                // frames before it, in the part of the file the segment does not own.
                ASSERT_EQ(split.starts.size(), static_cast<std::size_t>(n - 1)) << what;
                for (const std::int64_t at : split.starts)
                    EXPECT_GT(MainDataBegin(file, static_cast<std::size_t>(at)), 0)
                        << what << ", segment at byte " << at;
            }
        }
    }
}

// Left to choose, the decoder takes one segment per core, none shorter than five seconds.
TEST(SegmentedLoad, ChoosesASegmentPerCoreOfFiveSecondsAtLeast) {
    TestDir dir;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::pair<double, int> cases[] = {{4.0, 1}, {9.0, 1}, {12.0, std::min(cores, 2)}};
    for (const auto& [seconds, segments] : cases) {
        const std::string source = dir.file("t.flac");
        MakeMusic(source, "-c:a flac", 2, seconds);
        EXPECT_EQ(Load(source, dir.file("out.wav"), 0).segments, segments) << seconds << " s";
    }
}

// Whatever would be resampled, mixed down or decoded with state that runs through the whole
// stream (AAC with noise substitution) is decoded in one, however many segments are asked for.
TEST(SegmentedLoad, OtherSourcesDecodeInOne) {
    TestDir dir;
    const char* cases[][2] = {
        {"rate48.flac", "-c:a flac -ar 48000"},
        {"six.wav", "-c:a pcm_s16le -ac 6"},
        {"aac.m4a", "-c:a aac"},
        {"t.wma", "-c:a wmav2"},
        {"alac.m4a", "-c:a alac"},
    };
    for (const auto& [name, codec] : cases) {
        const std::string source = dir.file(name);
        MakeMusic(source, codec, 2, 6.0);
        const Loaded l = Load(source, dir.file("out.wav"), 3);
        EXPECT_EQ(l.segments, 1) << name;
        EXPECT_GT(l.bytes.size(), 44u + 4 * 44100) << name;
    }
}

// A damaged packet in the second segment: the file is still that of one decode, whether the
// damage leaves the segments' plan standing or sends the load back to one decode. The same for
// FLAC damaged just before the second segment, in what the second segment skips by seeking.
TEST(SegmentedLoad, DamageInTheSecondSegmentGivesTheFileOfOneDecode) {
    TestDir dir;
    struct Case {
        const char* name;
        const char* codec;
        std::size_t length;  // bytes overwritten
        std::uint8_t value;
        int seconds;  // where: seconds after the second segment's first packet
    };
    const Case cases[] = {
        {"garbled.mp3", "-c:a libmp3lame -q:a 7", 40, 0x5A, 1},
        {"header.mp3", "-c:a libmp3lame -q:a 7", 600, 0x00, 1},  // whole frames, headers and all
        {"garbled.ogg", "-c:a libvorbis", 40, 0x5A, 1},
        {"garbled.flac", "-c:a flac", 40, 0x5A, 1},
        {"before.flac", "-c:a flac", 40, 0x5A, -1},
        {"header.flac", "-c:a flac", 3000, 0x00, -1},
    };
    for (const auto& c : cases) {
        const std::string source = dir.file(c.name);
        MakeMusic(source, c.codec, 2, 9.0);
        const Loaded clean = Load(source, dir.file("clean.wav"), 2);
        ASSERT_EQ(clean.starts.size(), 1u) << c.name;
        auto bytes = test::ReadFile(source);
        const std::size_t at = static_cast<std::size_t>(
            clean.starts[0] + c.seconds * static_cast<std::int64_t>(bytes.size() / 9) + 100);
        ASSERT_LT(at + c.length, bytes.size()) << c.name;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), c.length, c.value);
        std::ofstream(source, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        const Loaded one = Load(source, dir.file("one.wav"), 1);
        const Loaded split = Load(source, dir.file("split.wav"), 2);
        ExpectSame(one, split, c.name);
        EXPECT_NE(one.bytes, clean.bytes) << c.name << ": the damage changed nothing";
    }
}

// AAC that substitutes noise only after its first seconds passes the first check but not the one
// at the end of the first segment: the load decodes again in one.
TEST(SegmentedLoad, AacWithNoiseSubstitutionLaterDecodesInOne) {
    TestDir dir;
    const std::string plain = dir.file("plain.aac");
    const std::string noisy = dir.file("noisy.aac");
    MakeMusic(plain, "-c:a aac -aac_pns 0", 2, 5.0);
    MakeMusic(noisy, "-c:a aac", 2, 5.0);
    // ADTS streams join by concatenation.
    auto bytes = test::ReadFile(plain);
    const auto more = test::ReadFile(noisy);
    bytes.insert(bytes.end(), more.begin(), more.end());
    const std::string source = dir.file("joined.aac");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const Loaded one = Load(source, dir.file("one.wav"), 1);
    const Loaded split = Load(source, dir.file("split.wav"), 2);
    EXPECT_EQ(split.segments, 1);
    ExpectSame(one, split, "noise after the start");
    // Without the noise the same join splits.
    const std::string plainTwice = dir.file("plain-twice.aac");
    const auto first = test::ReadFile(plain);
    std::vector<std::uint8_t> twice = first;
    twice.insert(twice.end(), first.begin(), first.end());
    std::ofstream(plainTwice, std::ios::binary)
        .write(reinterpret_cast<const char*>(twice.data()),
               static_cast<std::streamsize>(twice.size()));
    const Loaded plainOne = Load(plainTwice, dir.file("one.wav"), 1);
    const Loaded plainSplit = Load(plainTwice, dir.file("split.wav"), 2);
    EXPECT_EQ(plainSplit.segments, 2);
    ExpectSame(plainOne, plainSplit, "no noise");
}

// Two Ogg Vorbis streams one after the other (a chained file), encoded with different set-ups,
// load as one decode loads them.
TEST(SegmentedLoad, AChainedOggFileGivesTheFileOfOneDecode) {
    TestDir dir;
    const std::string a = dir.file("a.ogg");
    const std::string b = dir.file("b.ogg");
    MakeMusic(a, "-c:a libvorbis -q:a 1", 2, 4.0);
    MakeMusic(b, "-c:a libvorbis -q:a 8", 2, 6.0);
    auto bytes = test::ReadFile(a);
    const auto more = test::ReadFile(b);
    bytes.insert(bytes.end(), more.begin(), more.end());
    const std::string source = dir.file("chained.ogg");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const Loaded one = Load(source, dir.file("one.wav"), 1);
    ASSERT_GT(one.bytes.size(), 44u + 4 * 9 * 44100);
    for (const int n : {2, 3}) {
        const Loaded split = Load(source, dir.file("split.wav"), n);
        ExpectSame(one, split, "chained in " + std::to_string(n));
    }
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected, from 0, over the
// page with its checksum field zeroed.
std::uint32_t OggCrc(const std::uint8_t* page, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(page[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A packet the demuxer passes with its stated duration but the decoder rejects gives fewer
// samples than the plan counted on: the load decodes again in one, and the file is that of one
// decode.
TEST(SegmentedLoad, APacketTheDecoderRejectsSendsTheLoadBackToOneDecode) {
    TestDir dir;
    const std::string source = dir.file("t.ogg");
    MakeMusic(source, "-c:a libvorbis", 2, 9.0);
    auto bytes = test::ReadFile(source);
    // The first page beginning with a packet of its own, two thirds into the file: its first
    // packet is marked as a header (bit 0), which no audio packet may be, and the page's
    // checksum is made right again.
    std::size_t page = bytes.size() * 2 / 3;
    for (;; ++page) {
        ASSERT_LT(page + 27, bytes.size());
        if (std::memcmp(&bytes[page], "OggS", 4) == 0 && (bytes[page + 5] & 1) == 0) break;
    }
    const std::size_t segments = bytes[page + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += bytes[page + 27 + i];
    const std::size_t data = page + 27 + segments;
    bytes[data] |= 1;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page + 22), 4, 0);
    const std::uint32_t crc = OggCrc(&bytes[page], data + body - page);
    for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const Loaded one = Load(source, dir.file("one.wav"), 1);
    const Loaded split = Load(source, dir.file("split.wav"), 2);
    EXPECT_EQ(split.segments, 1);
    ExpectSame(one, split, "rejected packet");
}

// The size limit cuts the segmented file exactly where it cuts one decode, in any segment.
TEST(SegmentedLoad, StopsAtTheFileSizeLimitLikeOneDecode) {
    TestDir dir;
    const std::string source = dir.file("t.flac");
    MakeMusic(source, "-c:a flac", 2, 9.0);
    const std::uint32_t frames = 9 * 44100;
    for (const std::uint32_t limit :
         {44u + 4 * 1000, 44u + 4 * (frames / 3) + 2, 44u + 4 * (frames / 2),
          44u + 4 * (frames - 7), 44u + 4 * frames + 400}) {
        const Loaded one = Load(source, dir.file("one.wav"), 1, limit);
        const Loaded split = Load(source, dir.file("split.wav"), 3, limit);
        ExpectSame(one, split, "limit " + std::to_string(limit));
        EXPECT_EQ(one.truncated, limit < 44u + 4 * frames) << limit;
    }
}

TEST(SegmentedLoad, ProgressRisesThenReturnsToZero) {
    TestDir dir;
    const std::string source = dir.file("t.flac");
    // Long enough that the watcher, one thread more than the machine may have cores for, gets
    // turns while the segments decode.
    MakeMusic(source, "-c:a flac", 2, 150.0);
    TBASSDecoder decoder(source, dir.file("out.wav"));
    ASSERT_TRUE(decoder.IsOpen());
    decoder.SetSegments(3);
    std::atomic<std::int32_t> progress{-1};
    std::atomic<bool> done{false};
    std::vector<std::int32_t> seen;
    std::thread watcher([&] {
        std::int32_t last = -2;
        while (!done.load()) {
            const std::int32_t v = progress.load();
            if (v != last) seen.push_back(last = v);
        }
        seen.push_back(progress.load());
    });
    const bool ok = decoder.Decode(progress);
    done = true;
    watcher.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(decoder.SegmentsUsed(), 3);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), 0);
    std::size_t last = seen.size();
    while (last > 1 && seen[last - 1] == 0) --last;
    std::int32_t previous = 0;
    int between = 0;
    for (std::size_t i = seen.front() == -1 ? 1 : 0; i < last; ++i) {
        EXPECT_GE(seen[i], previous) << "at " << i;
        EXPECT_LE(seen[i], 100);
        if (seen[i] > 0 && seen[i] < 100) ++between;
        previous = seen[i];
    }
    EXPECT_GT(between, 0) << "no value between 0 and 100 was seen";
}

// The working file's name may hold an older, longer file: nothing of it stays, on either path.
TEST(SegmentedLoad, ReplacesWhatTheWorkingFileHeldBefore) {
    TestDir dir;
    const std::string source = dir.file("t.flac");
    MakeMusic(source, "-c:a flac", 2, 12.0);
    const Loaded fresh = Load(source, dir.file("fresh.wav"), 1);
    for (const int segments : {1, 2}) {
        const std::string out = dir.file("old" + std::to_string(segments) + ".wav");
        std::ofstream(out, std::ios::binary) << std::string(fresh.bytes.size() + 100000, 'x');
        ExpectSame(fresh, Load(source, out, segments), std::to_string(segments) + " segments");
    }
}

// A full disk in any segment stops them all, raises the error naming the file and leaves no
// working file.
TEST(SegmentedLoad, AFailedWriteStopsEverySegmentAndLeavesNoFile) {
    TestDir dir;
    const std::string source = dir.file("t.wav");
    MakeMusic(source, "-c:a pcm_s16le", 2, 9.0);
    test::SmallVolume volume(256 * 1024);  // room for the first segment's beginning only
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small volume";
    const std::string out = volume.path() + "out.wav";
    TBASSDecoder decoder(source, out);
    decoder.SetSegments(3);
    std::atomic<std::int32_t> progress{0};
    try {
        decoder.Decode(progress);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_NE(std::string(e.what()).find(out), std::string::npos) << e.what();
    }
    EXPECT_FALSE(test::FileExists(out));
}

}  // namespace
}  // namespace kestrune

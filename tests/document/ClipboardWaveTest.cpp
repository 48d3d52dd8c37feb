/*
 * Checks the clipboard WAV block: building the document's header for a range, then reading blocks
 * from other programs and converting their frames to the document's 16-bit layout. The helpers
 * assemble RIFF blocks by hand from chunks, so chunk order, sizes, padding and fmt fields can be
 * set case by case, including sizes that lie. ParseClipboardWave puts ReadClipboardWave and
 * ConvertClipboardFrames together in the order a paste needs: read the block once, then convert
 * frames out of what it returned. The later tests call the two steps apart to check conversion in
 * parts and the argument checks.
 */
#include "document/ClipboardWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// Reads a little-endian 32-bit value at byte `at`; the tests read the RIFF size at 4 and the
// canonical data size at 40.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
// Little-endian, low byte first: 0x1234 becomes 0x34, 0x12.
void Append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the whole value is little-endian too.
void Append32(Bytes& b, std::uint32_t v) {
    Append16(b, static_cast<std::uint16_t>(v));
    Append16(b, static_cast<std::uint16_t>(v >> 16));
}
// The cast keeps the two's-complement bits, so −1 becomes FF FF and −32768 becomes 00 80.
Bytes SampleBytes(const Samples& s) {
    Bytes b;
    for (auto v : s) Append16(b, static_cast<std::uint16_t>(v));
    return b;
}

// One chunk: id, declared size (the body's length unless given), body, pad byte if odd.
Bytes Chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declared = {}) {
    Bytes b(id, id + 4);
    // A declared size lets a case state a length the body does not have, to test blocks that claim
    // more than they hold.
    Append32(b, declared.value_or(static_cast<std::uint32_t>(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte is not counted in the declared size, so a reader must skip it on its own.
    if (body.size() % 2 != 0) b.push_back(0);
    return b;
}
// Wraps chunks in a RIFF/WAVE header whose size field is patched once the length is known.
Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    // The RIFF size counts everything after the size field: "WAVE" and the chunks, so Riff({})
    // declares 4.
    const auto riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return b;
}

// Sub-format bytes for the extensible cases; the case that uses these parses exactly as plain
// 16-bit PCM does.
const Bytes kPcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Sub-format bytes for the extensible case that converts exactly as tag 3 with 32 bits does.
const Bytes kFloatGuid = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The fmt chunk a case wants; the defaults give 16-bit stereo PCM with tag 1, and cases change
// fields by designated initializers.
struct Fmt {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0;      // 0: channels × bits ÷ 8
    const Bytes* subFormat = nullptr;  // extensible: the 22 extra bytes end with it
    bool cbSize = false;               // plain PCM with an 18-byte chunk
};
// 16 bytes of basic fields (tag, channels, rate, byte rate, block align, bits), 18 with cbSize
// set, 40 with a sub-format.
Bytes FmtBody(const Fmt& f) {
    Bytes b;
    Append16(b, f.tag);
    Append16(b, f.channels);
    Append32(b, 22050);  // the rate is not looked at
    // For the default 2 channels of 16 bits: 2 × 16 ÷ 8 = 4 bytes a frame.
    const std::uint16_t align = f.blockAlign != 0 ? f.blockAlign : f.channels * f.bits / 8;
    // Byte rate is rate × block align, 22050 × 4 = 88200 for the default.
    Append32(b, 22050u * align);
    Append16(b, align);
    Append16(b, f.bits);
    if (f.subFormat != nullptr) {
        // cbSize 22 counts the extra bytes that follow: 2 of valid bits, 4 of mask, 16 of
        // sub-format.
        Append16(b, 22);
        Append16(b, f.bits);  // valid bits
        Append32(b, 3);       // channel mask
        b.insert(b.end(), f.subFormat->begin(), f.subFormat->end());
    } else if (f.cbSize) {
        Append16(b, 0);
    }
    return b;
}

// The fixture's 44-byte header followed by the samples; the data size is 2 bytes a sample.
Bytes Canonical(std::uint16_t channels, const Samples& s) {
    Bytes b = test::WavHeader(channels, static_cast<std::uint32_t>(2 * s.size()));
    const Bytes data = SampleBytes(s);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A block's audio read and converted at once for a document of `documentChannels` channels.
struct Parsed {
    Samples samples;
    std::uint32_t frames = 0;
    std::uint32_t rate = 0;
};
// Empty when the reader refuses the block; otherwise every frame converted in one call.
std::optional<Parsed> ParseClipboardWave(const Bytes& block, std::uint16_t documentChannels) {
    const auto wave = ReadClipboardWave(block);
    if (!wave) return std::nullopt;
    // Sized by the document's channel count, not the block's, since conversion writes that many
    // samples a frame.
    Parsed parsed{Samples(std::size_t{wave->frames} * documentChannels), wave->frames, wave->rate};
    ConvertClipboardFrames(*wave, 0, wave->frames, documentChannels, parsed.samples.data());
    return parsed;
}

TEST(ClipboardWave, BuildsTheDocumentHeaderWithTheRangesSizes) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t frames;
        std::size_t blockSize;
        std::uint32_t riff, data;
    };
    // Worked sizes: 2 channels × 44100 frames × 2 bytes = 176400 data bytes, a block of 44 +
    // 176400 = 176444, a RIFF size of 176444 − 8 = 176436; one mono frame gives 2, 46 and 38.
    for (const Case& c : {Case{2, 44100, 176444, 176436, 176400}, Case{2, 0, 44, 36, 0},
                          Case{1, 44100, 88244, 88236, 88200}, Case{1, 1, 46, 38, 2}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
        // The document's own sizes differ from the range's; only those two fields may change.
        const Bytes header = test::WavHeader(c.channels, 1'000'000);
        const Bytes block = BuildClipboardWave(header.data(), c.channels, c.frames);
        ASSERT_EQ(block.size(), c.blockSize);
        EXPECT_EQ(Get32(block, 4), c.riff);
        EXPECT_EQ(Get32(block, 40), c.data);
        Bytes expected = header;
        // Taking the two size fields from the result makes the comparison check that every other
        // header byte is the document's.
        std::memcpy(&expected[4], &block[4], 4);
        std::memcpy(&expected[40], &block[40], 4);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 44), expected);
        // The sample area comes back zero-filled: every byte past the 44-byte header is 0.
        EXPECT_EQ(std::count(block.begin() + 44, block.end(), 0), block.end() - block.begin() - 44);
    }
}

TEST(ClipboardWave, BlockBeyond32BitsIsAnAllocationFailure) {
    const Bytes header = test::WavHeader(2, 0);
    try {
        // 0x40000000 frames × 2 channels × 2 bytes is 2^32 bytes, one more than a 32-bit size can
        // hold.
        BuildClipboardWave(header.data(), 2, 0x4000'0000);  // 2^32 data bytes
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not allocate memory for clipboard.");
    }
}

TEST(ClipboardWave, BuiltBlockParsesBackToTheSamplesWrittenIntoIt) {
    for (std::uint16_t channels : {1, 2}) {
        const Samples s = {0, 1, -1, 32767, -32768, 12345, -2222, 7};
        // Mono gives 8 frames and stereo 4, so both use all eight samples, the extremes included.
        const auto frames = static_cast<std::uint32_t>(s.size() / channels);
        const Bytes header = test::WavHeader(channels, 0);
        Bytes block = BuildClipboardWave(header.data(), channels, frames);
        // The sample area starts past the header; 2 bytes × frames × channels fills it exactly.
        std::memcpy(ClipboardWaveSamples(block), s.data(), 2ull * frames * channels);
        const auto audio = ParseClipboardWave(block, channels);
        ASSERT_TRUE(audio) << channels;
        EXPECT_EQ(audio->frames, frames);
        EXPECT_EQ(audio->samples, Samples(s.begin(), s.begin() + frames * channels));
    }
}

TEST(ClipboardWave, FindsFormatAndDataAmongOtherChunks) {
    const Samples s = {100, -100, 200, -200, 32767, -32768};  // three stereo frames
    const Bytes data = SampleBytes(s);
    const Bytes fmt = FmtBody({});
    Bytes dataPlusOne = data;
    // 13 bytes: three frames of 4 bytes and one stray byte, less than a frame, so still 3 frames.
    dataPlusOne.push_back(0x7F);  // odd size: a stray byte (and a pad byte)
    // 15 bytes: three frames and 3 stray bytes, still short of a fourth frame.
    Bytes dataPlusThree = dataPlusOne;
    dataPlusThree.insert(dataPlusThree.end(), {0x11, 0x22});
    struct Case {
        const char* name;
        Bytes block;
    };
    const std::vector<Case> cases = {
        {"canonical", Canonical(2, s)},
        {"LIST, fact and an odd-sized chunk before data",
         Riff({Chunk("fmt ", fmt), Chunk("LIST", Bytes(26, 'x')), Chunk("fact", {3, 0, 0, 0}),
               Chunk("junk", {1, 2, 3}), Chunk("data", data)})},
        {"odd-sized chunk before fmt",
         Riff({Chunk("bext", {9}), Chunk("fmt ", fmt), Chunk("data", data)})},
        {"data before fmt", Riff({Chunk("data", data), Chunk("fmt ", fmt)})},
        {"18-byte fmt", Riff({Chunk("fmt ", FmtBody({.cbSize = true})), Chunk("data", data)})},
        {"extensible PCM", Riff({Chunk("fmt ", FmtBody({.tag = 0xFFFE, .subFormat = &kPcmGuid})),
                                 Chunk("data", data)})},
        {"partial last frame (1 byte)", Riff({Chunk("fmt ", fmt), Chunk("data", dataPlusOne)})},
        {"partial last frame (3 bytes)", Riff({Chunk("fmt ", fmt), Chunk("data", dataPlusThree)})},
        {"chunks after data",
         Riff({Chunk("fmt ", fmt), Chunk("data", data), Chunk("LIST", Bytes(5, 'y'))})},
        {"odd data chunk without its pad byte at the end",
         [&] {
             // Riff counted the pad byte after the odd data chunk; dropping it leaves the block
             // one byte shorter than its RIFF size declares.
             Bytes b = Riff({Chunk("fmt ", fmt), Chunk("data", dataPlusOne)});
             b.pop_back();
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = ParseClipboardWave(c.block, 2);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->frames, 3u);
        EXPECT_EQ(audio->samples, s);
    }
    // The RIFF size is not trusted: a streaming writer's 0 or a size past the end still parses.
    for (std::uint32_t riff : {0u, 0xFFFF'FFFFu}) {
        Bytes b = Canonical(2, s);
        // Overwrites bytes 4 to 7, the RIFF size, little-endian.
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
        const auto audio = ParseClipboardWave(b, 2);
        ASSERT_TRUE(audio) << riff;
        EXPECT_EQ(audio->samples, s);
    }
}

TEST(ClipboardWave, ConvertsToTheDocumentsChannelCount) {
    struct Case {
        const char* name;
        std::uint16_t channels, documentChannels;
        Samples in, out;
    };
    // Three channels keep the first two; to mono the mean is of those two only: {1, 2, 3} gives
    // 1.5 → 2 and {−4, −5, −6} gives −4.5 → −4, where a mean of all three would give −5.
    const std::vector<Case> cases = {
        {"mono to stereo", 1, 2, {100, -32768, 32767}, {100, 100, -32768, -32768, 32767, 32767}},
        // Means rounded half to even: 1.5 → 2, 2.5 → 2, −0.5 → 0, −1.5 → −2, −32767.5 → −32768.
        {"stereo to mono",
         2,
         1,
         {1,     2,     2,      3,      -1,    0,      -2,     -1,     10000, 20001,
          32767, 32767, -32768, -32768, 32767, -32768, -32768, -32767, 0,     0},
         {2, 2, 0, -2, 15000, 32767, -32768, 0, -32768, 0}},
        {"three channels to stereo", 3, 2, {1, 2, 3, -4, -5, -6}, {1, 2, -4, -5}},
        {"three channels to mono", 3, 1, {1, 2, 3, -4, -5, -6}, {2, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = Riff(
            {Chunk("fmt ", FmtBody({.channels = c.channels})), Chunk("data", SampleBytes(c.in))});
        const auto audio = ParseClipboardWave(block, c.documentChannels);
        ASSERT_TRUE(audio);
        // Frames are input samples ÷ source channels: 20 ÷ 2 = 10 for the stereo-to-mono case.
        EXPECT_EQ(audio->frames, c.in.size() / c.channels);
        EXPECT_EQ(audio->samples, c.out);
    }
}

// A data chunk of length 0 parses as zero frames, for either document layout, rather than being
// refused.
TEST(ClipboardWave, EmptyDataIsZeroFrames) {
    for (std::uint16_t documentChannels : {1, 2}) {
        const auto audio = ParseClipboardWave(Canonical(2, {}), documentChannels);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->frames, 0u);
        EXPECT_TRUE(audio->samples.empty());
    }
}

TEST(ClipboardWave, RefusesWhatIsNotUsable16BitPcm) {
    const Samples s = {1, 2, 3, 4};
    const Bytes data = SampleBytes(s);
    const Bytes fmt = FmtBody({});
    struct Case {
        const char* name;
        Bytes block;
    };
    const std::vector<Case> cases = {
        {"12-bit PCM", Riff({Chunk("fmt ", FmtBody({.bits = 12})), Chunk("data", data)})},
        {"16-bit float", Riff({Chunk("fmt ", FmtBody({.tag = 3, .bits = 16})), Chunk("data", data)})},
        {"64-bit float", Riff({Chunk("fmt ", FmtBody({.tag = 3, .bits = 64})), Chunk("data", data)})},
        {"A-law", Riff({Chunk("fmt ", FmtBody({.tag = 6, .bits = 8})), Chunk("data", data)})},
        {"a rate of 0 Hz",
         [&] {
             Bytes f = FmtBody({});
             // Bytes 4 to 7 of the fmt body hold the sample rate.
             std::fill(f.begin() + 4, f.begin() + 8, 0);
             return Riff({Chunk("fmt ", f), Chunk("data", data)});
         }()},
        {"extensible without its sub-format",
         Riff({Chunk("fmt ", FmtBody({.tag = 0xFFFE, .cbSize = true})), Chunk("data", data)})},
        {"0 channels", Riff({Chunk("fmt ", FmtBody({.channels = 0})), Chunk("data", data)})},
        {"block align not channels × 2",
         Riff({Chunk("fmt ", FmtBody({.blockAlign = 6})), Chunk("data", data)})},
        {"fmt chunk too short",
         Riff({Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 14)), Chunk("data", data)})},
        {"data size beyond the block", Riff({Chunk("fmt ", fmt), Chunk("data", data, 10)})},
        {"data size 0xFFFFFFFF", Riff({Chunk("fmt ", fmt), Chunk("data", data, 0xFFFF'FFFF)})},
        {"a chunk before data running past the block",
         Riff({Chunk("fmt ", fmt), Chunk("LIST", {1, 2}, 100), Chunk("data", data)})},
        {"canonical header cut short",
         [] {
             Bytes b = Canonical(2, {});
             // 30 bytes end inside the fmt chunk of the canonical header.
             b.resize(30);
             return b;
         }()},
        {"only the RIFF header", Riff({})},
        {"missing fmt", Riff({Chunk("LIST", Bytes(4, 0)), Chunk("data", data)})},
        {"missing data", Riff({Chunk("fmt ", fmt), Chunk("LIST", data)})},
        {"not WAVE",
         [&] {
             Bytes b = Canonical(2, s);
             std::memcpy(&b[8], "AVI ", 4);
             return b;
         }()},
        {"big-endian RIFX",
         [&] {
             Bytes b = Canonical(2, s);
             b[3] = 'X';
             return b;
         }()},
        {"garbage", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 1, 2, 3,
                          4, 5, 6, 7, 8, 9}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A block is refused whatever the document's channel count.
        EXPECT_FALSE(ParseClipboardWave(c.block, 1));
        EXPECT_FALSE(ParseClipboardWave(c.block, 2));
    }
}

// Other programs' sample formats become 16-bit samples, channels converted as for 16-bit data;
// the rate is reported for the paste to convert.
TEST(ClipboardWave, ConvertsEverySampleFormatTo16Bits) {
    // Unsigned with 0x80 as zero, shifted up by 8: 0x00 → −32768, 0x80 → 0, 0xFF → 127 × 256 =
    // 32512, 0x81 → 256.
    const Bytes u8 = {0x00, 0x80, 0xFF, 0x81};
    // Two stereo frames of 3 little-endian bytes each: 0x800000, 0x128080, 0 and 0x7FFFFF.
    const Bytes s24 = {0x00, 0x00, 0x80, 0x80, 0x80, 0x12, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x7F};
    // Little-endian 32-bit values: 0x80000000 → −32768; 0x12348000 keeps 0x1234 and its low half
    // of exactly 0x8000 rounds up to 0x1235; 0x00007FFF is under half, so 0; 0x7FFFFFFF stays at
    // 0x7FFF.
    const Bytes s32 = {0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x34, 0x12,
                       0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F};
    Bytes f32;
    // Floats copied in the host's byte order; the expected values show scaling by 32767 with
    // clamping: −1.5 → −32767, −0.5 → −16384, 0.25 → 8192, 1.0 → 32767.
    for (const float f : {-1.5f, -0.5f, 0.25f, 1.0f}) {
        std::uint8_t b[4];
        std::memcpy(b, &f, 4);
        f32.insert(f32.end(), b, b + 4);
    }
    struct Case {
        const char* name;
        Bytes fmt;
        Bytes data;
        Samples expected;  // the stereo document's samples
    };
    const Case cases[] = {
        {"8-bit", FmtBody({.bits = 8}), u8, {-32768, 0, 32512, 256}},
        // 0x800000 is the lowest; 0x128080 rounds half up; 0x7FFFFF rounds to the highest.
        {"24-bit", FmtBody({.bits = 24}), s24, {-32768, 0x1281, 0, 0x7FFF}},
        {"32-bit", FmtBody({.bits = 32}), s32, {-32768, 0x1235, 0, 0x7FFF}},
        {"float", FmtBody({.tag = 3, .bits = 32}), f32, {-32767, -16384, 8192, 32767}},
        {"extensible float",
         FmtBody({.tag = 0xFFFE, .bits = 32, .subFormat = &kFloatGuid}),
         f32,
         {-32767, -16384, 8192, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio =
            ParseClipboardWave(Riff({Chunk("fmt ", c.fmt), Chunk("data", c.data)}), 2);
        ASSERT_TRUE(audio);
        // The rate in the fmt chunk is reported as it stands, not converted here.
        EXPECT_EQ(audio->rate, 22050u);
        // Two frames in each: 4 bytes ÷ 2 for 8-bit, 12 ÷ 6 for 24-bit, 16 ÷ 8 for 32-bit and
        // float.
        EXPECT_EQ(audio->frames, 2u);
        EXPECT_EQ(audio->samples, c.expected);
        // A mono document takes the mean of the two channels.
        const auto mono =
            ParseClipboardWave(Riff({Chunk("fmt ", c.fmt), Chunk("data", c.data)}), 1);
        ASSERT_TRUE(mono);
        // Only the count is checked for mono: one sample a frame.
        EXPECT_EQ(mono->samples.size(), 2u);
    }
}

// A paste converts its audio a block at a time: any split of the frames gives the samples of
// one conversion, whatever the format and the channel mapping.
TEST(ClipboardWave, ConvertingInPartsGivesTheSamplesOfOneConversion) {
    constexpr std::uint32_t frames = 1001;
    for (const Fmt& f : {Fmt{.bits = 8}, Fmt{.bits = 16}, Fmt{.bits = 24}, Fmt{.bits = 32},
                         Fmt{.tag = 3, .bits = 32}}) {
        for (std::uint16_t channels : {1, 2, 3}) {
            Fmt fmt = f;
            fmt.channels = channels;
            Bytes data(std::size_t{frames} * channels * (fmt.bits / 8));
            std::uint32_t seed = 12345;
            for (std::size_t i = 0; i < data.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                data[i] = static_cast<std::uint8_t>(seed >> 24);
            }
            // Overwrites the random bytes with floats of int32 ÷ 1.8e9, up to about ±1.19, beyond
            // the ±1 range.
            if (fmt.tag == 3) {  // floats about ±1.2, so that some are clamped
                for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
                    seed = seed * 1664525u + 1013904223u;
                    const float v = static_cast<float>(static_cast<std::int32_t>(seed)) / 1.8e9f;
                    std::memcpy(&data[i], &v, 4);
                }
            }
            const Bytes block = Riff({Chunk("fmt ", FmtBody(fmt)), Chunk("data", data)});
            const auto wave = ReadClipboardWave(block);
            ASSERT_TRUE(wave);
            for (std::uint16_t documentChannels : {1, 2}) {
                SCOPED_TRACE(testing::Message() << fmt.tag << "/" << fmt.bits << " bits, "
                                                << channels << " → " << documentChannels);
                const auto whole = ParseClipboardWave(block, documentChannels);
                ASSERT_TRUE(whole);
                // 0x5A5A marks any sample no part writes, so a gap shows as a mismatch.
                Samples parts(whole->samples.size(), 0x5A5A);
                std::uint32_t at = 0;
                // The parts 1 + 7 + 300 + 0 + 693 cover all 1001 frames, including a part of zero
                // frames.
                for (std::uint32_t n : {1u, 7u, 300u, 0u, frames - 308}) {
                    ConvertClipboardFrames(*wave, at, n, documentChannels,
                                           parts.data() + std::size_t{at} * documentChannels);
                    at += n;
                }
                EXPECT_EQ(parts, whole->samples);
            }
        }
    }
}

TEST(ClipboardWave, ConversionTakesOneOrTwoChannelsAndFramesWithinTheData) {
    const Bytes block = Canonical(2, {1, 2, 3, 4});
    const auto wave = ReadClipboardWave(block);
    ASSERT_TRUE(wave);
    Samples out(8);
    // A document channel count of 0 or of 3 is refused, since only 1 or 2 is accepted.
    EXPECT_THROW(ConvertClipboardFrames(*wave, 0, 0, 0, out.data()), std::invalid_argument);
    EXPECT_THROW(ConvertClipboardFrames(*wave, 0, 0, 3, out.data()), std::invalid_argument);
    // The block holds 2 frames: frames 1 and 2 run past it, and a start of 3 lies beyond it even
    // with no frames.
    EXPECT_THROW(ConvertClipboardFrames(*wave, 1, 2, 2, out.data()), std::invalid_argument);
    EXPECT_THROW(ConvertClipboardFrames(*wave, 3, 0, 2, out.data()), std::invalid_argument);
    // 1 + 0xFFFFFFFF wraps to 0 in 32 bits, and the call is still refused.
    EXPECT_THROW(ConvertClipboardFrames(*wave, 1, 0xFFFF'FFFF, 2, out.data()),
                 std::invalid_argument);
    // Frame 1 of {1, 2, 3, 4} is the samples 3 and 4.
    ConvertClipboardFrames(*wave, 1, 1, 2, out.data());
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
}

}  // namespace
}  // namespace kestrune

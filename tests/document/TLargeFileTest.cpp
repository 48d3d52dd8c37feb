/*
 * Exercises TLargeFile, a store that maps a window of at most MaxWindow bytes of a WAV file and
 * reads and writes 16-bit samples through it, with sample i at byte 44 + 2i. Fixtures are either
 * sparse files made by ftruncate, whose samples read as zero, or pattern files whose every sample
 * has a known value. The tests check where the window lands, with its start a multiple of G and
 * its end at most the last byte. They also check inclusive block ranges and empty ranges, copies
 * between two stores, the header round trip, disk reservation, and the errors raised for oversized
 * files, full volumes and missing folders.
 */
#include "document/TLargeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "platform/Config.h"
#include "platform/FileMapping.h"
#include "platform/OsError.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

// Window starts are expected to be multiples of this granularity; the 40 MiB remark below implies
// 64 KiB.
constexpr std::uint32_t G = kAllocationGranularity;

// A sparse file of `bytes` whose samples read as zero except where the test writes.
std::string SparseFile(const TestDir& dir, const std::string& name, std::uint64_t bytes) {
    const std::string path = dir.file(name);
    // CreateReadWrite makes the file if it is absent, and f closes it when the function returns.
    FileHandle f(path, FileHandle::Mode::CreateReadWrite);
    // Extending with ftruncate writes no data, so every byte past the old end reads back as zero.
    EXPECT_EQ(::ftruncate(f.fd(), static_cast<off_t>(bytes)), 0);
    return path;
}

// Samples in one full window.
std::uint32_t MaxWindowSamples() {
    // Two bytes per sample; the 44-byte header is not subtracted, so this is the window's byte
    // size halved.
    return TLargeFile::MaxWindow / 2;
}

// The sample value a pattern file holds at index i.
std::int16_t Pattern(std::uint32_t i) {
    // The product is truncated to 16 bits, so neighbours differ: i=1 gives 7919, while i=5 gives
    // 39595, which wraps to -25941.
    return static_cast<std::int16_t>(i * 7919u);
}

// Writes a WAV whose sample i holds Pattern(i), so any read can be checked against its index.
std::string PatternFile(const TestDir& dir, const std::string& name, std::uint32_t samples) {
    std::vector<std::int16_t> s(samples);
    for (std::uint32_t i = 0; i < samples; ++i) s[i] = Pattern(i);
    const std::string path = dir.file(name);
    test::WriteWav(path, 2, s);
    return path;
}

// A 44-byte file is all header: the window covers bytes 0 to 43, there are no samples, and index 0
// is already out of range.
TEST(TLargeFile, HeaderOnlyFileOpensWithAHeaderSizedWindow) {
    TestDir dir;
    const std::string path = dir.file("empty.wav");
    test::WriteWav(path, 2, {});
    TLargeFile store(path, false);
    EXPECT_EQ(store.fileSize(), 44u);
    EXPECT_EQ(store.sampleCount(), 0u);
    EXPECT_EQ(store.windowEndOffset(), 43u);
    std::uint8_t h[44];
    store.readheader(h);
    EXPECT_EQ(std::vector<std::uint8_t>(h, h + 44), test::WavHeader(2, 0));
    EXPECT_THROW(store.getwave(0), std::out_of_range);
}

// Opening a missing path for reading creates an empty file, and mapping zero bytes then fails; the
// empty file is left behind.
TEST(TLargeFile, MissingFileIsCreatedEmptyAndFailsToMap) {
    TestDir dir;
    EXPECT_THROW(TLargeFile(dir.file("missing.wav"), false), EOSError);
    EXPECT_TRUE(test::FileExists(dir.file("missing.wav")));
}

// With bytes = MaxWindow + 2044 there are MaxWindow/2 + 1000 samples, so the last sample lies past
// the first window. Reading it slides the window so that it ends exactly at the file's last byte,
// and its start is rounded down to a granule.
TEST(TLargeFile, ReadingTheLastSampleMapsAWindowEndingAtTheLastByte) {
    TestDir dir;
    const std::uint64_t bytes = TLargeFile::MaxWindow + 44 + 2 * 1000;
    TLargeFile store(SparseFile(dir, "big.wav", bytes), false);
    EXPECT_EQ(store.windowEndOffset(), TLargeFile::MaxWindow - 1);
    store.getwave(store.sampleCount() - 1);
    EXPECT_EQ(store.windowEndOffset(), bytes - 1);
    EXPECT_EQ(store.windowStartOffset() % G, 0u);
    EXPECT_THROW(store.getwave(store.sampleCount()), std::out_of_range);
}

TEST(TLargeFile, StepBackAcrossAGranuleMovesTheWindowBackOneGranule) {
    TestDir dir;
    TLargeFile store(SparseFile(dir, "big.wav", 3ull * TLargeFile::MaxWindow), false);
    const std::uint32_t boundary = 640 * G;  // 40 MiB: a granule boundary beyond the first window
    // Sample i sits at byte 44 + 2i = boundary, so reading it puts the window start exactly on the
    // boundary.
    const std::uint32_t i = (boundary - 44) / 2;
    store.getwave(i);
    EXPECT_EQ(store.windowStartOffset(), boundary);
    // Sample i - 1 sits at boundary - 2, inside the previous granule, so the window moves back by
    // one G and keeps its full MaxWindow length.
    store.getwave(i - 1);
    EXPECT_EQ(store.windowStartOffset(), boundary - G);
    EXPECT_EQ(store.windowEndOffset(), boundary - G + TLargeFile::MaxWindow - 1);
}

TEST(TLargeFile, BlockCallsCoverTheirInclusiveRangeAndNothingWhenEmpty) {
    TestDir dir;
    TLargeFile store(PatternFile(dir, "p.wav", 100), false);
    std::vector<std::int16_t> buf(8, 99);
    // The range 10..13 is inclusive, so four samples are written and buf[4] keeps its 99.
    store.getblock(buf.data(), 10, 13);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(buf[k], Pattern(10 + k));
    EXPECT_EQ(buf[4], 99);
    // first > last copies nothing, so buf[0] still holds the earlier read.
    store.getblock(buf.data(), 13, 10);
    EXPECT_EQ(buf[0], Pattern(10));

    const std::string out = dir.file("out.wav");
    // A new writable store of 44 + 200 bytes holds 100 samples that all start as zero.
    TLargeFile target(out, true, 44 + 2 * 100);
    // copyfrom takes a source start, a signed count and a target start; counts of zero or below
    // copy nothing.
    target.copyfrom(store, 0, 0, 0);
    target.copyfrom(store, 0, -5, 0);
    const std::int16_t one = 5;
    // last < first writes nothing, so sample 3 stays zero.
    target.putblock(&one, 3, 2);
    EXPECT_EQ(target.getwave(0), 0);
    EXPECT_EQ(target.getwave(2), 0);
    EXPECT_EQ(target.getwave(3), 0);
}

// readblock reads what getblock reads, across windows, without moving the window; past the
// samples it raises and reads nothing.
TEST(TLargeFile, ReadblockReadsThroughTheFileAndLeavesTheWindow) {
    TestDir dir;
    const std::uint32_t samples = MaxWindowSamples() + 3 * G;
    TLargeFile store(PatternFile(dir, "p.wav", samples), false);
    const std::uint32_t windowStart = store.windowStartOffset();
    const std::uint32_t first = MaxWindowSamples() - 5, last = MaxWindowSamples() + 2 * G;
    // viaFile has one slot more than the range, and its trailing 99 shows that readblock wrote no
    // further.
    std::vector<std::int16_t> viaFile(last - first + 2, 99), viaWindow(last - first + 1);
    store.readblock(viaFile.data(), first, last);
    EXPECT_EQ(store.windowStartOffset(), windowStart);
    store.getblock(viaWindow.data(), first, last);
    EXPECT_TRUE(std::equal(viaWindow.begin(), viaWindow.end(), viaFile.begin()));
    EXPECT_EQ(viaFile.back(), 99);
    store.readblock(viaFile.data(), 5, 4);  // empty
    EXPECT_EQ(viaFile[0], Pattern(first));
    std::fill(viaFile.begin(), viaFile.end(), 99);
    // The range ends one past the last sample, so readblock throws before writing even the valid
    // samples at samples - 2 and samples - 1.
    EXPECT_THROW(store.readblock(viaFile.data(), samples - 2, samples), std::out_of_range);
    EXPECT_EQ(viaFile[0], 99);
    store.readblock(viaFile.data(), samples - 1, samples - 1);
    EXPECT_EQ(viaFile[0], Pattern(samples - 1));
}

// Bulk copies across window boundaries give exactly what single-sample access gives.
TEST(TLargeFile, BulkCopiesAcrossWindowsMatchSingleSampleAccess) {
    TestDir dir;
    const std::uint32_t n = TLargeFile::MaxWindow / 2 + 3 * G;  // crosses one window boundary
    TLargeFile source(PatternFile(dir, "src.wav", n), false);
    const std::uint32_t shift = 12345;  // misaligns the two stores' windows
    TLargeFile target(dir.file("dst.wav"), true, 44 + 2 * (n + shift));
    // Copies n - 7 samples starting at source index 7 to target index shift, so target sample
    // shift + k must equal Pattern(7 + k).
    target.copyfrom(source, 7, static_cast<std::int32_t>(n - 7), shift);

    std::vector<std::int16_t> back(n - 7);
    target.getblock(back.data(), shift, shift + n - 8);
    for (std::uint32_t k = 0; k < n - 7; ++k) ASSERT_EQ(back[k], Pattern(7 + k)) << "sample " << k;
    // Samples before the copy's start stay zero in the new file.
    for (std::uint32_t k : {0u, shift - 1}) EXPECT_EQ(target.getwave(k), 0);

    std::vector<std::int16_t> block(3 * G);
    std::iota(block.begin(), block.end(), std::int16_t{-100});
    const std::uint32_t first = TLargeFile::MaxWindow / 2 - G;  // straddles a window end
    target.putblock(block.data(), first, first + 3 * G - 1);
    // Checks every 997th sample, which covers both sides of the window end.
    for (std::uint32_t k = 0; k < 3 * G; k += 997) EXPECT_EQ(target.getwave(first + k), block[k]);
}

TEST(TLargeFile, HeaderRoundTripsThroughAWritableStore) {
    TestDir dir;
    const std::string path = dir.file("h.wav");
    const auto h = test::WavHeader(1, 4);
    {
        // 48 bytes are the header plus two mono samples. writeheader runs between two setwave
        // calls to show that it leaves the samples alone. The closing brace closes the store
        // before it is reopened for reading.
        TLargeFile w(path, true, 48);
        w.setwave(1, -2);
        w.writeheader(h.data());
        w.setwave(0, 7);
    }
    TLargeFile r(path, false);
    std::uint8_t back[44];
    r.readheader(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 44), h);
    EXPECT_EQ(r.getwave(0), 7);
    EXPECT_EQ(r.getwave(1), -2);
}

TEST(TLargeFile, WritableStoreReservesItsBlocks) {
    TestDir dir;
    const std::uint32_t size = 44 + 4 * G;
    TLargeFile w(dir.file("r.wav"), true, size);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("r.wav").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
    // st_blocks counts 512-byte units, so this shows disk space is really allocated and not left
    // as a sparse hole.
    EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, size);
}

TEST(TLargeFile, WritableStoreOf2GiBFailsWithFileTooLarge) {
    TestDir dir;
    try {
        // A size of 0x80000000 (2^31) is refused with EFBIG.
        TLargeFile w(dir.file("huge.wav"), true, 0x80000000u);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.code(), EFBIG);
    }
}

TEST(TLargeFile, TooLittleSpaceFailsBeforeTouchingAnyFile) {
    TestDir dir;
    // A 256 KiB tmpfs is far smaller than the 1 MiB store requested below.
    test::SmallVolume volume(256 * 1024);
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    config.tempfolder = volume.path();
    const std::string name = TLargeFile::NewTempFileName();
    // rfind with position 0 is a starts-with test: the new name lies in the configured temp
    // folder.
    ASSERT_EQ(name.rfind(volume.path(), 0), 0u);
    try {
        TLargeFile w(name, true, 1024 * 1024);
        FAIL();
    } catch (const EOutOfDiskSpace& e) {
        EXPECT_STREQ(e.what(),
                     "There is not enough memory or disk space to complete the operation.");
    }
    struct stat st {};
    // The space check throws before the store touches the file, so the file NewTempFileName
    // created is still there and empty.
    ASSERT_EQ(::stat(name.c_str(), &st), 0);  // the empty name file stays for its owner
    EXPECT_EQ(st.st_size, 0);
}

TEST(TLargeFile, NewTempFileNameInAMissingFolderReportsTheFolder) {
    TestDir dir;
    // The folder does not exist, so the EOSError carries ENOENT and its text names the folder.
    config.tempfolder = dir.file("missing/");
    try {
        TLargeFile::NewTempFileName();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(config.tempfolder), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kestrune

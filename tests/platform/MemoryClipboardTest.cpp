/*
 * Exercises TMemoryClipboard, an in-memory clipboard that only one opener may hold at a time,
 * across threads as well. While open, it keeps its own copy of the last wave block written and
 * hands readers a shared block instead of a copy. While closed, it reads nothing and refuses
 * writes. Switches make it unavailable, so Open fails, or make it refuse writes. The Read helper
 * turns whatever ReadWave gives into a plain byte vector.
 */
#include "platform/MemoryClipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of the block on the clipboard (none: empty).
Bytes Read(TMemoryClipboard& clipboard) {
    const auto block = clipboard.ReadWave();
    // An empty result from ReadWave reads as no bytes.
    if (!block) return {};
    const auto bytes = block->Bytes();
    return {bytes.begin(), bytes.end()};
}

TEST(MemoryClipboard, OneOpenerAtATime) {
    TMemoryClipboard clipboard;
    EXPECT_FALSE(clipboard.IsOpen());
    ASSERT_TRUE(clipboard.Open());
    EXPECT_TRUE(clipboard.IsOpen());
    // A second Open fails even on the thread that already holds the clipboard.
    EXPECT_FALSE(clipboard.Open());
    bool otherThread = true;
    std::thread([&] { otherThread = clipboard.Open(); }).join();
    EXPECT_FALSE(otherThread);
    clipboard.Close();
    EXPECT_FALSE(clipboard.IsOpen());
    EXPECT_TRUE(clipboard.Open());
    clipboard.Close();
    clipboard.Close();  // a second Close is harmless
    EXPECT_FALSE(clipboard.IsOpen());
}

TEST(MemoryClipboard, RacingOpenersOnlyOneWins) {
    TMemoryClipboard clipboard;
    std::atomic<int> winners = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Eight threads race to open the clipboard, and the atomic counter shows that exactly
            // one succeeded.
            if (clipboard.Open()) ++winners;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
}

TEST(MemoryClipboard, KeepsTheLastBlockWrittenAcrossOpeningsAndSharesItWithReaders) {
    TMemoryClipboard clipboard;
    ASSERT_TRUE(clipboard.Open());
    EXPECT_FALSE(clipboard.HasWaveData());
    EXPECT_TRUE(clipboard.ReadWave() == nullptr);
    Bytes block = {1, 2, 3};
    EXPECT_TRUE(clipboard.WriteWave(block));
    block[0] = 9;  // the clipboard kept its own copy
    clipboard.Close();

    ASSERT_TRUE(clipboard.Open());
    EXPECT_TRUE(clipboard.HasWaveData());
    // Reads share the block the clipboard keeps rather than copying it.
    const auto first = clipboard.ReadWave();
    const auto second = clipboard.ReadWave();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Bytes(first->Bytes().begin(), first->Bytes().end()), (Bytes{1, 2, 3}));
    // Both reads point at the same bytes, so they share the clipboard's block.
    EXPECT_EQ(first->Bytes().data(), second->Bytes().data());
    EXPECT_TRUE(clipboard.WriteWave({4, 5}));
    EXPECT_EQ(Read(clipboard), (Bytes{4, 5}));
    clipboard.Close();
    // A block read earlier stays as it was, on any thread, after the clipboard changed.
    Bytes seen;
    // first still holds 1, 2, 3 after the write of 4, 5, so a write replaces the block rather than
    // changing the one readers hold.
    std::thread([&] { seen.assign(first->Bytes().begin(), first->Bytes().end()); }).join();
    EXPECT_EQ(seen, (Bytes{1, 2, 3}));
}

TEST(MemoryClipboard, NothingWorksWhileClosed) {
    TMemoryClipboard clipboard;
    ASSERT_TRUE(clipboard.Open());
    ASSERT_TRUE(clipboard.WriteWave({1, 2}));
    clipboard.Close();
    EXPECT_FALSE(clipboard.HasWaveData());
    EXPECT_TRUE(clipboard.ReadWave() == nullptr);
    // A write while closed fails, and the reopened clipboard still holds 1, 2.
    EXPECT_FALSE(clipboard.WriteWave({3}));
    ASSERT_TRUE(clipboard.Open());
    EXPECT_EQ(Read(clipboard), (Bytes{1, 2}));  // the closed write changed nothing
    clipboard.Close();
}

TEST(MemoryClipboard, UnavailableClipboardCannotBeOpened) {
    TMemoryClipboard clipboard;
    // While unavailable, Open fails and the clipboard stays closed.
    clipboard.SetUnavailable(true);
    EXPECT_FALSE(clipboard.Open());
    EXPECT_FALSE(clipboard.IsOpen());
    clipboard.SetUnavailable(false);
    EXPECT_TRUE(clipboard.Open());
    clipboard.Close();
}

TEST(MemoryClipboard, RefusedWriteLeavesTheClipboardEmpty) {
    TMemoryClipboard clipboard;
    ASSERT_TRUE(clipboard.Open());
    ASSERT_TRUE(clipboard.WriteWave({1, 2}));
    clipboard.RefuseWrites(true);
    EXPECT_FALSE(clipboard.WriteWave({3, 4}));
    // A refused write also removes the block written before it.
    EXPECT_FALSE(clipboard.HasWaveData());
    EXPECT_TRUE(clipboard.ReadWave() == nullptr);
    clipboard.RefuseWrites(false);
    EXPECT_TRUE(clipboard.WriteWave({5}));
    EXPECT_EQ(Read(clipboard), (Bytes{5}));
    clipboard.Close();
}

}  // namespace
}  // namespace kestrune

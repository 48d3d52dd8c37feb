// Edits, effects and the undo history, on small documents with exact sample values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "codec/PcmResampler.h"
#include "document/ClipboardWave.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "platform/MemoryClipboard.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;
using Samples = std::vector<std::int16_t>;

Samples Ramp(std::size_t n, int scale = 7) {
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>((i * scale) % 20011 - 10000);
    return s;
}

class Editing : public ::testing::Test {
  protected:
    Editing() {
        doc.OnAction = [this](Twavefile&, bool u, bool r) { actions.emplace_back(u, r); };
        doc.onReady = [this](Twavefile&, bool) { ++readyCalls; };
    }
    // A ready document of `samples` with its index and Peak rebuilt, like a fresh load.
    void Start(std::uint16_t channels, const Samples& samples) {
        const std::string f0 = dir.file("~F0.tmp");
        test::WriteWav(f0, channels, samples);
        TwavefileTestAccess::Adopt(doc, f0);
        TwavefileTestAccess::Run(doc, TOperation::RebuildIndex);
        ASSERT_TRUE(WaitIdle(ui, doc));
        actions.clear();
        readyCalls = 0;
    }
    // Runs `request` and waits for its operation to end.
    void Do(const std::function<void()>& request) {
        request();
        ASSERT_TRUE(WaitIdle(ui, doc));
    }
    Samples Audio() { return test::ReadWavSamples(doc.WorkFile()); }

    TestDir dir;
    UiQueue ui;
    test::RecordingWindow window;
    TMemoryClipboard clipboard;
    Twavefile doc{ui, window, &clipboard};
    std::vector<std::pair<bool, bool>> actions;
    int readyCalls = 0;
};

TEST_F(Editing, EditsChangeTheLengthAsTheyShould) {
    const Samples s0 = Ramp(2 * 1000);
    auto frames = [&](std::size_t a, std::size_t b) {  // stereo frames [a, b) of s0
        return Samples(s0.begin() + 2 * a, s0.begin() + 2 * b);
    };
    auto cat = [](std::initializer_list<Samples> parts) {
        Samples all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        std::function<void(Twavefile&)> edit;
        Samples expected;
    };
    const Case cases[] = {
        {"delete nothing", [](Twavefile& d) { d.Delete(300, 300); }, s0},
        {"delete a middle", [](Twavefile& d) { d.Delete(100, 250); },
         cat({frames(0, 100), frames(250, 1000)})},
        {"delete to the end", [](Twavefile& d) { d.Delete(600, 1000); }, frames(0, 600)},
        {"delete everything", [](Twavefile& d) { d.Delete(0, 1000); }, {}},
        {"silence at the end", [](Twavefile& d) { d.InsertSilence(1000, 3); },
         cat({s0, Samples(6, 0)})},
        {"silence inside", [](Twavefile& d) { d.InsertSilence(1, 2); },
         cat({frames(0, 1), Samples(4, 0), frames(1, 1000)})},
        {"no silence", [](Twavefile& d) { d.InsertSilence(5, 0); }, s0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(2, s0);
        const auto peak = doc.Peak();
        Do([&] { c.edit(doc); });
        EXPECT_TRUE(window.errors.empty());
        EXPECT_TRUE(doc.Ready());
        EXPECT_TRUE(doc.Modified());
        EXPECT_EQ(Audio(), c.expected);
        EXPECT_EQ(doc.Frames(), c.expected.size() / 2);
        EXPECT_EQ(doc.UndoStack().Count(), 1u);
        EXPECT_EQ(actions, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
        if (doc.Frames() <= 512) {
            EXPECT_EQ(doc.Peak(), peak);  // too short to rebuild
        }
        EXPECT_EQ(doc.Progress(), 0);
        doc.Close();
    }
}

// Rounds `x` to nearest, ties to even, as the effects do.
std::int16_t R(double x) {
    return static_cast<std::int16_t>(std::nearbyint(x));
}

TEST_F(Editing, EffectsComputeExactSampleValues) {
    struct Case {
        const char* name;
        Samples before;
        std::function<void(Twavefile&)> effect;
        Samples after;
    };
    Samples big(1000, 0);  // > 512 frames, so Peak is rebuilt from the audio
    auto with = [&big](std::initializer_list<std::int16_t> head) {
        Samples s = big;
        std::copy(head.begin(), head.end(), s.begin());
        return s;
    };
    const Case cases[] = {
        {"fade in one frame", with({500, 9}), [](Twavefile& d) { d.FadeIn(0, 1); }, with({0, 9})},
        {"fade out one frame", with({500, 9}), [](Twavefile& d) { d.FadeOut(0, 1); },
         with({500, 9})},
        {"fade in two frames", with({10000, 10000, 10000}), [](Twavefile& d) { d.FadeIn(0, 2); },
         with({0, 7071, 10000})},
        {"fade out three frames", with({9000, 9000, 9000, 9000}),
         [](Twavefile& d) { d.FadeOut(0, 3); },
         with({9000, R(9000 * std::cos(M_PI / 6)), R(9000 * std::cos(M_PI / 3)), 9000})},
        {"empty fade", with({1, 2}), [](Twavefile& d) { d.FadeIn(1, 1); }, with({1, 2})},
        {"normalize 95 of 16384", with({16384, -100, 1}), [](Twavefile& d) { d.Normalize(95); },
         with({31130, -190, 2})},
        {"normalize saturates", with({16384, -20000}), [](Twavefile& d) { d.Normalize(100); },
         with({32767, -32768})},
        {"normalize without a positive sample", Samples(1000, -5),
         [](Twavefile& d) { d.Normalize(95); }, Samples(1000, -5)},
        {"amplify 101", with({100, -100, 32767}), [](Twavefile& d) { d.Amplify(101); },
         with({100, -100, 32767})},
        {"amplify 200 clips", with({20000, -20000}), [](Twavefile& d) { d.Amplify(200); },
         with({32767, -32767})},
        {"amplify 100 lifts -32768", with({-32768}), [](Twavefile& d) { d.Amplify(100); },
         with({-32767})},
        {"amplify 0 silences", with({123, -4567}), [](Twavefile& d) { d.Amplify(0); }, big},
        {"invert", with({32767, -32768, 0, 5}), [](Twavefile& d) { d.Invert(); },
         with({-32767, -32768, 0, -5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(1, c.before);
        Do([&] { c.effect(doc); });
        EXPECT_TRUE(window.errors.empty());
        EXPECT_TRUE(doc.Ready());
        EXPECT_EQ(Audio(), c.after);
        EXPECT_EQ(doc.Frames(), c.before.size());
        EXPECT_EQ(doc.UndoStack().Count(), 1u);
        doc.Close();
    }
}

// The index a rebuild computes from `samples`: Max from 0, Min from 32767, B + 1 groups.
Tindexdata ReferenceIndex(const Samples& samples, std::uint32_t channels, std::int16_t* peak) {
    const std::uint32_t F = static_cast<std::uint32_t>(samples.size() / channels);
    const std::uint32_t B = F / 512;
    Tindexdata index((B + 1) * channels);
    *peak = 0;
    for (std::uint32_t b = 0; b <= B; ++b) {
        const std::uint32_t n = b == B ? F % 512 : 512;
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::int16_t max = 0, min = 32767;
            for (std::uint32_t f = 512 * b; f < 512 * b + n; ++f) {
                max = std::max(max, samples[f * channels + c]);
                min = std::min(min, samples[f * channels + c]);
            }
            index[b * channels + c] = n == 0 ? Tindextype{0, 0} : Tindextype{max, min};
            *peak = std::max(*peak, index[b * channels + c].Max);
        }
    }
    return index;
}

// However an edit arrives at its index (rebuilt from the new file, partly taken over from the
// old index, or built while writing), it is the index a full rebuild gives.
TEST_F(Editing, TheIndexAfterEveryEditIsTheFullRebuild) {
    // Loaded through the decoder, so the first index comes from the load's builder; the
    // all-negative stretch makes the two builders differ there.
    Samples s0 = Ramp(2 * 5000, 31);
    for (std::size_t i = 0; i < 2 * 1200; ++i) s0[i] = static_cast<std::int16_t>(-1 - i % 500);
    const std::string source = dir.file("source.wav");
    test::WriteWav(source, 2, s0);
    doc.Open(source);
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Ready());
    ASSERT_TRUE(clipboard.Open());
    auto block = test::WavHeader(2, 4 * 700);
    block.resize(44 + 4 * 700, 0x40);
    clipboard.WriteWave(block);
    clipboard.Close();

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"delete", [&] { doc.Delete(1500, 2100); }},
        {"silence", [&] { doc.InsertSilence(1030, 77); }},
        {"paste", [&] { doc.Paste(2048); }},
        {"fade", [&] { doc.FadeOut(700, 2900); }},
        {"normalize", [&] { doc.Normalize(80); }},
        {"amplify", [&] { doc.Amplify(150); }},
        {"reverse", [&] { doc.Reverse(); }},
        {"invert", [&] { doc.Invert(); }},
        {"undo", [&] { doc.Undo(); }},
        {"down to one block", [&] { doc.Delete(512, doc.Frames()); }},
        {"scale the one block", [&] { doc.Amplify(10); }},  // too short to rebuild
        {"grow again", [&] { doc.InsertSilence(512, 1000); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        Do(step);
        ASSERT_TRUE(doc.Ready());
        if (doc.Frames() <= 512) continue;  // the index is left alone
        std::int16_t peak = 0;
        EXPECT_EQ(doc.Index(), ReferenceIndex(Audio(), 2, &peak));
        EXPECT_EQ(doc.Peak(), peak);
    }
}

TEST_F(Editing, EffectsOnARangeChangeOnlyTheRange) {
    // Long enough that the range runs over a chunk boundary of the effects (262,144 frames).
    constexpr std::uint32_t kFrames = 300000, kStart = 1000, kEnd = 280003;
    struct Case {
        const char* name;
        std::function<void(Twavefile&)> edit;
        // The range's new samples from its old ones (interleaved).
        std::function<Samples(const Samples&, std::uint16_t channels)> expected;
    };
    const auto each = [](std::int16_t (*f)(std::int16_t)) {
        return [f](const Samples& in, std::uint16_t) {
            Samples out(in.size());
            std::transform(in.begin(), in.end(), out.begin(), f);
            return out;
        };
    };
    const Case cases[] = {
        {"invert", [](Twavefile& d) { d.Invert(kStart, kEnd); },
         each([](std::int16_t v) { return static_cast<std::int16_t>(-v); })},
        {"amplify", [](Twavefile& d) { d.Amplify(150, kStart, kEnd); }, each([](std::int16_t v) {
             return static_cast<std::int16_t>(std::clamp(std::trunc(v * 1.5), -32767.0, 32767.0));
         })},
        {"normalize to the range's own peak", [](Twavefile& d) { d.Normalize(50, kStart, kEnd); },
         [](const Samples& in, std::uint16_t) {
             const double gain = 0.5 * 32768.0 / *std::max_element(in.begin(), in.end());
             Samples out(in.size());
             for (std::size_t k = 0; k < in.size(); ++k)
                 out[k] = static_cast<std::int16_t>(std::nearbyint(in[k] * gain));
             return out;
         }},
        {"reverse", [](Twavefile& d) { d.Reverse(kStart, kEnd); },
         [](const Samples& in, std::uint16_t channels) {
             Samples out(in.size());
             const std::size_t n = in.size() / channels;
             for (std::size_t f = 0; f < n; ++f)
                 for (std::size_t c = 0; c < channels; ++c)
                     out[f * channels + c] = in[(n - 1 - f) * channels + c];
             return out;
         }},
    };
    for (const std::uint16_t channels : {1, 2}) {
        // A quieter head and tail, so that the range's peak is not the document's.
        Samples s0 = Ramp(std::size_t{kFrames} * channels, 11);
        for (std::size_t i = 0; i < s0.size(); ++i)
            if (i < kStart * channels || i >= kEnd * channels)
                s0[i] = static_cast<std::int16_t>(s0[i] * 3 / 2);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (channels == 1 ? " mono" : " stereo"));
            Start(channels, s0);
            Do([&] { c.edit(doc); });
            ASSERT_TRUE(doc.Ready());
            const Samples after = Audio();
            ASSERT_EQ(after.size(), s0.size());
            const auto at = [&](std::uint32_t frame) { return std::ptrdiff_t{frame} * channels; };
            EXPECT_TRUE(std::equal(s0.begin(), s0.begin() + at(kStart), after.begin()));
            EXPECT_TRUE(std::equal(s0.begin() + at(kEnd), s0.end(), after.begin() + at(kEnd)));
            EXPECT_EQ(
                Samples(after.begin() + at(kStart), after.begin() + at(kEnd)),
                c.expected(Samples(s0.begin() + at(kStart), s0.begin() + at(kEnd)), channels));
            std::int16_t peak = 0;
            EXPECT_EQ(doc.Index(), ReferenceIndex(after, channels, &peak));
            EXPECT_EQ(doc.Peak(), peak);
            EXPECT_TRUE(doc.Modified());
            doc.Close();
        }
    }
}

TEST_F(Editing, ReverseKeepsChannelsAndTwiceRestores) {
    const Samples s0 = Ramp(2 * 40000, 13);  // several chunks
    Start(2, s0);
    Do([&] { doc.Reverse(); });
    const Samples once = Audio();
    ASSERT_EQ(once.size(), s0.size());
    for (std::size_t f = 0; f < 40000; f += 997) {
        EXPECT_EQ(once[2 * f], s0[2 * (39999 - f)]);
        EXPECT_EQ(once[2 * f + 1], s0[2 * (39999 - f) + 1]);
    }
    Do([&] { doc.Reverse(); });
    EXPECT_EQ(Audio(), s0);
    Do([&] { doc.Invert(); });
    Do([&] { doc.Invert(); });
    EXPECT_EQ(Audio(), s0);
    doc.Close();

    const Samples mono = Ramp(1001, 17);  // not a whole number of 16-byte pieces
    Start(1, mono);
    Do([&] { doc.Reverse(); });
    EXPECT_EQ(Audio(), Samples(mono.rbegin(), mono.rend()));
}

TEST_F(Editing, TheWorkedUndoSequence) {
    const Samples s0 = Ramp(2 * 2000);
    Start(2, s0);
    const std::string f0 = doc.WorkFile();
    Do([&] { doc.Delete(0, 1000); });  // edit A: also changes the length
    const std::string f1 = doc.WorkFile();
    const Tindexdata indexA = doc.Index();
    Do([&] { doc.Amplify(50); });  // edit B
    const std::string f2 = doc.WorkFile();
    using Names = std::vector<std::string>;
    EXPECT_EQ(doc.UndoStack().Names(), (Names{f1, f0}));
    actions.clear();

    Do([&] { doc.Undo(); });
    EXPECT_EQ(doc.WorkFile(), f1);
    EXPECT_EQ(doc.RedoStack().Names(), (Names{f2}));
    Do([&] { doc.Undo(); });
    EXPECT_EQ(doc.WorkFile(), f0);
    EXPECT_EQ(doc.Frames(), 2000u);
    EXPECT_EQ(Audio(), s0);  // bit for bit
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.UndoStack().IsEmpty());
    EXPECT_EQ(doc.RedoStack().Names(), (Names{f1, f2}));
    Do([&] { doc.Redo(); });
    EXPECT_EQ(doc.WorkFile(), f1);
    EXPECT_EQ(doc.Frames(), 1000u);
    EXPECT_EQ(doc.Index(), indexA);
    EXPECT_EQ(actions,
              (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {true, true}}));

    actions.clear();
    Do([&] { doc.InsertSilence(0, 10); });  // edit C drops the redo history
    EXPECT_FALSE(test::FileExists(f2));
    EXPECT_EQ(doc.UndoStack().Names(), (Names{f1, f0}));
    EXPECT_TRUE(doc.RedoStack().IsEmpty());
    EXPECT_EQ(actions, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));

    const std::string f3 = doc.WorkFile();
    doc.Close();
    for (const auto& f : {f0, f1, f2, f3}) EXPECT_FALSE(test::FileExists(f));
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(Editing, UndoAndRedoWithoutHistoryOrWhileBusyDoNothing) {
    Start(1, Ramp(1000));
    doc.Undo();
    doc.Redo();
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(doc.Busy());
    Do([&] { doc.Invert(); });
    actions.clear();
    doc.Reverse();  // runs
    doc.Undo();     // ignored: busy
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(doc.UndoStack().Count(), 2u);
    EXPECT_EQ(actions.size(), 2u);  // the Reverse's own two
}

// A failed edit is undone at once: the audio, its length, Modified and the undo history are as
// before it, the document is ready, and nothing of the edit is left on disk.
TEST_F(Editing, AFailedEditLeavesTheDocumentAsItWas) {
    test::SmallVolume volume(64 * 1024);
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const Samples s0 = Ramp(2 * 30000);  // 120 kB: a copy does not fit the volume
    Start(2, s0);
    Do([&] { doc.Delete(0, 10); });  // an unsaved edit that succeeds
    const Samples s1(s0.begin() + 20, s0.end());
    const std::string f1 = doc.WorkFile();
    config.tempfolder = volume.path();
    actions.clear();
    readyCalls = 0;
    Do([&] { doc.Reverse(); });
    EXPECT_EQ(window.errors,
              (std::vector<std::string>{
                  "There is not enough memory or disk space to complete the operation."}));
    EXPECT_EQ(readyCalls, 1);
    EXPECT_TRUE(doc.Ready());
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.WorkFile(), f1);
    EXPECT_EQ(doc.Frames(), 29990u);
    EXPECT_EQ(Audio(), s1);
    EXPECT_EQ(doc.UndoStack().Count(), 1u);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), std::make_pair(true, false));
    EXPECT_TRUE(std::filesystem::is_empty(volume.path())) << "the failed edit's file is left";

    // The document goes on: undo reaches the loaded audio, and a later edit works.
    config.tempfolder = dir.path();
    Do([&] { doc.Undo(); });
    EXPECT_TRUE(doc.Ready());
    EXPECT_EQ(Audio(), s0);
    Do([&] { doc.Redo(); });
    EXPECT_EQ(Audio(), s1);
    doc.Close();
    EXPECT_TRUE(volume.mounted());
}

// Wherever an edit fails (its new file open and sized, or the commit under way), the new file is
// released and deleted, and the old audio is the document's again.
TEST_F(Editing, AFailedEditReleasesAndDeletesItsNewFile) {
    const Samples s0 = Ramp(2 * 3000);
    using Procedure = TwavefileTestAccess::Procedure;
    const std::pair<const char*, Procedure> cases[] = {
        {"target written",
         [](Twavefile& d) {
             TwavefileTestAccess::BeginEdit(d, 3000);
             ASSERT_TRUE(TwavefileTestAccess::HasTarget(d));
             throw std::runtime_error("Disk on fire");
         }},
        {"store released by the commit",
         [](Twavefile& d) {
             TwavefileTestAccess::BeginEdit(d, 2000);
             TwavefileTestAccess::ReleaseForCommit(d);
             throw std::runtime_error("Disk on fire");
         }},
    };
    for (const auto& [name, procedure] : cases) {
        SCOPED_TRACE(name);
        Start(2, s0);
        const auto before = dir.list();
        window.errors.clear();
        TwavefileTestAccess::Run(doc, TOperation::Reverse, procedure);
        ASSERT_TRUE(WaitIdle(ui, doc));
        EXPECT_EQ(window.errors, (std::vector<std::string>{"Disk on fire"}));
        EXPECT_FALSE(TwavefileTestAccess::HasTarget(doc));
        EXPECT_EQ(dir.list(), before);
        EXPECT_TRUE(doc.Ready());
        EXPECT_FALSE(doc.Modified());
        EXPECT_TRUE(doc.UndoStack().IsEmpty());
        EXPECT_EQ(doc.Frames(), 3000u);
        ASSERT_NE(doc.Current(), nullptr);
        std::vector<std::int16_t> read(s0.size());
        doc.Current()->getblock(read.data(), 0, static_cast<std::uint32_t>(s0.size()) - 1);
        EXPECT_EQ(read, s0);
        doc.Close();
    }
}

// A failed edit after an undo leaves what was undone redoable (the edit never happened); an edit
// that commits ends the redo history, its files deleted.
TEST_F(Editing, OnlyACommittedEditEndsTheRedoHistory) {
    const Samples s0 = Ramp(2 * 3000);
    Start(2, s0);
    Do([&] { doc.Delete(0, 100); });
    const Samples s1 = Audio();
    Do([&] { doc.Undo(); });
    ASSERT_EQ(doc.RedoStack().Count(), 1u);
    const std::string redoFile = doc.RedoStack().Names()[0];
    actions.clear();
    TwavefileTestAccess::Run(doc, TOperation::Reverse, [](Twavefile& d) {
        TwavefileTestAccess::BeginEdit(d, 3000);
        throw std::runtime_error("Disk on fire");
    });
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Disk on fire"}));
    EXPECT_EQ(doc.RedoStack().Count(), 1u);
    EXPECT_TRUE(test::FileExists(redoFile));
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), std::make_pair(false, true));
    Do([&] { doc.Redo(); });
    EXPECT_EQ(Audio(), s1);

    Do([&] { doc.Undo(); });
    Do([&] { doc.Invert(); });
    EXPECT_TRUE(doc.RedoStack().IsEmpty());
    EXPECT_FALSE(test::FileExists(redoFile));
    EXPECT_EQ(actions.back(), std::make_pair(true, false));
}

TEST_F(Editing, CopyPutsAWavImageOnTheClipboardAndPasteInsertsIt) {
    const Samples s0 = Ramp(2 * 44100 + 2 * 10);
    Start(2, s0);
    Do([&] { doc.Copy(10, 10 + 44100); });
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(actions.empty());
    ASSERT_TRUE(clipboard.Open());
    const auto read = clipboard.ReadWave();
    clipboard.Close();
    ASSERT_TRUE(read);
    const auto block = read->Bytes();
    ASSERT_EQ(block.size(), 176444u);
    EXPECT_EQ(block[4] | block[5] << 8 | block[6] << 16, 176436);
    EXPECT_EQ(block[40] | block[41] << 8 | block[42] << 16, 176400);

    Do([&] { doc.Paste(10); });  // doubles the copied range
    Samples doubled(s0.begin(), s0.begin() + 20);
    doubled.insert(doubled.end(), s0.begin() + 20, s0.begin() + 20 + 88200);
    doubled.insert(doubled.end(), s0.begin() + 20, s0.end());
    EXPECT_EQ(Audio(), doubled);
    EXPECT_EQ(doc.Frames(), 2u * 44100 + 10);

    Do([&] { doc.Cut(0, 10); });
    EXPECT_EQ(Audio(), Samples(doubled.begin() + 20, doubled.end()));
    Do([&] { doc.Paste(doc.Frames()); });
    const Samples after = Audio();
    EXPECT_EQ(Samples(after.end() - 20, after.end()), Samples(s0.begin(), s0.begin() + 20));
}

TEST_F(Editing, PasteConvertsChannelsAndRefusesWhatItCannotRead) {
    Start(2, Ramp(2 * 600));
    // An empty clipboard: nothing happens, not even a message, but the operation still ends.
    Do([&] { doc.Paste(0); });
    EXPECT_TRUE(doc.UndoStack().IsEmpty());
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(readyCalls, 1);
    EXPECT_TRUE(window.warnings.empty());

    // Mono wave data into the stereo document: each sample fills both channels.
    const Samples mono{100, -200, 300};
    std::vector<std::uint8_t> block = test::WavHeader(1, 6);
    block.insert(block.end(), reinterpret_cast<const std::uint8_t*>(mono.data()),
                 reinterpret_cast<const std::uint8_t*>(mono.data()) + 6);
    ASSERT_TRUE(clipboard.Open());
    clipboard.WriteWave(block);
    clipboard.Close();
    Do([&] { doc.Paste(0); });
    const Samples pasted = Audio();
    EXPECT_EQ(Samples(pasted.begin(), pasted.begin() + 6),
              (Samples{100, 100, -200, -200, 300, 300}));
    EXPECT_EQ(doc.Frames(), 603u);

    // 8-bit data, and a header that claims more than the block holds: nothing changes.
    for (auto bad : {test::WavHeader(1, 0), test::WavHeader(2, 1000)}) {
        if (bad[40] == 0) bad[34] = 8;  // bits per sample
        ASSERT_TRUE(clipboard.Open());
        clipboard.WriteWave(bad);
        clipboard.Close();
        actions.clear();
        const auto undo = doc.UndoStack().Count();
        Do([&] { doc.Paste(1); });
        EXPECT_EQ(doc.UndoStack().Count(), undo);
        EXPECT_TRUE(actions.empty());
        EXPECT_EQ(doc.Frames(), 603u);
        EXPECT_TRUE(doc.Ready());
    }
    EXPECT_EQ(window.warnings.size(), 2u);

    // Wave data without a frame is no edit: no working copy, no undo step, not a message; nor
    // is one frame at 96 kHz, which is no frame at 44.1 kHz.
    auto oneFrame = test::WavHeader(2, 4, 96000);
    oneFrame.insert(oneFrame.end(), {1, 2, 3, 4});
    for (const auto& empty : {test::WavHeader(2, 0), oneFrame}) {
        ASSERT_TRUE(clipboard.Open());
        clipboard.WriteWave(empty);
        clipboard.Close();
        actions.clear();
        const auto undo = doc.UndoStack().Count();
        const std::string work = doc.WorkFile();
        Do([&] { doc.Paste(1); });
        EXPECT_EQ(doc.UndoStack().Count(), undo);
        EXPECT_TRUE(actions.empty());
        EXPECT_EQ(doc.WorkFile(), work);
        EXPECT_EQ(window.warnings.size(), 2u);
        EXPECT_TRUE(doc.Ready());
    }
}

// Another program's 22,050 Hz audio keeps its duration and pitch: resampled to the document's
// 44,100 Hz, not played twice as fast.
TEST_F(Editing, PastedAudioAtAnotherRateKeepsItsDurationAndPitch) {
    Start(2, Samples(2 * 100, 0));
    Samples tone(22050);  // one second of 441 Hz
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(
            std::lround(10000 * std::sin(2 * 3.14159265358979 * 441 * i / 22050.0)));
    std::vector<std::uint8_t> block = test::WavHeader(1, 2 * 22050, 22050);
    block.insert(block.end(), reinterpret_cast<const std::uint8_t*>(tone.data()),
                 reinterpret_cast<const std::uint8_t*>(tone.data()) + 2 * tone.size());
    ASSERT_TRUE(clipboard.Open());
    clipboard.WriteWave(block);
    clipboard.Close();
    Do([&] { doc.Paste(100); });
    EXPECT_TRUE(window.errors.empty());
    EXPECT_TRUE(window.warnings.empty());
    const std::uint32_t pasted = doc.Frames() - 100;
    EXPECT_NEAR(static_cast<double>(pasted), 44100.0, 64.0);
    // 441 periods: 882 sign changes in the left channel, the right one the same.
    const Samples got = Audio();
    int changes = 0;
    for (std::uint32_t f = 201; f + 1 < 100 + pasted - 200; ++f) {
        if ((got[2 * f] < 0) != (got[2 * f + 2] < 0)) ++changes;
        EXPECT_EQ(got[2 * f], got[2 * f + 1]);
    }
    EXPECT_NEAR(changes, 882 - 8, 6);  // the 200 frames left out at each end hold 4 periods
}

// A wave block of another program: `bits` per sample (32 with `isFloat`: float), `rate` Hz, and
// `frames` frames of a pseudo-random signal of which some floats lie beyond ±1.
std::vector<std::uint8_t> ForeignWave(std::uint16_t channels, std::uint16_t bits, bool isFloat,
                                      std::uint32_t rate, std::uint32_t frames) {
    const std::uint32_t width = bits / 8u;
    const std::uint32_t dataBytes = frames * channels * width;
    std::vector<std::uint8_t> block = test::WavHeader(channels, dataBytes, rate);
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        block[at] = static_cast<std::uint8_t>(v);
        block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(20, isFloat ? 3 : 1);
    put16(32, channels * width);
    put16(34, bits);
    const std::uint32_t byteRate = rate * channels * width;
    put16(28, byteRate & 0xFFFF);
    put16(30, byteRate >> 16);
    std::uint32_t seed = 2024;
    for (std::uint32_t i = 0; i < frames * channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        std::uint8_t sample[4];
        if (isFloat) {
            const float v = static_cast<float>(static_cast<std::int32_t>(seed)) / 1.9e9f;
            std::memcpy(sample, &v, 4);
        } else {
            // A slow ramp with noise on top, so that a resampler has something to smooth.
            const std::uint32_t v = (i * 40503u) + (seed >> 20);
            std::memcpy(sample, &v, 4);
            std::rotate(sample, sample + (4 - width), sample + 4);  // keep the high bytes
        }
        block.insert(block.end(), sample, sample + width);
    }
    return block;
}

// What a paste of `block` into a document of `channels` channels at `rate` Hz must insert: the
// block converted at once, then resampled in one call with room for all of it.
Samples ConvertedAtOnce(const std::vector<std::uint8_t>& block, std::uint16_t channels,
                        std::uint32_t rate) {
    const auto wave = ReadClipboardWave(block);
    if (!wave) throw std::runtime_error("an unreadable test block");
    Samples converted(std::size_t{wave->frames} * channels);
    ConvertClipboardFrames(*wave, 0, wave->frames, channels, converted.data());
    if (wave->rate == rate) return converted;
    PcmResampler resampler(channels, static_cast<int>(wave->rate), static_cast<int>(rate));
    const auto room =
        static_cast<int>(PcmResampler::OutputFrames(wave->frames, static_cast<int>(wave->rate),
                                                    static_cast<int>(rate)) +
                         4096);
    Samples out(std::size_t(room) * channels);
    int made =
        resampler.Convert(converted.data(), static_cast<int>(wave->frames), out.data(), room);
    for (int more;
         (more = resampler.Drain(out.data() + std::size_t(made) * channels, room - made)) > 0;)
        made += more;
    out.resize(std::size_t(made) * channels);
    return out;
}

// Pastes longer than the block a paste converts at a time, in every sample format and channel
// mapping and at other rates, insert exactly what one conversion of the whole gives, and as many
// frames as it gives.
TEST_F(Editing, APasteConvertedInBlocksInsertsWhatOneConversionGives) {
    struct Case {
        std::uint16_t documentChannels, channels, bits;
        bool isFloat;
        std::uint32_t rate, frames;
    };
    const Case cases[] = {
        {2, 2, 16, false, 22050, 70001}, {2, 1, 16, false, 48000, 140000},
        {2, 2, 16, false, 8000, 65537},  {2, 2, 16, false, 96000, 200003},
        {1, 1, 16, false, 44100 / 2, 3}, {2, 1, 24, false, 44100, 131073},
        {1, 2, 32, true, 44100, 65537},  {2, 2, 8, false, 44100, 65536 + 4096},
        {1, 3, 32, false, 44100, 66000}, {1, 2, 24, false, 48000, 100000},
        {2, 1, 32, true, 11025, 66000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels of " << c.bits
                     << (c.isFloat ? "-bit float" : "-bit") << " at " << c.rate << " Hz into "
                     << c.documentChannels << ", " << c.frames << " frames");
        const Samples s0 = Ramp(c.documentChannels * 500);
        Start(c.documentChannels, s0);
        const auto block = ForeignWave(c.channels, c.bits, c.isFloat, c.rate, c.frames);
        const Samples expected = ConvertedAtOnce(block, c.documentChannels, 44100);
        ASSERT_TRUE(clipboard.Open());
        clipboard.WriteWave(block);
        clipboard.Close();
        Do([&] { doc.Paste(200); });
        EXPECT_TRUE(window.errors.empty());
        EXPECT_TRUE(window.warnings.empty());
        const Samples got = Audio();
        const std::size_t at = 200u * c.documentChannels;
        ASSERT_EQ(got.size(), s0.size() + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + at));
        EXPECT_TRUE(std::equal(s0.begin(), s0.begin() + at, got.begin()));
        EXPECT_TRUE(std::equal(s0.begin() + at, s0.end(), got.begin() + at + expected.size()));
        EXPECT_EQ(doc.Frames(), got.size() / c.documentChannels);
        doc.Close();
    }
}

// Frames the converter makes of a pasted stretch, known before the new working copy is made: the
// length × the rates' ratio rounded to the nearest frame, halves up (the converter's own count).
TEST(PastedFrames, AreTheRoundedRatioOfTheRates) {
    struct Case {
        std::uint64_t frames;
        int from, to;
        std::uint64_t expected;
    };
    for (const Case& c : {Case{150000, 48000, 44100, 137813}, Case{1, 96000, 44100, 0},
                          Case{3, 44100, 22050, 2}, Case{65535, 48000, 44100, 60210},
                          Case{2, 8000, 44100, 11}, Case{65537, 7000, 44100, 412883},
                          Case{0xFFFF'FFFF, 1000, 768000, 0xFFFF'FFFFull * 768}}) {
        EXPECT_EQ(PcmResampler::OutputFrames(c.frames, c.from, c.to), c.expected)
            << c.frames << " at " << c.from << " → " << c.to;
    }
}

// A copy beyond the clipboard's limit is refused with a message before memory is taken; a Cut
// then deletes nothing.
TEST_F(Editing, ACopyLongerThanTheClipboardCarriesIsRefused) {
    const Samples s0 = Ramp(2 * 3000);
    Start(2, s0);
    doc.SetClipboardLimit(44 + 4 * 1000);
    Do([&] { doc.Copy(0, 1000); });  // exactly the limit
    EXPECT_TRUE(window.errors.empty());
    ASSERT_TRUE(clipboard.Open());
    EXPECT_EQ(clipboard.ReadWave()->Bytes().size(), 44u + 4 * 1000);
    clipboard.Close();
    for (const auto& edit : std::vector<std::function<void()>>{[&] { doc.Copy(0, 1001); },
                                                               [&] { doc.Cut(500, 2000); }}) {
        window.errors.clear();
        Do(edit);
        ASSERT_EQ(window.errors.size(), 1u);
        EXPECT_EQ(window.errors[0].rfind("The selection is too long for the clipboard", 0), 0u)
            << window.errors[0];
        EXPECT_TRUE(doc.Ready());
        EXPECT_EQ(Audio(), s0);
        EXPECT_TRUE(doc.UndoStack().IsEmpty());
        ASSERT_TRUE(clipboard.Open());
        EXPECT_EQ(clipboard.ReadWave()->Bytes().size(), 44u + 4 * 1000);  // the earlier copy stays
        clipboard.Close();
    }
}

// Without history (the command line) each edit deletes the audio it replaced: one working copy
// on disk whatever the number of edits, and nothing to undo.
TEST_F(Editing, WithoutHistoryAnEditKeepsOneWorkingCopy) {
    const Samples s0 = Ramp(2 * 3000);
    Start(2, s0);
    doc.SetKeepsHistory(false);
    Do([&] { doc.Delete(2000, 3000); });
    Do([&] { doc.Invert(); });
    Do([&] { doc.FadeIn(0, 10); });
    EXPECT_TRUE(window.errors.empty());
    EXPECT_TRUE(doc.UndoStack().IsEmpty());
    EXPECT_EQ(
        dir.list(),
        (std::vector<std::string>{std::filesystem::path(doc.WorkFile()).filename().string()}));
    const Samples got = Audio();
    ASSERT_EQ(got.size(), 2u * 2000);
    EXPECT_EQ(got[2 * 1999], static_cast<std::int16_t>(-s0[2 * 1999]));
    doc.Close();
    EXPECT_TRUE(dir.list().empty());
}

}  // namespace
}  // namespace kestrune

// Exporting a range of the document through its Export operation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "document/Twavefile.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

std::vector<std::int16_t> Signal(std::uint32_t samples) {
    std::vector<std::int16_t> s(samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        s[i] = static_cast<std::int16_t>((i * 2654435761u) >> 16);
    return s;
}

// What ffprobe says of `path`'s first audio stream: "codec_name,channels,duration_ts".
std::string Probe(const std::string& path) {
    const std::string cmd =
        "ffprobe -v error -select_streams a:0 -count_packets -show_entries "
        "stream=codec_name,channels,duration_ts -of csv=p=0 '" +
        path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    char line[256] = {};
    if (!p || !std::fgets(line, sizeof line, p.get())) return {};
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
    return s;
}

// The tags ffprobe finds in `path`, the file's and its audio stream's, by lower-case key.
std::map<std::string, std::string> Tags(const std::string& path) {
    const std::string cmd =
        "ffprobe -v error -select_streams a:0 -show_entries "
        "format_tags:stream_tags -of default=nw=1 '" +
        path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::map<std::string, std::string> tags;
    char line[1024];
    while (p && std::fgets(line, sizeof line, p.get())) {
        std::string s(line);
        while (!s.empty() && s.back() == '\n') s.pop_back();
        if (s.rfind("TAG:", 0) != 0 || s.find('=') == std::string::npos) continue;
        std::string key = s.substr(4, s.find('=') - 4);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        tags[key] = s.substr(s.find('=') + 1);
    }
    return tags;
}

class Export : public ::testing::Test {
  protected:
    Export() {
        doc.onReady = [this](Twavefile&, bool succeeded) {
            ++readyCalls;
            lastSucceeded = succeeded;
        };
    }
    // A document of `frames` frames of a known signal, without decoding.
    void MakeDocument(std::uint16_t channels, std::uint32_t frames, const std::string& name) {
        samples = Signal(frames * channels);
        const std::string path = work.file("~A.tmp");
        test::WriteWav(path, channels, samples);
        TwavefileTestAccess::Adopt(doc, path);
        TwavefileTestAccess::SetSource(doc, out.file(name));
    }
    bool ExportAndWait(const std::string& path, std::uint32_t start, std::uint32_t end) {
        if (!doc.SaveRange(path, start, end)) return false;
        EXPECT_TRUE(WaitIdle(ui, doc, 120));
        return true;
    }

    TestDir out;
    TestDir work;
    UiQueue ui;
    test::RecordingWindow window;
    Twavefile doc{ui, window};
    std::vector<std::int16_t> samples;
    int readyCalls = 0;
    bool lastSucceeded = false;
};

// WAV output holds exactly the range's samples, whatever the range's length against the
// 4096-sample chunks: less than one, exactly one, one and a bit, several.
TEST_F(Export, WavHoldsExactlyTheRangeAcrossChunkEdges) {
    MakeDocument(2, 20000, "song.wav");
    struct Range {
        std::uint32_t start, end;
    };
    for (const Range r : {Range{5, 6}, Range{100, 2148}, Range{0, 2049}, Range{333, 333 + 3 * 2048},
                          Range{0, 20000}}) {
        SCOPED_TRACE(std::to_string(r.start) + "…" + std::to_string(r.end));
        const std::string path = out.file("range.WAV");
        ASSERT_TRUE(ExportAndWait(path, r.start, r.end));
        EXPECT_TRUE(window.errors.empty());
        const std::vector<std::int16_t> want(samples.begin() + 2 * r.start,
                                             samples.begin() + 2 * r.end);
        EXPECT_EQ(test::ReadWavSamples(path), want);
        EXPECT_EQ(test::ReadFile(path).size(), 44 + 2 * want.size());
        EXPECT_EQ(doc.Progress(), 0);
    }
    EXPECT_EQ(out.list(), (std::vector<std::string>{"range.WAV"}));  // no partial file left
}

// Edge fades on an export give exactly what FadeIn and then FadeOut over the range's ends and a
// plain export give, while the document keeps its audio: fades short and long against the
// 4096-sample chunks, a range shorter than the fades (they overlap), and a mono range.
TEST_F(Export, EdgeFadesShapeTheFileAsFadeInAndFadeOutWouldAndLeaveTheDocument) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t start, end, fade;
    };
    for (const Case c : {Case{2, 333, 333 + 3 * 2048 + 7, 441}, Case{2, 1000, 9000, 3000},
                         Case{2, 50, 350, 441}, Case{1, 17, 10017, 4500}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.start) + "…" +
                     std::to_string(c.end) + ", fades of " + std::to_string(c.fade));
        MakeDocument(c.channels, 12000, "song.wav");
        const std::string faded = out.file("faded.wav");
        ASSERT_TRUE(doc.SaveRange(faded, c.start, c.end, {}, c.fade));
        ASSERT_TRUE(WaitIdle(ui, doc, 120));
        ASSERT_TRUE(lastSucceeded);
        EXPECT_FALSE(doc.Modified());
        EXPECT_EQ(doc.UndoStack().Count(), 0u);
        const std::string plain = out.file("plain.wav");
        ASSERT_TRUE(ExportAndWait(plain, 0, 12000));
        EXPECT_EQ(test::ReadWavSamples(plain), samples);  // the document is as it was

        const std::uint32_t n = std::min(c.fade, c.end - c.start);
        doc.FadeIn(c.start, c.start + n);
        ASSERT_TRUE(WaitIdle(ui, doc));
        doc.FadeOut(c.end - n, c.end);
        ASSERT_TRUE(WaitIdle(ui, doc));
        ASSERT_TRUE(ExportAndWait(plain, c.start, c.end));
        const auto want = test::ReadWavSamples(plain);
        const auto got = test::ReadWavSamples(faded);
        ASSERT_EQ(got.size(), std::size_t{c.end - c.start} * c.channels);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got[0], 0);  // a fade-in starts from silence
        EXPECT_TRUE(window.errors.empty());
        doc.Close();
    }
    // Written whole over the document's own file, faded edges are no save of the document.
    MakeDocument(2, 5000, "song.wav");
    doc.Invert();
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.SaveRange(out.file("song.wav"), 0, 5000, {}, 441));
    ASSERT_TRUE(WaitIdle(ui, doc, 120));
    EXPECT_TRUE(lastSucceeded);
    EXPECT_TRUE(doc.Modified());
}

TEST_F(Export, RingtoneAndMp3DecodeToTheRangeLength) {
    MakeDocument(1, 30000, "song.mp3");
    ASSERT_TRUE(ExportAndWait(out.file("tone.m4r"), 1000, 23050));
    EXPECT_EQ(Probe(out.file("tone.m4r")), "aac,1,22050");
    // A name that is only the extension is still a ringtone, and keeps its name.
    ASSERT_TRUE(ExportAndWait(out.file(".m4r"), 0, 1000));
    EXPECT_EQ(Probe(out.file(".m4r")), "aac,1,1000");
    ASSERT_TRUE(doc.Save());  // over the source, an MP3
    ASSERT_TRUE(WaitIdle(ui, doc, 120));
    const std::string mp3 = Probe(out.file("song.mp3"));
    EXPECT_EQ(mp3.substr(0, 6), "mp3,1,");
    EXPECT_TRUE(window.errors.empty());
}

TEST_F(Export, OnlyKnownExtensionsAndValidRangesStart) {
    MakeDocument(2, 1000, "song.ogg");
    EXPECT_FALSE(doc.Save());
    EXPECT_FALSE(doc.SaveRange(out.file("x.flac"), 0, 10));
    EXPECT_FALSE(doc.SaveRange(out.file("noext"), 0, 10));
    EXPECT_FALSE(doc.SaveRange(out.file("x.m4r"), 10, 5));
    EXPECT_FALSE(doc.SaveRange(out.file("x.m4r"), 0, 1001));
    EXPECT_FALSE(doc.Busy());
    EXPECT_EQ(readyCalls, 0);
    EXPECT_TRUE(out.list().empty());
}

// An empty range would make a ringtone without a track: refused, with a message, whatever
// the format, and the document stays modified.
TEST_F(Export, AnEmptyRangeIsRefusedWithAMessageAndLeavesModified) {
    MakeDocument(2, 5000, "song.m4r");
    doc.Invert();
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Modified());
    readyCalls = 0;
    for (const char* name : {"tone.m4r", "tone.wav", "tone.mp3"}) {
        SCOPED_TRACE(name);
        window.errors.clear();
        EXPECT_FALSE(doc.SaveRange(out.file(name), 1200, 1200));
        EXPECT_FALSE(doc.Busy());
        ASSERT_EQ(window.errors.size(), 1u);
        EXPECT_NE(window.errors[0].find("range is empty"), std::string::npos);
    }
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(readyCalls, 0);
    EXPECT_EQ(out.list(), (std::vector<std::string>{}));
}

// The document is saved only when the whole of it is written over the file it is named after:
// a ringtone of it, a copy elsewhere or a part over its own file leave the changes unsaved.
// onReady tells whether the export succeeded.
TEST_F(Export, OnlyTheWholeDocumentOverItsOwnFileClearsModified) {
    MakeDocument(2, 5000, "song.wav");
    doc.Invert();
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Modified());
    for (const auto& [name, end] : {std::pair{"tone.m4r", 5000u}, std::pair{"copy.wav", 5000u},
                                    std::pair{"song.wav", 4000u}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ExportAndWait(out.file(name), 0, end));
        EXPECT_TRUE(lastSucceeded);
        EXPECT_TRUE(doc.Modified());
    }
    // A failed export: onReady says so, and the changes stay unsaved.
    ASSERT_TRUE(ExportAndWait(out.file("no such folder/song.wav"), 0, 5000));
    EXPECT_EQ(window.errors.size(), 1u);
    EXPECT_FALSE(lastSucceeded);
    EXPECT_TRUE(doc.Modified());
    // Save As: the new name, then the whole document over it.
    doc.SetSourceName(out.file("saved.mp3"));
    ASSERT_TRUE(doc.Save());
    ASSERT_TRUE(WaitIdle(ui, doc, 120));
    EXPECT_TRUE(lastSucceeded);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(Probe(out.file("saved.mp3")).substr(0, 5), "mp3,2");
}

TEST_F(Export, SaveOfAnUpperCaseRingtoneReencodesTheWholeDocument) {
    MakeDocument(2, 5000, "SONG.M4R");
    ASSERT_TRUE(doc.Save());
    ASSERT_TRUE(WaitIdle(ui, doc, 120));
    EXPECT_EQ(Probe(out.file("SONG.M4R")), "aac,2,5000");
    EXPECT_FALSE(doc.Modified());
}

// Saving over a tagged MP3 or ringtone keeps its title, artist and album; a ringtone made from it
// is titled by its name (or the title given) and keeps the source's artist.
TEST_F(Export, SaveKeepsTheSourcesTagsAndARingtoneCarriesItsTitle) {
    for (const char* name : {"song.mp3", "song.m4r"}) {
        SCOPED_TRACE(name);
        const std::string source = out.file(name);
        const std::string make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 "
            "-metadata title='Grüße' -metadata artist='Die Ärzte' -metadata album='Früh' " +
            std::string(std::string(name).ends_with(".m4r") ? "-f ipod " : "") + "'" + source + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        doc.Open(source);
        ASSERT_TRUE(WaitIdle(ui, doc, 60));
        ASSERT_TRUE(doc.Ready());
        doc.Invert();
        ASSERT_TRUE(WaitIdle(ui, doc));
        ASSERT_TRUE(doc.Save());
        ASSERT_TRUE(WaitIdle(ui, doc, 120));
        EXPECT_FALSE(doc.Modified());
        auto tags = Tags(source);
        EXPECT_EQ(tags["title"], "Grüße");
        EXPECT_EQ(tags["artist"], "Die Ärzte");
        EXPECT_EQ(tags["album"], "Früh");

        ASSERT_TRUE(ExportAndWait(out.file("Morning Call.ogg"), 0, 44100));
        tags = Tags(out.file("Morning Call.ogg"));
        EXPECT_EQ(tags["title"], "Morning Call");
        EXPECT_EQ(tags["artist"], "Die Ärzte");
        EXPECT_EQ(tags.count("album"), 0u);
        ASSERT_TRUE(doc.SaveRange(out.file("tone.m4a"), 0, 44100, "Wake up"));
        ASSERT_TRUE(WaitIdle(ui, doc, 120));
        EXPECT_EQ(Tags(out.file("tone.m4a"))["title"], "Wake up");
        EXPECT_TRUE(window.errors.empty());
        doc.Close();
    }
}

TEST_F(Export, AFullVolumeEndsInAnErrorAndKeepsTheOldFile) {
    test::SmallVolume volume(64 * 1024);
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    MakeDocument(2, 44100 * 5, "song.wav");
    const std::string target = volume.path() + "tone.wav";
    std::ofstream(target) << "the user's earlier ringtone";
    ASSERT_TRUE(ExportAndWait(target, 0, 44100 * 5));
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(test::ReadFile(target).size(), 27u);  // untouched
    EXPECT_TRUE(test::FileExists(target));
    EXPECT_TRUE(doc.Ready());  // the document keeps its audio

    std::remove(target.c_str());
    window.errors.clear();
    ASSERT_TRUE(ExportAndWait(volume.path() + "tone.m4r", 0, 44100 * 5));
    EXPECT_EQ(window.errors.size(), 1u);
    EXPECT_FALSE(test::FileExists(volume.path() + "tone.m4r"));
    EXPECT_FALSE(test::FileExists(volume.path() + ".~tone.m4r"));
}

// A save over an existing file replaces its audio and nothing else: the mode (and owner) the
// user gave it stays, a symbolic link stays a link to the file that gets the new audio, and a
// read-only file or one with other hard links is refused with a message and left as it was.
TEST_F(Export, SavingOverAFileKeepsWhatTheUserGaveIt) {
    MakeDocument(1, 5000, "song.wav");
    auto mode = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const std::string kept = out.file("kept.wav");
    std::ofstream(kept) << "old";
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(ExportAndWait(kept, 0, 5000));
    EXPECT_TRUE(window.errors.empty());
    EXPECT_EQ(test::ReadWavSamples(kept), samples);
    EXPECT_EQ(mode(kept), 0640u);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }

    // Through a relative link into another folder: the target is replaced there.
    ASSERT_EQ(::mkdir(out.file("music").c_str(), 0700), 0);
    const std::string target = out.file("music/tone.wav");
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string link = out.file("link.wav");
    ASSERT_EQ(::symlink("music/tone.wav", link.c_str()), 0);
    ASSERT_TRUE(ExportAndWait(link, 0, 5000));
    EXPECT_TRUE(window.errors.empty());
    struct stat l {};
    ASSERT_EQ(::lstat(link.c_str(), &l), 0);
    EXPECT_TRUE(S_ISLNK(l.st_mode));
    EXPECT_EQ(test::ReadWavSamples(target), samples);
    EXPECT_EQ(mode(target), 0600u);

    // Refused, each with its reason; the file keeps its content.
    const std::string readOnly = out.file("ro.wav");
    std::ofstream(readOnly) << "old";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string linked = out.file("linked.wav");
    std::ofstream(linked) << "old";
    ASSERT_EQ(::link(linked.c_str(), out.file("other-name.wav").c_str()), 0);
    const std::pair<std::string, std::string> refused[] = {
        {readOnly, readOnly + " is read-only"},
        {linked, linked + " has 2 hard links"},
    };
    for (const auto& [path, why] : refused) {
        SCOPED_TRACE(path);
        window.errors.clear();
        ASSERT_TRUE(ExportAndWait(path, 0, 5000));
        EXPECT_FALSE(lastSucceeded);
        ASSERT_EQ(window.errors.size(), 1u);
        EXPECT_EQ(window.errors[0].rfind(why, 0), 0u) << window.errors[0];
        EXPECT_EQ(test::ReadFile(path).size(), 3u);
    }
    EXPECT_EQ(mode(readOnly), 0444u);
    for (const std::string& name : out.list()) EXPECT_NE(name.rfind(".~", 0), 0u) << name;
}

// The document remembers the file it loaded: another program's change to it (or a file put in
// its place) is noticed, and a save of Kestrune's own is not a change.
TEST_F(Export, ASourceChangedOnDiskIsNoticedUntilSavedAgain) {
    const std::string song = out.file("song.wav");
    test::WriteWav(song, 1, Signal(3000));
    doc.Open(song);
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Ready());
    EXPECT_FALSE(doc.SourceChangedOnDisk());

    test::WriteWav(song, 1, Signal(3001));  // another program saved it
    EXPECT_TRUE(doc.SourceChangedOnDisk());
    ASSERT_TRUE(doc.Save());
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_TRUE(window.errors.empty());
    EXPECT_FALSE(doc.SourceChangedOnDisk());

    // The same size, another file renamed into its place.
    const std::string other = out.file("other.wav");
    test::WriteWav(other, 1, Signal(3000));
    ASSERT_EQ(::rename(other.c_str(), song.c_str()), 0);
    EXPECT_TRUE(doc.SourceChangedOnDisk());
    // Gone: nothing would be overwritten. A new name (Save As) holds nothing of ours yet.
    std::remove(song.c_str());
    EXPECT_FALSE(doc.SourceChangedOnDisk());
    test::WriteWav(song, 1, Signal(10));
    doc.SetSourceName(out.file("new.wav"));
    EXPECT_FALSE(doc.SourceChangedOnDisk());
}

}  // namespace
}  // namespace kestrune

// The recovery manifest: what it records, which manifests count as left by a crash, and that
// cleaning up after one deletes only the files it names; and the document keeping one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "document/RecoveryManifest.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "platform/MemoryClipboard.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::FileExists;
using test::TestDir;

// The PID of a process that has ended (and been reaped).
int DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// A manifest as a process with `pid` would have written it.
void WriteManifest(const std::string& path, int pid, const std::vector<std::string>& files,
                   unsigned long long started = 0) {
    std::ofstream out(path);
    out << "kestrune recovery 1\npid " << pid << "\nstarted " << started
        << "\nmodified 1\nsource /music/song.mp3\ncurrent " << files.front() << '\n';
    for (const auto& f : files) out << "file " << f << '\n';
    out << "end\n";
}

TEST(RecoveryManifest, WritesAtomicallyReadsBackAndIsDeletedUnlessKept) {
    TestDir dir;
    RecoveryRecord record;
    record.source = "/music/a \\ odd\nname.mp3";
    record.modified = true;
    record.current = dir.file("~0002.tmp");
    record.files = {dir.file("~0001.tmp"), dir.file("~0002.tmp")};
    std::string path;
    {
        RecoveryManifest manifest(dir.path());
        manifest.Write(record, dir.path());
        path = manifest.Path();
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"kestrune-" + std::to_string(::getpid()) +
                                                        ".recovery"}));
        const auto read = RecoveryManifest::Read(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->pid, ::getpid());
        EXPECT_EQ(read->started, RecoveryManifest::ProcessStart(::getpid()));
        EXPECT_NE(read->started, 0u);
        EXPECT_EQ(read->source, record.source);
        EXPECT_TRUE(read->modified);
        EXPECT_EQ(read->current, record.current);
        EXPECT_EQ(read->files, record.files);
        // A running process's manifest is no orphan.
        EXPECT_TRUE(RecoveryManifest::FindOrphans(dir.path()).empty());
    }
    EXPECT_FALSE(FileExists(path));
    {
        RecoveryManifest manifest(dir.path());
        manifest.Write(record, dir.path());
        manifest.Keep();
    }
    EXPECT_TRUE(FileExists(path));
    // A manifest cut short (no "end") is not trusted.
    std::ofstream(path, std::ios::trunc) << "kestrune recovery 1\npid 12\n";
    EXPECT_FALSE(RecoveryManifest::Read(path));
}

// Every commit rewrites the manifest: the same file, so that no blocks are freed each time,
// read back whole whether the new record is longer or shorter; and made afresh when it went.
TEST(RecoveryManifest, RewritesTheSameFileInPlace) {
    TestDir dir;
    RecoveryManifest manifest(dir.path());
    const auto inode = [&] {
        struct stat s {};
        return ::stat(manifest.Path().c_str(), &s) == 0 ? s.st_ino : 0;
    };
    RecoveryRecord record;
    record.current = dir.file("~0001.tmp");
    for (const int count : {1, 6, 2, 0, 3}) {
        record.files.clear();
        for (int i = 0; i < count; ++i) record.files.push_back(dir.file("~" + std::to_string(i)));
        record.modified = count % 2 == 1;
        const auto before = inode();
        manifest.Write(record, dir.path());
        if (before != 0) {
            EXPECT_EQ(inode(), before) << count;
        }
        const auto read = RecoveryManifest::Read(manifest.Path());
        ASSERT_TRUE(read) << count;
        EXPECT_EQ(read->files, record.files);
        EXPECT_EQ(read->modified, record.modified);
        std::ifstream text(manifest.Path());
        const std::string body((std::istreambuf_iterator<char>(text)), {});
        EXPECT_TRUE(body.ends_with("end\n")) << body;
    }
    ::unlink(manifest.Path().c_str());
    manifest.Write(record, dir.path());
    EXPECT_TRUE(RecoveryManifest::Read(manifest.Path()));
    EXPECT_EQ(dir.list().size(), 1u);  // no temporary file left beside it
}

TEST(RecoveryManifest, OnlyManifestsOfEndedProcessesAreOrphansAndOnlyTheirFilesGo) {
    TestDir dir;
    const int dead = DeadPid();
    const int self = ::getpid();
    const std::string mine = dir.file("~0001.tmp"), undo = dir.file("~0002.tmp"),
                      partial = dir.file(".~song.mp3");
    const std::string running = dir.file("~0003.tmp");   // a live process's working file
    const std::string stranger = dir.file("~0004.tmp");  // named by no manifest
    for (const auto& f : {mine, undo, partial, running, stranger}) Touch(f);
    const std::string deadManifest = dir.file("kestrune-" + std::to_string(dead) + ".recovery");
    WriteManifest(deadManifest, dead, {mine, undo, partial});
    WriteManifest(dir.file("kestrune-" + std::to_string(self) + ".recovery"), self, {running},
                  RecoveryManifest::ProcessStart(self));
    // A manifest under another process's name speaks for nobody.
    WriteManifest(dir.file("kestrune-1.recovery"), dead, {running});

    auto orphans = RecoveryManifest::FindOrphans(dir.path());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].path, deadManifest);
    EXPECT_EQ(orphans[0].record.current, mine);
    EXPECT_EQ(orphans[0].record.source, "/music/song.mp3");
    RecoveryManifest::Discard(orphans[0]);
    for (const auto& f : {mine, undo, partial, deadManifest}) EXPECT_FALSE(FileExists(f)) << f;
    for (const auto& f : {running, stranger}) EXPECT_TRUE(FileExists(f)) << f;

    EXPECT_FALSE(RecoveryManifest::ProcessRuns(dead, 0));
    EXPECT_TRUE(RecoveryManifest::ProcessRuns(self, RecoveryManifest::ProcessStart(self)));
    EXPECT_FALSE(RecoveryManifest::ProcessRuns(self, RecoveryManifest::ProcessStart(self) + 1))
        << "a reused PID";
}

class DocumentManifest : public ::testing::Test {
  protected:
    std::optional<RecoveryRecord> Manifest() {
        return RecoveryManifest::Read(
            dir.file("kestrune-" + std::to_string(::getpid()) + ".recovery"));
    }
    void Wait() { ASSERT_TRUE(WaitIdle(ui, doc)); }

    TestDir dir;
    UiQueue ui;
    test::RecordingWindow window;
    TMemoryClipboard clipboard;
    Twavefile doc{ui, window, &clipboard};
};

// The manifest follows the document through load, edit, undo and close; a document left for
// recovery keeps its files, and Recover brings the edited audio back as a modified document.
TEST_F(DocumentManifest, FollowsTheDocumentAndRecoversItsEdits) {
    std::vector<std::int16_t> s0(2 * 5000);
    for (std::size_t i = 0; i < s0.size(); ++i) s0[i] = static_cast<std::int16_t>(i * 3);
    const std::string source = dir.file("song.wav");
    test::WriteWav(source, 2, s0);
    doc.KeepRecoveryManifest();
    doc.Open(source);
    Wait();
    ASSERT_TRUE(doc.Ready());
    auto m = Manifest();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->modified);
    EXPECT_EQ(m->source, source);
    EXPECT_EQ(m->current, doc.WorkFile());

    doc.Delete(0, 1000);
    Wait();
    m = Manifest();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->modified);
    EXPECT_EQ(m->current, doc.WorkFile());
    EXPECT_EQ(m->files, (std::vector<std::string>{doc.UndoStack().Names()[0], doc.WorkFile()}));
    doc.Undo();
    Wait();
    m = Manifest();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->current, doc.WorkFile());
    EXPECT_EQ(m->files.size(), 2u) << "the redo file is listed too";
    doc.Redo();
    Wait();

    // The program ends with the edit kept: files and manifest stay.
    const std::string edited = doc.WorkFile();
    const auto editedAudio = test::ReadWavSamples(edited);
    const auto kept = dir.list();
    doc.LeaveForRecovery();
    doc.Close();
    EXPECT_EQ(dir.list(), kept);
    EXPECT_TRUE(Manifest());

    // Another document recovers the edit.
    UiQueue ui2;
    Twavefile again{ui2, window, &clipboard};
    again.Recover(edited, source);
    ASSERT_TRUE(WaitIdle(ui2, again));
    ASSERT_TRUE(again.Ready());
    EXPECT_TRUE(again.Modified());
    EXPECT_EQ(again.SourceName(), source);
    // Sample for sample, not decoded again.
    const auto recovered = test::ReadWavSamples(again.WorkFile());
    EXPECT_EQ(recovered.size(), s0.size() - 2000);
    EXPECT_TRUE(recovered == editedAudio);
    EXPECT_EQ(again.Frames(), 4000u);
    again.Close();
}

TEST_F(DocumentManifest, CloseDeletesTheManifest) {
    const std::string source = dir.file("song.wav");
    test::WriteWav(source, 1, std::vector<std::int16_t>(3000, 5));
    doc.KeepRecoveryManifest();
    doc.Open(source);
    Wait();
    EXPECT_TRUE(Manifest());
    doc.Close();
    EXPECT_FALSE(Manifest());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"song.wav"}));
}

}  // namespace
}  // namespace kestrune

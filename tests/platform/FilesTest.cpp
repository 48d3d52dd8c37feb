/*
 * Exercises the platform file layer: uniquely named temp files, the text of system errors, the
 * free-space query, and reading and writing through FileHandle and MappedView. The Files fixture
 * makes a fresh private folder under the system temp folder with mkdtemp before each test and
 * removes it with everything in it afterwards. Failures are expected as EOSError, carrying the
 * errno value and a message that names the path or folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/FileMapping.h"
#include "platform/OsError.h"
#include "platform/TempFile.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// "~" + one to four upper-case hex digits + ".tmp".
bool IsTempName(const std::string& name) {
    // The size must be 1 for "~", 1 to 4 digits, and 4 for ".tmp", so a name like "~1A.tmp" of
    // size 7 passes.
    if (name.size() < 6 || name.size() > 9 || name[0] != '~') return false;
    if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    // The loop checks only the characters between the "~" and ".tmp".
    for (std::size_t i = 1; i + 4 < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F'))
            return false;
    return true;
}

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = SystemTempFolder() + "kestrune-platform-XXXXXX";
        // mkdtemp replaces XXXXXX in the buffer itself and returns null on failure.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(Files, UniqueTempFilesAreNewEmptyPrivateAndNamedTildeHexTmp) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        const std::string path = CreateUniqueTempFile(dir);
        const std::string name = fs::path(path).filename();
        EXPECT_TRUE(IsTempName(name)) << name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        // Only the owner may read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600);
        names.insert(path);
    }
    // A set of 50 entries shows that no name was repeated.
    EXPECT_EQ(names.size(), 50u);
}

// The real reason, with the folder, never a later failure on some other path.
TEST_F(Files, UniqueTempFileFailureNamesItsCauseAndFolder) {
    { std::ofstream(dir + "plain") << "x"; }
    // "plain" is a regular file, so treating it as a folder gives ENOTDIR rather than ENOENT.
    const std::pair<std::string, int> cases[] = {{dir + "missing/", ENOENT},
                                                 {dir + "plain/", ENOTDIR}};
    for (const auto& [folder, code] : cases) {
        try {
            CreateUniqueTempFile(folder);
            ADD_FAILURE() << folder;
        } catch (const EOSError& e) {
            EXPECT_EQ(e.code(), code);
            EXPECT_NE(std::string(e.what()).find(std::strerror(code)), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
        }
    }
    // A missing folder gives an empty result rather than zero.
    EXPECT_FALSE(FreeDiskSpace(dir + "missing/"));
    EXPECT_GT(FreeDiskSpace(dir).value_or(0), 0u);
}

// A system error reads as the system's words with the path, never an error number.
TEST(OsErrorText, SaysWhatWentWrongAndWhere) {
    const std::pair<int, std::string> cases[] = {
        {ENOSPC, "The disk is full (/v/x.wav)"},
        {EACCES, std::string(std::strerror(EACCES)) + " (/v/x.wav)"},
        {EIO, std::string(std::strerror(EIO)) + " (/v/x.wav)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(EOSError(code, "/v/x.wav").what(), text);
    EXPECT_EQ(std::string(EOSError(ENOSPC, "").what()), "The disk is full");
}

TEST_F(Files, MappedViewReadsAndWritesTheFile) {
    const std::string path = dir + "f.bin";
    {
        FileHandle f(path, FileHandle::Mode::CreateReadWrite);
        // Sets the length to two granules, so the view at offset G lies inside the file.
        f.setLengthReserved(2 * kAllocationGranularity);
        EXPECT_EQ(f.size(), 2u * kAllocationGranularity);
        MappedView v(f, kAllocationGranularity, 16, true);
        std::memcpy(v.data(), "kestrune", 8);
    }
    FileHandle r(path, FileHandle::Mode::OpenOrCreateRead);
    MappedView v(r, kAllocationGranularity, 8, false);
    EXPECT_EQ(std::memcmp(v.data(), "kestrune", 8), 0);
}

TEST_F(Files, FailuresCarryErrnoAndMessage) {
    try {
        FileHandle f(dir + "no/such/file", FileHandle::Mode::CreateReadWrite);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos);
    }
    // Mapping an empty file fails, as it does on every system.
    FileHandle empty(dir + "empty", FileHandle::Mode::OpenOrCreateRead);
    EXPECT_THROW(MappedView(empty, 0, 0, false), EOSError);
}

}  // namespace
}  // namespace kestrune

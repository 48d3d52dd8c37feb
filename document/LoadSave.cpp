// The document's Load and Export operations and their requests.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/FileExtension.h"
#include "codec/SampleWriterFactory.h"
#include "platform/FileStatus.h"
#include "platform/OsError.h"

#include "document/EdgeFades.h"
#include "document/TBASSDecoder.h"
#include "document/Twavefile.h"

namespace kestrune {

namespace {
constexpr const char* kImportFailure =
    "Could not import audio file. Format not supported or file broken";
constexpr const char* kImportCaption = "File Loading Error!";
constexpr const char* kTruncated =
    "The audio file is longer than a working copy can hold (about 3 hours 22 minutes of stereo). "
    "Only its beginning was loaded.";
constexpr const char* kTruncatedCaption = "File Loading Warning";
constexpr const char* kEmptyExport =
    "There is no audio to save: the range is empty. Select the part to save first.";

// "dir/.~name.ext" for "dir/name.ext": same folder (so a rename completes it), same extension.
std::string PartialName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + ".~" + path.substr(at);
}
// Copies the working file `from` (a 16-bit, 44100 Hz WAV of one or two channels with the
// 44-byte header) to `to`, block by block. False when `from` is no such file; raises EOSError
// when `to` cannot be written.
bool CopyWorkFile(const std::string& from, const std::string& to,
                  std::atomic<std::int32_t>& progress) {
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    };
    const Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return false;
    std::uint8_t h[TLargeFile::HeaderSize];
    if (::pread(in.fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    const auto le32 = [&h](int at) {
        return std::uint32_t{h[at]} | std::uint32_t{h[at + 1]} << 8 |
               std::uint32_t{h[at + 2]} << 16 | std::uint32_t{h[at + 3]} << 24;
    };
    const auto le16 = [&h](int at) { return static_cast<unsigned>(h[at] | h[at + 1] << 8); };
    const std::uint32_t dataBytes = le32(40);
    struct stat st {};
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || le16(20) != 1 ||
        (le16(22) != 1 && le16(22) != 2) || le32(24) != 44100 || le16(34) != 16 ||
        std::memcmp(h + 36, "data", 4) != 0 || ::fstat(in.fd, &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) < TLargeFile::HeaderSize + std::uint64_t{dataBytes})
        return false;
    const Fd out{::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
    if (out.fd < 0) RaiseLastOSError(to);
    const std::uint64_t total = TLargeFile::HeaderSize + std::uint64_t{dataBytes};
    std::vector<char> block(1 << 20);
    for (std::uint64_t done = 0; done < total;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), total - done));
        const ssize_t got = ::pread(in.fd, block.data(), want, static_cast<off_t>(done));
        if (got <= 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                ::write(out.fd, block.data() + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) RaiseOSError(n < 0 ? errno : ENOSPC, to);
            put += n;
        }
        done += static_cast<std::uint64_t>(got);
        progress = static_cast<std::int32_t>(done * 100 / total);
    }
    return true;
}

// A ringtone's title when none is given: its file name without the extension ("Chorus" for
// "/tones/Chorus.m4r").
std::string OutputTitle(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.size() - FileExtension(name).size());
}
}  // namespace

void Twavefile::Open(const std::string& fileName) {
    if (busy) return;
    // What the document holds stays until the new file has loaded: a load that fails keeps it.
    loadingName = fileName;
    operation = TOperation::Load;
    RunOperation();
}

void Twavefile::Load() {
    const std::string newWork = NewWorkFileName();
    SaveManifest(newWork);
    const std::string recovering = std::exchange(recoveringSource, std::string());
    // Until the new audio takes the old one's place, a failure (an exception included) deletes
    // the new working file and leaves the document as it was.
    struct Discard {
        const std::string& path;
        bool armed = true;
        ~Discard() {
            if (armed) ::unlink(path.c_str());
        }
    } discard{newWork};
    auto refuse = [this](const std::string& text) {
        ui.invoke([this, &text] { window.ShowWarning(text, kImportCaption); });
        worker->SetReturnValue(CThread::Unusable);
    };
    if (const auto problem = SourceReadProblem(loadingName)) {
        refuse("Could not import audio file: " + *problem + " (" + loadingName + ")");
        return;
    }
    // Taken before the decode, so that a change made while it runs counts as one. Recovered
    // edits compare with the source they were made from.
    const TFileStamp stamp = StampOf(recovering.empty() ? loadingName : recovering);
    // Recovered edits are a working file already: copied as they are, sample for sample.
    std::unique_ptr<TBASSDecoder> decoder;
    if (recovering.empty()) {
        decoder = std::make_unique<TBASSDecoder>(loadingName, newWork);
        decoder->SetCancel(&cancelRequested);
        if (!decoder->IsOpen() && !decoder->Refusal().empty()) {
            refuse("Could not import audio file: " + decoder->Refusal() + " (" + loadingName + ")");
            return;
        }
    }
    const bool loaded = decoder ? decoder->IsOpen() && decoder->Decode(progress)
                                : CopyWorkFile(loadingName, newWork, progress);
    if (!loaded) {
        refuse(kImportFailure);
        return;
    }
    auto store = std::make_unique<TLargeFile>(newWork, false);
    std::uint8_t h[TLargeFile::HeaderSize];
    store->readheader(h);
    // The old audio goes: a player still streaming from it stops first.
    if (current)
        ui.invoke([this] {
            if (onReleasing) onReleasing(*this);
        });
    ready = false;
    SetCurrent(std::move(store));
    discard.armed = false;
    {
        std::unique_lock lock(storeLock);
        if (decoder) {
            decoder->PeakIndex().Finish(index);
            peak = decoder->PeakIndex().Peak();
        } else {
            Tindexdata none;
            index.swap(none);
            peak = 0;
        }
        indexCurrent = decoder != nullptr;
    }
    redoStack.Clear();
    undoStack.Clear();
    if (!workFile.empty() && workFile != newWork) ::unlink(workFile.c_str());
    workFile = newWork;
    // Recovered edits keep their source's name and stay unsaved.
    sourceName = recovering.empty() ? loadingName : recovering;
    sourceStamp = stamp;
    modified = !recovering.empty();
    title = decoder ? decoder->Title() : std::string();
    artist = decoder ? decoder->Artist() : std::string();
    album = decoder ? decoder->Album() : std::string();
    ApplyHeader(h);
    if (!decoder) RebuildIndex();
    if (frames == 0) peak = 0;
    if (decoder && decoder->Truncated())
        ui.invoke([this] { window.ShowWarning(kTruncated, kTruncatedCaption); });
}

bool Twavefile::SaveRange(const std::string& fileName, std::uint32_t start, std::uint32_t end,
                          const std::string& title, std::uint32_t edgeFadeFrames) {
    if (busy) return false;
    exportName = fileName;
    rangeStart = start;
    rangeEnd = end;
    exportFadeFrames = edgeFadeFrames;
    if (fileName == sourceName && start == 0 && end == frames)
        exportTags = {this->title, artist, album};
    else
        exportTags = {title.empty() ? OutputTitle(fileName) : title, artist, {}};
    return StartExport();
}

bool Twavefile::Save() {
    if (busy || !IsExportExtension(sourceName)) return false;
    exportName = sourceName;
    rangeStart = 0;
    rangeEnd = frames;
    exportFadeFrames = 0;
    exportTags = {title, artist, album};
    return StartExport();
}

void Twavefile::SetSourceName(const std::string& fileName) {
    if (busy || fileName == sourceName) return;
    sourceName = fileName;
    sourceStamp = {};
}

bool Twavefile::StartExport() {
    if (!IsOutputExtension(exportName)) return false;
    if (!ready || !current || rangeStart > rangeEnd || rangeEnd > frames) return false;
    if (rangeStart == rangeEnd) {
        // A file without audio (for a ringtone, a movie without a track) is no use to anyone.
        window.ShowError(kEmptyExport);
        return false;
    }
    operation = TOperation::Export;
    RunOperation();
    return true;
}

void Twavefile::Export() {
    constexpr std::uint32_t kChunk = 4096;  // samples
    const std::uint32_t C = channels;
    std::vector<std::int16_t> buffer(kChunk);
    // A save over a symbolic link replaces the file it leads to, and the link stays.
    const std::string target = SaveTarget(exportName);
    if (const auto problem = ReplaceProblem(target)) throw std::runtime_error(*problem);
    struct stat old {};
    const bool replaces = ::stat(target.c_str(), &old) == 0;
    // The file is written beside the target under a hidden name and takes the target's place
    // only when complete, so a failed export never destroys the file it was to replace (which
    // may be the very file the document was opened from).
    const std::string partial = PartialName(target);
    // Listed before it is written: a crash in the middle leaves nothing unknown beside it.
    SaveManifest(partial);
    std::unique_ptr<TSampleWriter> writer =
        CreateSampleWriter(partial, static_cast<int>(C), exportTags);
    const std::uint32_t first = rangeStart * C;
    const std::uint32_t total = (rangeEnd - rangeStart) * C;
    const std::uint32_t chunks = total / kChunk;
    const std::uint32_t rest = total % kChunk;
    // Only the samples written are faded: the working file is read, never changed.
    const EdgeFades fades(C, rangeEnd - rangeStart, exportFadeFrames);
    try {
        std::shared_lock lock(storeLock);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            ThrowIfCancelled();
            progress = static_cast<std::int32_t>(std::uint64_t{i} * 100 / chunks);
            current->getblock(buffer.data(), first + kChunk * i, first + kChunk * i + kChunk - 1);
            fades.Apply(buffer.data(), std::uint64_t{kChunk} * i, kChunk);
            writer->WriteSamples(buffer.data(), 2 * kChunk);
        }
        if (rest > 0) {
            current->getblock(buffer.data(), first + kChunk * chunks,
                              first + kChunk * chunks + rest - 1);
            fades.Apply(buffer.data(), std::uint64_t{kChunk} * chunks, rest);
        }
        writer->WriteSamples(buffer.data(), 2 * rest);
        lock.unlock();
        writer->Finish();
        ThrowIfCancelled();
        // The replacement keeps what the user gave the old file: its mode, and its owner.
        if (replaces) KeepModeAndOwner(writer->OutputPath(), old);
        if (::rename(writer->OutputPath().c_str(), target.c_str()) != 0)
            RaiseLastOSError(exportName);
    } catch (...) {
        // A file begun for an export that failed would look like a finished ringtone.
        const std::string path = writer->OutputPath();
        writer.reset();
        ::unlink(path.c_str());
        throw;
    }
    progress = 0;
}

}  // namespace kestrune

// The document's Load and Export operations and their requests.

#include <sys/stat.h>
#include <unistd.h>

#include <shared_mutex>
#include <vector>

#include "codec/FileExtension.h"
#include "codec/SampleWriterFactory.h"
#include "platform/OsError.h"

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
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(fileName.c_str(), st.st_mode | S_IWUSR);
    operation = TOperation::Load;
    RunOperation();
}

void Twavefile::Load() {
    const std::string newWork = TLargeFile::NewTempFileName();
    // Until the new audio takes the old one's place, a failure (an exception included) deletes
    // the new working file and leaves the document as it was.
    struct Discard {
        const std::string& path;
        bool armed = true;
        ~Discard() {
            if (armed) ::unlink(path.c_str());
        }
    } discard{newWork};
    TBASSDecoder decoder(loadingName, newWork);
    if (!decoder.IsOpen() || !decoder.Decode(progress)) {
        ui.invoke([this] { window.ShowWarning(kImportFailure, kImportCaption); });
        worker->SetReturnValue(CThread::Unusable);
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
        decoder.PeakIndex().Finish(index);
        indexCurrent = true;
        peak = decoder.PeakIndex().Peak();
    }
    redoStack.Clear();
    undoStack.Clear();
    if (!workFile.empty() && workFile != newWork) ::unlink(workFile.c_str());
    workFile = newWork;
    sourceName = loadingName;
    modified = false;
    title = decoder.Title();
    artist = decoder.Artist();
    album = decoder.Album();
    ApplyHeader(h);
    if (frames == 0) peak = 0;
    if (decoder.Truncated())
        ui.invoke([this] { window.ShowWarning(kTruncated, kTruncatedCaption); });
}

bool Twavefile::SaveRange(const std::string& fileName, std::uint32_t start, std::uint32_t end,
                          const std::string& title) {
    if (busy) return false;
    exportName = fileName;
    rangeStart = start;
    rangeEnd = end;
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
    exportTags = {title, artist, album};
    return StartExport();
}

void Twavefile::SetSourceName(const std::string& fileName) {
    if (!busy) sourceName = fileName;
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
    // The file is written beside the target under a hidden name and takes the target's place
    // only when complete, so a failed export never destroys the file it was to replace (which
    // may be the very file the document was opened from).
    const std::string partial = PartialName(exportName);
    std::unique_ptr<TSampleWriter> writer =
        CreateSampleWriter(partial, static_cast<int>(C), exportTags);
    const std::uint32_t first = rangeStart * C;
    const std::uint32_t total = (rangeEnd - rangeStart) * C;
    const std::uint32_t chunks = total / kChunk;
    const std::uint32_t rest = total % kChunk;
    try {
        std::shared_lock lock(storeLock);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            progress = static_cast<std::int32_t>(std::uint64_t{i} * 100 / chunks);
            current->getblock(buffer.data(), first + kChunk * i, first + kChunk * i + kChunk - 1);
            writer->WriteSamples(buffer.data(), 2 * kChunk);
        }
        if (rest > 0)
            current->getblock(buffer.data(), first + kChunk * chunks,
                              first + kChunk * chunks + rest - 1);
        writer->WriteSamples(buffer.data(), 2 * rest);
        lock.unlock();
        writer->Finish();
        if (::rename(writer->OutputPath().c_str(), exportName.c_str()) != 0)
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

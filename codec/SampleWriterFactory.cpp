/*
 * Maps a path's extension, lowered case by case, to one of five formats and builds the matching
 * writer. IsOutputExtension and IsExportExtension answer from the same mapping, so they agree with
 * CreateSampleWriter.
 */
#include "codec/SampleWriterFactory.h"

#include <algorithm>
#include <cctype>

#include "codec/AACwriter.h"
#include "codec/FileExtension.h"
#include "codec/Mp3Writer.h"
#include "codec/VorbisWriter.h"
#include "codec/WavWriter.h"

namespace kestrune {

namespace {

enum class Format { None, M4r, M4a, Ogg, Wav, Mp3 };

Format FormatOf(const std::string& path) {
    std::string ext = FileExtension(path);
    // Casting to unsigned char keeps tolower defined for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The comparison includes the dot, so ".M4R" and ".m4r" both match, while "m4r" without a dot
    // does not.
    if (ext == ".m4r") return Format::M4r;
    if (ext == ".m4a") return Format::M4a;
    if (ext == ".ogg") return Format::Ogg;
    if (ext == ".wav") return Format::Wav;
    if (ext == ".mp3") return Format::Mp3;
    return Format::None;
}

}  // namespace

bool IsOutputExtension(const std::string& path) {
    return FormatOf(path) != Format::None;
}

bool IsExportExtension(const std::string& path) {
    const Format f = FormatOf(path);
    return f == Format::M4r || f == Format::Wav || f == Format::Mp3;
}

std::unique_ptr<TSampleWriter> CreateSampleWriter(const std::string& path, int channels,
                                                  const AudioTags& tags) {
    switch (FormatOf(path)) {
        case Format::M4r:
        case Format::M4a:
            // Both .m4r and .m4a are written by the same AAC writer.
            return std::make_unique<AACwriter>(path, channels, tags);
        case Format::Ogg:
            return std::make_unique<VorbisWriter>(path, channels, tags);
        case Format::Wav:
            // WavWriter takes no tags, so `tags` is dropped for .wav.
            return std::make_unique<WavWriter>(path, channels);
        case Format::Mp3:
            return std::make_unique<Mp3Writer>(path, channels, tags);
        case Format::None:
            break;
    }
    // An unknown extension ends here with nullptr rather than an exception.
    return nullptr;
}

}  // namespace kestrune

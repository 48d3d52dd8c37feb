#pragma once

#include <memory>
#include <string>

#include "codec/AudioTags.h"
#include "codec/TSampleWriter.h"

namespace kestrune {

// True when the extension of `path`'s file name, compared without regard to case, names a format
// that CreateSampleWriter writes: ".m4r", ".m4a", ".ogg", ".mp3" or ".wav".
bool IsOutputExtension(const std::string& path);

// True for the formats a document is saved back into (Save): ".m4r", ".wav" or ".mp3". The other
// written formats (".m4a", ".ogg") are written as ringtones and exports, never over a source.
bool IsExportExtension(const std::string& path);

// The writer for `path`'s extension (compared without regard to case): ".m4r" and ".m4a" →
// AACwriter, ".ogg" → VorbisWriter, ".mp3" → Mp3Writer, ".wav" → WavWriter (which carries no
// tags); nullptr for any other. `channels` is 1 or 2. Construction errors of the writer
// propagate.
std::unique_ptr<TSampleWriter> CreateSampleWriter(const std::string& path, int channels,
                                                  const AudioTags& tags = {});

}  // namespace kestrune

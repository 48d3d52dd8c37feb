#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/AudioTags.h"
#include "codec/EncodedFile.h"
#include "codec/TSampleWriter.h"

struct AVCodec;

namespace kestrune {

// What the MP3 and Ogg Vorbis writers share: interleaved 16-bit samples gathered into whole
// encoder frames and handed, one channel per plane, to an FFmpeg encoder that takes planar
// 16-bit (AV_SAMPLE_FMT_S16P) or planar float (AV_SAMPLE_FMT_FLTP) samples; the last partial
// frame is completed with zeros (its true length still goes to the encoder).
//
// A format's writer derives from it: its constructor configures Encoder() (sample format, rate,
// layout, rate control) and calls Start, which opens the encoder and creates the file. Destroying
// a writer whose Finish has not run runs it (see TSampleWriter).
//
// Not thread-safe: used by one thread.
class PlanarFrameWriter : public TSampleWriter {
  public:
    ~PlanarFrameWriter() override;
    PlanarFrameWriter(const PlanarFrameWriter&) = delete;
    PlanarFrameWriter& operator=(const PlanarFrameWriter&) = delete;

    void WriteSamples(const std::int16_t* samples, std::uint32_t bytes) override;
    void Finish() override;
    const std::string& OutputPath() const override { return file_.Path(); }

  protected:
    // The libavcodec encoder `name` when it takes `format` (a planar AVSampleFormat) and
    // `channels` is 1 or 2; raises std::runtime_error(messages.open) otherwise.
    PlanarFrameWriter(const char* name, int format, int channels,
                      const EncodedFile::Messages& messages);

    // The encoder's context, for the derived constructor to configure before Start.
    AVCodecContext* Encoder() const { return file_.Encoder(); }
    // Opens the configured encoder (raising messages.open when it refuses or has no fixed frame
    // length) and creates `path` with the libavformat muxer `muxer` and `tags`.
    void Start(const char* muxer, const std::string& path, const AudioTags& tags);

  private:
    void EncodePending(int frames);  // the first `frames` sample frames of pending_

    int channels_;
    const char* openError_;
    std::vector<std::int16_t> pending_;  // one encoder frame of interleaved samples
    std::uint32_t fill_ = 0;             // bytes held in pending_
    int frameLength_ = 0;                // sample frames per encoder frame
    bool floatPlanes_ = false;           // AV_SAMPLE_FMT_FLTP, else AV_SAMPLE_FMT_S16P
    EncodedFile file_;
};

}  // namespace kestrune

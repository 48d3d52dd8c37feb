#pragma once

// Where the mixer takes its decoded frames from: the whole source (TSourceStream) or a segment of
// it (TSegmentStream).
//
// Threads: one thread at a time, the same one that uses the mixer.

struct AVFrame;

namespace kestrune {

class TFrameSource {
  public:
    virtual ~TFrameSource() = default;

    // The next decoded frame with at least one sample, or null once nothing more comes. The frame
    // stays valid until the next call or Release.
    virtual const AVFrame* NextFrame() = 0;
    // True until the source has ended and been released.
    virtual bool IsActive() const noexcept = 0;
    // Frees the demuxer and the decoder; IsActive turns false.
    virtual void Release() noexcept = 0;
};

}  // namespace kestrune

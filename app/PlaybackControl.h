#pragma once

// Playback as the window sees it: stopped, playing or looping. It starts and stops the view's
// player and follows the player's own reports (a range that has played to its end stops by itself),
// and says `changed` whenever the state changes, so that the commands and the Space key follow.
//
// A player that cannot start (no sound device) leaves the state stopped and shows the sound
// error once for that attempt.
//
// Threads: UI thread only (the player's reports arrive there through the UI queue).

#include <QObject>
#include <cstdint>
#include <functional>

#include "platform/ScopedCallback.h"
#include "playback/TPlayer.h"

namespace kestrune {

class IDialogs;
class TWaveView;

class PlaybackControl : public QObject {
    Q_OBJECT

  public:
    // Takes the view's OnPlayStatus for its life. Both must outlive this object.
    PlaybackControl(TWaveView& view, IDialogs& dialogs, QObject* parent = nullptr);
    PlaybackControl(const PlaybackControl&) = delete;
    PlaybackControl& operator=(const PlaybackControl&) = delete;

    bool Playing() const noexcept { return playing; }
    // Playing frames over and over (Loop).
    bool Looping() const noexcept;
    // The view's selection, or from the cursor to the end.
    void Play();
    // Frames [start, start + frames) of the document, through the same path as Play.
    void PlayRange(std::uint32_t start, std::uint32_t frames);
    // Frames [start, start + frames) over and over, the end running straight into the start,
    // until Stop; the view's cursor wraps with them. Restarts what plays.
    void Loop(std::uint32_t start, std::uint32_t frames);
    // Stops playback; nothing when stopped.
    void Stop();

  signals:
    void changed(bool playing);

  private:
    // Runs `begin` on the player when it has a device, looping or not; the state follows
    // whether it started.
    void Start(bool loop, const std::function<void()>& begin);
    void Set(bool now);

    TWaveView& view;
    IDialogs& dialogs;
    bool playing = false;
    ScopedCallback<TPlayStatus> status;
};

}  // namespace kestrune

#include "app/PlaybackControl.h"

#include "app/IDialogs.h"
#include "view/TWaveView.h"

namespace kestrune {

PlaybackControl::PlaybackControl(TWaveView& view, IDialogs& dialogs, QObject* parent)
    : QObject(parent),
      view(view),
      dialogs(dialogs),
      status(view.OnPlayStatus, [this](bool action) { Set(action); }) {}

bool PlaybackControl::Looping() const noexcept {
    return playing && view.player().Looping();
}

void PlaybackControl::Play() {
    Start(false, [this] { view.Play(); });
}

void PlaybackControl::PlayRange(std::uint32_t start, std::uint32_t frames) {
    Start(false, [this, start, frames] { view.PlayRange(start, frames); });
}

void PlaybackControl::Loop(std::uint32_t start, std::uint32_t frames) {
    Start(true, [this, start, frames] { view.PlayRange(start, frames); });
}

void PlaybackControl::Start(bool loop, const std::function<void()>& begin) {
    if (!view.player().HasDevice()) {
        // Without a sound device nothing can play: say so, and stay stopped.
        Set(false);
        dialogs.ShowError(view.SoundError());
        return;
    }
    view.player().SetLooping(loop);
    begin();
    // The player reports whether it started; one that could not start leaves us stopped.
    Set(view.player().Playing());
}

void PlaybackControl::Stop() {
    if (!playing) return;
    view.Stop();
    Set(false);
}

void PlaybackControl::Set(bool now) {
    if (now == playing) return;
    playing = now;
    emit changed(playing);
}

}  // namespace kestrune

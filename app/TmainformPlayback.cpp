// Tmainform: Play, Stop and Pause; the state itself is PlaybackControl's.

#include <QLabel>

#include "app/PlaybackControl.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"

namespace kestrune {

void Tmainform::PlayActionExecute() {
    if (RefuseWhileBusy()) return;
    playback->Play();
}

void Tmainform::StopActionExecute() {
    playback->Stop();
}

void Tmainform::PauseActionExecute() {
    playback->Stop();
}

void Tmainform::playprocess(bool playing) {
    // Where playback stopped is what a screen reader hears (not the ticks before it).
    if (!playing) ShowValue(CurLabel, QStringLiteral("Current time"), CurLabel->text());
    RefreshCommands();
}

}  // namespace kestrune

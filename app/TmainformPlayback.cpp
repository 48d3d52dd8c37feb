// Tmainform: Play, Stop, Pause and Loop; the state itself is PlaybackControl's.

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

void Tmainform::LoopActionExecute() {
    // A toggle: looping stops; otherwise the selection loops (what played before stops).
    if (playback->Looping()) {
        playback->Stop();
        return;
    }
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active || s.length() == 0) return;
    playback->Loop(s.start, s.length());
}

void Tmainform::playprocess(bool playing) {
    // Where playback stopped is what a screen reader hears (not the ticks before it).
    if (!playing) ShowValue(CurLabel, QStringLiteral("Current time"), CurLabel->text());
    RefreshCommands();
}

}  // namespace kestrune

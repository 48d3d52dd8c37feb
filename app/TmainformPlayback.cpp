// Tmainform: Play, Stop and Pause; the state itself is PlaybackControl's.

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

void Tmainform::playprocess(bool) {
    RefreshCommands();
}

}  // namespace kestrune

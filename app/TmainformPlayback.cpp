// Tmainform: Play, Stop, Pause and the play-status event; the Space key follows the state.

#include <QAction>
#include <QTimer>

#include "app/IDialogs.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace kestrune {

void Tmainform::SetPlayingState(bool playing) {
    if (playing)
        VizTimer->start();
    else
        VizTimer->stop();
    PlayAction->setEnabled(!playing);
    StopAction->setEnabled(playing);
    PlayAction->setShortcut(playing ? QKeySequence() : QKeySequence(Qt::Key_Space));
    StopAction->setShortcut(playing ? QKeySequence(Qt::Key_Space) : QKeySequence());
}

void Tmainform::PlayActionExecute() {
    if (!document->Ready()) return;
    if (!view->player().HasDevice()) {
        // Without a sound device nothing can play: say so, and stay stopped.
        dialogs.ShowError(view->SoundError());
        SetPlayingState(false);
        return;
    }
    view->Play();
    // The player reports through playprocess whether it started; a player that could not
    // start leaves the window stopped.
    SetPlayingState(view->player().Playing());
}

void Tmainform::StopActionExecute() {
    if (!VizTimer->isActive()) return;
    view->Stop();
    SetPlayingState(false);
}

void Tmainform::PauseActionExecute() {
    if (VizTimer->isActive()) view->Stop();
}

void Tmainform::playprocess(bool action) {
    SetPlayingState(action);
}

}  // namespace kestrune

// Tmainform: the waveform's context menu, the edge preview (the first or last seconds of the
// selection) and the hint on the selected length for selections too long for a ringtone.

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/IDialogs.h"
#include "app/PlaybackControl.h"
#include "app/TActionMenu.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

// The selected length's colour while the selection is too long for a ringtone (amber, readable
// on the dark header).
const QColor WarningColor(255, 176, 32);
const char* const LengthHintText =
    "iPhone ringtones longer than 40 seconds are not accepted (30 seconds for alert tones).";

}  // namespace

void Tmainform::BuildContextMenu() {
    const QString ops = QStringLiteral("Operations");
    // Ctrl+Home and Ctrl+End: the start and the end of the selection. No command of the window
    // uses them, and a text field has Home and End for itself.
    MakeAction(PlayStartAction, "PlayStartAction", QStringLiteral("Play selection start"), ops,
               QKeySequence(Qt::CTRL | Qt::Key_Home), QStringLiteral("Play selection start"),
               false);
    MakeAction(PlayEndAction, "PlayEndAction", QStringLiteral("Play selection end"), ops,
               QKeySequence(Qt::CTRL | Qt::Key_End), QStringLiteral("Play selection end"), false);
    Bind(PlayStartAction, &Tmainform::PlayStartActionExecute);
    Bind(PlayEndAction, &Tmainform::PlayEndActionExecute);
    MakeAction(SnapAction, "SnapAction", QStringLiteral("Snap to zero crossings"), ops,
               QKeySequence(Qt::Key_Z),
               QStringLiteral("Move the selection's edges to the nearest zero crossings"), false);
    MakeAction(TrimSilenceAction, "TrimSilenceAction", QStringLiteral("Trim silence"), ops,
               QKeySequence(), QStringLiteral("Move the selection's edges inward past silence"),
               false);
    Bind(SnapAction, &Tmainform::SnapActionExecute);
    Bind(TrimSilenceAction, &Tmainform::TrimSilenceActionExecute);
    // Z is the waveform's own key: a text field types it.
    removeAction(SnapAction);
    SnapAction->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(SnapAction);

    ViewMenu = new TActionMenu(this);
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->setAccessibleName(QStringLiteral("Waveform menu"));
    ViewMenu->addActions({CutAction, CopyAction, PasteAction, DeleteAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({SelectAllAction, DeselectAllAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({FadeInAction, FadeOutAction, SilenceAction, NormalizationAction,
                          LoudnessAction, AmplifyIAction, AmplifyDAction, ReverseAction,
                          InvertAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({SnapAction, TrimSilenceAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({PlayStartAction, PlayEndAction, LoopAction, PauseAction});
    ViewMenu->addSeparator();
    ViewMenu->addAction(SuggestAction);
    ViewMenu->addSeparator();
    ViewMenu->addActions({MsAction, SmplAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({SaveAsAction, CloseAction});
    ViewMenu->addSeparator();
    ViewMenu->addAction(UpdateAction);

    connect(view.get(), &TWaveView::contextMenuRequested, this,
            [this](const QPoint& at) { ViewMenu->popup(at); });
}

void Tmainform::PlayStartActionExecute() {
    PlayEdge(false);
}

void Tmainform::PlayEndActionExecute() {
    PlayEdge(true);
}

void Tmainform::PlayEdge(bool end) {
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active) return;
    const std::uint32_t frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        s.length(), std::uint64_t{EdgePreviewSeconds} * document->SampleRate()));
    playback->PlayRange(end ? s.end - frames : s.start, frames);
}

void Tmainform::ShowLengthHint(std::optional<std::uint32_t> frames) {
    // The limit is the iPhone's: other phones play a ringtone of any length.
    const bool tooLong =
        PhoneFormat(Phone()).lengthLimited && frames &&
        std::uint64_t{*frames} > std::uint64_t{RingtoneLimitSeconds} * document->SampleRate();
    QPalette p = sellenLabel->palette();
    p.setColor(QPalette::WindowText, tooLong ? WarningColor : QColor(Qt::white));
    sellenLabel->setPalette(p);
    const QString hint = tooLong ? QString::fromUtf8(LengthHintText) : QString();
    sellenLabel->setToolTip(hint);
    sellenLabel->setAccessibleDescription(hint);
    // Not by colour alone: the caption under the length says it too.
    if (auto* caption = Panel3->findChild<QLabel*>(QStringLiteral("SellenCaption"))) {
        caption->setText(tooLong ? QStringLiteral("Over 40 s for iPhone")
                                 : QStringLiteral("Selected length"));
        QPalette c = caption->palette();
        c.setColor(QPalette::WindowText, tooLong ? WarningColor : QColor(192, 192, 192));
        caption->setPalette(c);
        caption->setToolTip(hint);
    }
}

}  // namespace kestrune

// Tmainform: "Suggest" (the song's chorus as the selection), Escape, and the feedback line.

#include <QAction>
#include <QLabel>
#include <cmath>

#include "app/ChorusSuggest.h"
#include "app/PlaybackControl.h"
#include "app/TProgress.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

// "m:ss.t": 1295460 frames at 44100 Hz → "0:29.4" (tenths, rounded down).
QString ShortTime(std::uint32_t frames, std::uint32_t rate) {
    const std::uint64_t tenths = rate == 0 ? 0 : std::uint64_t{frames} * 10 / rate;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths % 600 / 10, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

}  // namespace

void Tmainform::ShowFeedback(const QString& text, const QString& folder) {
    feedbackFolder = folder;
    // Tab stops at the line only while it holds a link to follow.
    FeedbackLabel->setTextInteractionFlags(folder.isEmpty() ? Qt::NoTextInteraction
                                                            : Qt::LinksAccessibleByMouse |
                                                                  Qt::LinksAccessibleByKeyboard);
    if (folder.isEmpty()) {
        FeedbackLabel->setTextFormat(Qt::PlainText);
        FeedbackLabel->setText(text);
    } else {
        FeedbackLabel->setTextFormat(Qt::RichText);
        FeedbackLabel->setText(text.toHtmlEscaped() +
                               QStringLiteral(" &mdash; <a href=\"folder\">Open folder</a>"));
    }
    FeedbackLabel->setToolTip(text);
    FeedbackLabel->setAccessibleDescription(text);
    // The whole line as the screen reader's name, so that it is read out when it changes.
    FeedbackLabel->setAccessibleName(text.isEmpty() ? QStringLiteral("Feedback") : text);
}

void Tmainform::SuggestActionExecute() {
    if (RefuseWhileBusy() || suggest->Running()) return;
    const std::uint32_t rate = document->SampleRate();
    suggest->Start(
        *document, RingtoneLimitSeconds,
        [this, rate](const std::optional<ChorusSuggestion>& found, const std::string& error) {
            progress->hide();
            progress->SetCancellable(false);
            if (!found) {
                ShowFeedback(QString());
                ShowHandlerError(error);
                RefreshCommands();
                return;
            }
            selection->Set(found->start, found->end, true);
            // Into view: moved there when it fits the visible span, shown whole otherwise.
            const std::uint32_t length = found->end - found->start;
            if (found->start < view->firstFrame() || found->end > view->lastFrame()) {
                if (length <= view->visibleFrames())
                    view->ScrollTo(found->start -
                                   std::min(found->start, (view->visibleFrames() - length) / 2));
                else
                    view->SetRange(found->start, found->end);
            }
            const QString range =
                ShortTime(found->start, rate) + QStringLiteral(" – ") + ShortTime(found->end, rate);
            ShowFeedback(
                found->foundRepeat
                    ? QStringLiteral("Chorus at %1, repeats %2 times")
                          .arg(range)
                          .arg(found->repeats)
                    : QStringLiteral("No repeat found: the liveliest part, %1").arg(range));
            RefreshCommands();
        });
    ShowFeedback(QStringLiteral("Looking for the chorus…"));
}

void Tmainform::CancelActionExecute() {
    // Escape stops playback first; otherwise it cancels what runs.
    if (playback->Playing()) {
        playback->Stop();
        return;
    }
    if (Situation().cancellable) {
        // The operation stops at its next block, leaves nothing half-written and reports
        // back as a failure; the document shown stays as it was.
        document->Cancel();
        ShowFeedback(QStringLiteral("Cancelled"));
        return;
    }
    if (suggest->Running()) {
        suggest->Cancel();
        progress->hide();
        progress->SetCancellable(false);
        ShowFeedback(QStringLiteral("Chorus search cancelled"));
        return;
    }
    playback->Stop();
}

}  // namespace kestrune

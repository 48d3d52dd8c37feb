// Tmainform: the loudness of the selection on the selection panel, measured beside the window,
// and "Normalize loudness…", the effect that brings it to a target.

#include <QAction>
#include <QLabel>
#include <string>
#include <string_view>

#include "analysis/SelectionLoudness.h"
#include "app/IDialogs.h"
#include "app/LoudnessText.h"
#include "app/QtUiQueue.h"
#include "app/Tmainform.h"
#include "document/LoudnessChangeText.h"
#include "document/Twavefile.h"

namespace kestrune {

namespace {

// The Normalize loudness dialog: a target in LUFS, whole decibels.
constexpr int kDefaultTargetLufs = -14;
constexpr int kLowestTargetLufs = -30;
constexpr int kHighestTargetLufs = -6;

QString LoudnessCaptionFor(bool whole) {
    return whole ? QStringLiteral("Whole audio loudness") : QStringLiteral("Selection loudness");
}

// `value` on the label, each part on a line of its own ("−13.8 LUFS" over "peak −0.4 dBTP"), and
// whole, after what it describes, in its accessible name and tooltip.
void ShowLoudness(QLabel* label, const QString& caption, const QString& value) {
    label->setText(QString(value).replace(QStringLiteral(", "), QStringLiteral("\n")));
    label->setAccessibleName(value.isEmpty() ? caption : caption + u' ' + value);
    label->setToolTip(caption + QStringLiteral(" (EBU R128): ") + value);
}

}  // namespace

void Tmainform::CreateLoudness() {
    loudness = std::make_unique<SelectionLoudness>(
        *document, uiQueue->queue(), [this](const SelectionLoudness::Measured& m) {
            Guarded([&] { ShowMeasuredLoudness(m.loudness, m.error); });
        });
    MakeAction(LoudnessAction, "LoudnessAction", QString::fromUtf8("Normalize loudness…"),
               QStringLiteral("Operations"), QKeySequence(),
               QStringLiteral("Bring the selection (or the whole audio) to a target loudness"),
               false);
    Bind(LoudnessAction, &Tmainform::LoudnessActionExecute);
}

void Tmainform::RefreshLoudness(const TCommandState& c) {
    if (!loudness) return;
    LoudnessAction->setEnabled(c.normalizeLoudness);
    LoudnessLabel->setVisible(c.loudness);
    LoudnessLabel->setEnabled(c.loudnessCurrent);
    if (!c.loudnessCurrent) {
        // Nothing to measure, or an operation may be changing the audio: what runs is dropped,
        // and what is shown stays, dimmed, until the audio can be measured again.
        loudness->Cancel();
        loudnessAsked.reset();
        if (!c.loudness) {
            loudnessMeasured.reset();
            ShowLoudness(LoudnessLabel, QStringLiteral("Loudness"), QString());
        }
        return;
    }
    const TEffectRange r = EffectRange();
    const TLoudnessSubject subject{document->StoreGeneration(), r.start, r.end,
                                   std::string_view(r.over) == "whole audio"};
    // Measured already, or being measured. (Back to what was measured while another range is
    // measured: that one's value is not wanted, and this one is measured again.)
    if (subject == loudnessAsked || (subject == loudnessMeasured && !loudnessAsked)) return;
    loudnessAsked = subject;
    const QString caption = LoudnessCaptionFor(subject.whole);
    if (!loudness->Request(r.start, r.end)) {
        loudnessAsked.reset();
        loudnessMeasured.reset();
        ShowLoudness(LoudnessLabel, caption, QStringLiteral("Not measured"));
        return;
    }
    ShowLoudness(LoudnessLabel, caption, QString::fromUtf8("Measuring…"));
}

void Tmainform::ShowMeasuredLoudness(const Loudness& measured, const std::string& error) {
    if (!loudnessAsked) return;
    loudnessMeasured = loudnessAsked;
    loudnessAsked.reset();
    const QString caption = LoudnessCaptionFor(loudnessMeasured->whole);
    if (!error.empty()) {
        ShowLoudness(LoudnessLabel, caption, QStringLiteral("Not measured"));
        LoudnessLabel->setToolTip(QString::fromStdString(error));
        return;
    }
    ShowLoudness(LoudnessLabel, caption, LoudnessText(measured));
}

void Tmainform::LoudnessActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    const auto target =
        dialogs.EffectParameter(std::string("Normalize loudness (") + r.over + ")", "Target (LUFS)",
                                kDefaultTargetLufs, kHighestTargetLufs, kLowestTargetLufs);
    if (!target) return;
    document->NormalizeLoudness(r.start, r.end, *target);
}

void Tmainform::LoudnessOperationFinished() {
    if (!operationSucceeded || document->Operation() != TOperation::NormalizeLoudness) return;
    // Above all when the true-peak ceiling stopped the gain short of the target.
    ShowFeedback(
        WithMinusSigns(QString::fromStdString(LoudnessChangeText(document->LoudnessChange()))));
}

}  // namespace kestrune

// Tmainform: the edit commands (undo, redo, cut, delete) and the effect commands with their
// parameter dialog, and the wiring of every command of the topic files Create, Commands and Help.

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "app/IDialogs.h"
#include "app/TAboutBox.h"
#include "app/Tmainform.h"
#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "update/TVersionCheck.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

// The most bytes a working file may hold: a writable store of 2^31 bytes or more is refused.
constexpr std::uint64_t kMaxWorkingBytes = std::numeric_limits<std::int32_t>::max();

// One row of the effect dialog's table.
struct EffectDialog {
    const char* caption;
    const char* group;
    int minimum;
    int maximum;  // 0 and 0: no bounds
    int value;
};

constexpr EffectDialog kSilence{"Silence Duration", "Silence (ms)", 0, 0, 500};
constexpr EffectDialog kNormalize{"Normalization settings", "Normalization (%)", 0, 100, 95};
constexpr EffectDialog kAmplifyUp{"Amplify", "Amplify (%)", 0, 200, 101};
constexpr EffectDialog kAmplifyDown{"Amplify", "Amplify (%)", 0, 200, 10};

std::optional<int> AskParameter(IDialogs& dialogs, const EffectDialog& d,
                                const char* over = nullptr) {
    const std::string caption = over ? std::string(d.caption) + " (" + over + ")" : d.caption;
    return dialogs.EffectParameter(caption, d.group, d.value, d.maximum, d.minimum);
}

}  // namespace

void Tmainform::FormCreateCommands() {
    Bind(SaveAction, &Tmainform::SaveActionExecute);
    Bind(SaveAsAction, &Tmainform::SaveAsActionExecute);
    Bind(SaveSelectedAction, &Tmainform::SaveSelectedActionExecute);
    Bind(SplitAction, &Tmainform::SaveSelectedActionExecute);
    Bind(UndoAction, &Tmainform::UndoActionExecute);
    Bind(RedoAction, &Tmainform::RedoActionExecute);
    Bind(CutAction, &Tmainform::CutActionExecute);
    Bind(DeleteAction, &Tmainform::DeleteActionExecute);
    Bind(FadeInAction, &Tmainform::FadeInActionExecute);
    Bind(FadeOutAction, &Tmainform::FadeOutActionExecute);
    Bind(SilenceAction, &Tmainform::SilenceActionExecute);
    Bind(NormalizationAction, &Tmainform::NormalizationActionExecute);
    Bind(AmplifyIAction, &Tmainform::AmplifyIActionExecute);
    Bind(AmplifyDAction, &Tmainform::AmplifyDActionExecute);
    Bind(ReverseAction, &Tmainform::ReverseActionExecute);
    Bind(InvertAction, &Tmainform::InvertActionExecute);
    Bind(ContentsAction, &Tmainform::ContentsActionExecute);
    Bind(UpdateAction, &Tmainform::UpdateActionExecute);
    Bind(AboutAction, &Tmainform::AboutActionExecute);
    connect(itunesCheckBox, &QCheckBox::clicked, this,
            [this] { Guarded([this] { itunesCheckBoxClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });

    AboutBox = new TAboutBox(*versionCheck, this);
}

// --- Undo and redo ---

void Tmainform::UndoActionExecute() {
    if (RefuseWhileBusy()) return;
    document->Undo();
}

void Tmainform::RedoActionExecute() {
    if (RefuseWhileBusy()) return;
    document->Redo();
}

// --- Cut, delete and the fades: commands on the selection ---

void Tmainform::CutActionExecute() {
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active) return;
    document->Cut(s.start, s.end);
    SelectionRemoved(s.start, s.end);
}

void Tmainform::DeleteActionExecute() {
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active) return;
    document->Delete(s.start, s.end);
    SelectionRemoved(s.start, s.end);
}

void Tmainform::SelectionRemoved(std::uint32_t start, std::uint32_t end) {
    // A request the document refused (a range outside it) removed nothing.
    if (!document->Busy()) return;
    // The view shows at once what is left, without waiting for the operation.
    view->RangeShrank(end - start);
    selection->Set(start, start, false);
    view->SetCursorFrame(start);
}

void Tmainform::FadeInActionExecute() {
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active) return;
    // The selection stays, so that a fade out can follow without selecting again.
    document->FadeIn(s.start, s.end);
}

void Tmainform::FadeOutActionExecute() {
    if (RefuseWhileBusy()) return;
    const TSelection s = selection->Selection();
    if (!s.active) return;
    document->FadeOut(s.start, s.end);
}

// --- Inserted silence, and the effects on the selection or the whole audio ---

void Tmainform::SilenceActionExecute() {
    if (RefuseWhileBusy()) return;
    const auto ms = AskParameter(dialogs, kSilence);
    if (!ms) return;
    // The working file cannot grow past its limit; and nothing is no silence.
    const std::uint64_t frameBytes = 2ull * std::max<std::uint16_t>(document->Channels(), 1);
    const std::uint64_t capacity = (kMaxWorkingBytes - TLargeFile::HeaderSize) / frameBytes;
    const std::uint64_t room = capacity - std::min<std::uint64_t>(document->Frames(), capacity);
    const std::uint32_t most = view->FramesToMs(static_cast<std::uint32_t>(room));
    if (*ms < 1 || static_cast<std::uint32_t>(*ms) > most)
        throw std::runtime_error("The silence must last from 1 to " + std::to_string(most) +
                                 " ms.");
    document->InsertSilence(view->cursorFrame(), view->MsToFrames(static_cast<std::uint32_t>(*ms)));
}

Tmainform::TEffectRange Tmainform::EffectRange() const {
    const TSelection& s = selection->Selection();
    if (s.active && s.start < s.end) return {s.start, s.end, "selection"};
    return {0, document->Frames(), "whole audio"};
}

void Tmainform::NormalizationActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    if (const auto percent = AskParameter(dialogs, kNormalize, r.over))
        document->Normalize(*percent, r.start, r.end);
}

void Tmainform::AmplifyIActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    if (const auto percent = AskParameter(dialogs, kAmplifyUp, r.over))
        document->Amplify(static_cast<std::uint32_t>(std::max(*percent, 0)), r.start, r.end);
}

void Tmainform::AmplifyDActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    if (const auto percent = AskParameter(dialogs, kAmplifyDown, r.over))
        document->Amplify(static_cast<std::uint32_t>(std::max(*percent, 0)), r.start, r.end);
}

void Tmainform::ReverseActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    document->Reverse(r.start, r.end);
    if (document->Busy())
        ShowFeedback(QStringLiteral("Reversed the %1").arg(QLatin1String(r.over)));
}

void Tmainform::InvertActionExecute() {
    if (RefuseWhileBusy()) return;
    const TEffectRange r = EffectRange();
    document->Invert(r.start, r.end);
    if (document->Busy())
        ShowFeedback(QStringLiteral("Inverted the %1").arg(QLatin1String(r.over)));
}

}  // namespace kestrune

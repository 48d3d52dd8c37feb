// Tmainform: the Start/End time fields, the " Selected" box, the selected length and the current
// time, the switch between time and sample units, and the clean edges (Snap to zero crossings,
// Trim silence).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <stdexcept>
#include <tuple>

#include "app/EdgeCleaner.h"
#include "app/IDialogs.h"
#include "app/PlaybackControl.h"
#include "app/TimeDisplay.h"
#include "app/Tmainform.h"
#include "document/TimeText.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

// A field text that cannot be read: the handler stops there.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "1.250 s": frames as seconds, to the millisecond.
QString Seconds(std::uint32_t frames, std::uint32_t rate) {
    return QStringLiteral("%1 s").arg(rate == 0 ? 0.0 : double(frames) / rate, 0, 'f', 3);
}

}  // namespace

void Tmainform::SetFieldMode(bool samples) {
    for (QLineEdit* field : {selstart, selstop})
        field->setInputMask(samples ? SamplesFieldMask : TimeFieldMask);
}

std::pair<QString, QString> Tmainform::FieldTexts(std::uint32_t start, std::uint32_t end) const {
    if (SmplAction->isChecked()) return {SamplesFieldText(start), SamplesFieldText(end)};
    return {TimeFieldText(view->FramesToMs(start)), TimeFieldText(view->FramesToMs(end))};
}

void Tmainform::ShowFields(std::uint32_t start, std::uint32_t end) {
    const auto [a, b] = FieldTexts(start, end);
    selstart->setText(a);
    selstop->setText(b);
}

bool Tmainform::FieldsEdited() const {
    const TSelection& s = selection->Selection();
    const auto [a, b] = FieldTexts(s.start, s.end);
    return FieldText(selstart) != a || FieldText(selstop) != b;
}

QString Tmainform::FieldText(const QLineEdit* field) const {
    // The mask's blank character is '0', so the displayed text is the field's full text.
    return field->displayText();
}

std::pair<std::uint32_t, std::uint32_t> Tmainform::ReadFields() const {
    const QString a = FieldText(selstart), b = FieldText(selstop);
    if (SmplAction->isChecked()) {
        const auto start = ReadSamplesField(a), stop = ReadSamplesField(b);
        if (!start) throw EConvertError(SamplesConversionError(a).toStdString());
        if (!stop) throw EConvertError(SamplesConversionError(b).toStdString());
        return {*start, *stop};
    }
    const auto start = ReadTimeField(a), stop = ReadTimeField(b);
    if (!start) throw EConvertError(TimeConversionError(a).toStdString());
    if (!stop) throw EConvertError(TimeConversionError(b).toStdString());
    // Typed times become frames here, once.
    return {view->MsToFrames(*start), view->MsToFrames(*stop)};
}

QString Tmainform::SelectedLength(std::uint32_t frames) const {
    return SelectedLengthFromFrames(frames, document->SampleRate());
}

void Tmainform::ShowSelection(const TSelection& shown) {
    if (view->selStart() != shown.start || view->selEnd() != shown.end ||
        view->hasSelection() != shown.active)
        view->SetSelection(shown.start, shown.end, shown.active);
    ShowFields(shown.start, shown.end);
    sel->setChecked(shown.active);  // setChecked does not run selClick (only a click does)
    ShowValue(sellenLabel, QStringLiteral("Selected length"),
              shown.active ? SelectedLength(shown.length()) : QStringLiteral("0 sec"));
    // The fields' values for screen readers (their masked text reads as ":.").
    selstart->setAccessibleDescription(selstart->displayText());
    selstop->setAccessibleDescription(selstop->displayText());
    ShowLengthHint(shown.active ? std::optional(shown.length()) : std::nullopt);
}

void Tmainform::onSelect(std::uint32_t start, std::uint32_t stop, std::uint32_t, std::uint32_t,
                         bool selected) {
    // A click that drops the selection keeps its bounds for the box.
    if (selected)
        selection->Set(start, stop, true);
    else
        selection->SetActive(false);
}

void Tmainform::onCursor(std::uint32_t, std::uint32_t positions) {
    // While playing the time changes many times a second: screen readers hear the time where
    // playback stops, not every tick.
    ShowValue(CurLabel, QStringLiteral("Current time"),
              QString::fromStdString(MsToTimeText(positions)), !playback->Playing());
}

void Tmainform::ShowValue(QLabel* label, const QString& caption, const QString& value,
                          bool announce) {
    label->setText(value);
    if (announce) label->setAccessibleName(caption + u' ' + value);
}

void Tmainform::ShowSongTitle(const QString& title) {
    songTitle = title;
    SongLabel->setAccessibleName(title);
    SongLabel->setToolTip(title);
    ElideSongTitle();
}

void Tmainform::ElideSongTitle() {
    SongLabel->setText(
        SongLabel->fontMetrics().elidedText(songTitle, Qt::ElideRight, SongLabel->width()));
}

void Tmainform::selClick() {
    const bool wanted = sel->isChecked();
    // The box shows the selection until something is applied.
    sel->setChecked(selection->Active());
    if (RefuseWhileBusy()) return;
    if (!wanted) {
        // Off: times typed meanwhile stay in the fields for the next tick.
        const QString a = FieldText(selstart), b = FieldText(selstop);
        const bool typed = FieldsEdited();
        selection->SetActive(false);
        if (typed) {
            selstart->setText(a);
            selstop->setText(b);
        }
        return;
    }
    if (FieldsEdited()) {
        // Typed values are applied: both fields are read first, so a text that cannot be read
        // changes nothing.
        const auto [start, stop] = ReadFields();
        selection->Set(start, stop, true);
    } else {
        selection->SetActive(true);
    }
    // The fields show what was applied (ordered, inside the document).
    ShowSelection(selection->Selection());
}

void Tmainform::ApplyTypedTimes(bool entered) {
    // Leaving for the box lets its click decide; leaving for the other time field goes on typing
    // the pair (a start typed before the end would otherwise land past the old end).
    const QWidget* next = QApplication::focusWidget();
    if (!entered && (!FieldsEdited() || next == sel || next == selstart || next == selstop)) return;
    if (!selstart->isEnabled() || RefuseWhileBusy()) return;
    if (FieldsEdited()) {
        const auto [start, stop] = ReadFields();
        selection->Set(start, stop, true);
    } else {
        selection->SetActive(true);
    }
    const TSelection& s = selection->Selection();
    ShowSelection(s);
    view->ShowFrames(s.start, s.end);
}

bool Tmainform::WindowKeyInTextField(const QKeyEvent& key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
        case Qt::Key_Space:
            return modifiers == Qt::NoModifier;
        case Qt::Key_F1:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

void Tmainform::PickStartSClick() {
    if (RefuseWhileBusy()) return;
    const TSelection& s = selection->Selection();
    const std::uint32_t cursor = view->cursorFrame();
    selection->Set(cursor, std::max(cursor, s.end), s.active);
}

void Tmainform::PickStopSClick() {
    if (RefuseWhileBusy()) return;
    const TSelection& s = selection->Selection();
    const std::uint32_t cursor = view->cursorFrame();
    selection->Set(std::min(s.start, cursor), cursor, s.active);
}

void Tmainform::SelectAllActionExecute() {
    if (RefuseWhileBusy()) return;
    selection->SelectAll();
}

void Tmainform::DeselectAllActionExecute() {
    selection->SetActive(false);
}

void Tmainform::MsActionExecute() {
    MsAction->setChecked(true);
    config.selectiontype = 0;
    SetFieldMode(false);
    view->timeRulerMs = true;
    ShowSelection(selection->Selection());
    view->Repaint();
}

void Tmainform::SmplActionExecute() {
    SmplAction->setChecked(true);
    config.selectiontype = 1;
    SetFieldMode(true);
    view->timeRulerMs = false;
    ShowSelection(selection->Selection());
    view->Repaint();
}

void Tmainform::SnapActionExecute() {
    CleanSelectionEdges(true);
}

void Tmainform::TrimSilenceActionExecute() {
    CleanSelectionEdges(false);
}

void Tmainform::CleanSelectionEdges(bool snap) {
    if (RefuseWhileBusy()) return;
    const TSelection asked = selection->Selection();
    if (!asked.active || asked.length() == 0) return;
    const std::uint32_t rate = document->SampleRate();
    edges->Start(
        *document, snap ? EdgeCleaner::TWork::Snap : EdgeCleaner::TWork::TrimSilence, asked.start,
        asked.end,
        [this, asked, snap, rate](std::optional<std::pair<std::uint32_t, std::uint32_t>> found,
                                  const std::string& error) {
            if (!error.empty()) {
                ShowHandlerError(error);
                return;
            }
            // The audio was edited, or the person chose another selection meanwhile: theirs
            // stands.
            if (!found || selection->Selection() != asked) return;
            const auto [start, end] = *found;
            selection->Set(start, end, true);
            if (snap)
                ShowFeedback(start == asked.start && end == asked.end
                                 ? QStringLiteral("The edges stay where they are")
                                 : QStringLiteral("Edges snapped to zero crossings"));
            else if (start == asked.start && end == asked.end)
                ShowFeedback(QStringLiteral("No silence at the edges"));
            else
                ShowFeedback(
                    QStringLiteral("Silence trimmed: %1 at the start, %2 at the end")
                        .arg(Seconds(start - asked.start, rate), Seconds(asked.end - end, rate)));
            RefreshCommands();
        });
}

}  // namespace kestrune

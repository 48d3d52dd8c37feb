// Tmainform: the Start/End time fields, the " Selected" box, the selected length and the current
// time, and the switch between time and sample units.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <stdexcept>
#include <tuple>

#include "app/IDialogs.h"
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

}  // namespace

void Tmainform::SetFieldMode(bool samples) {
    for (QLineEdit* field : {selstart, selstop})
        field->setInputMask(samples ? SamplesFieldMask : TimeFieldMask);
}

void Tmainform::SetFields(const QString& start, const QString& stop) {
    selstart->setText(start);
    selstop->setText(stop);
}

QString Tmainform::FieldText(const QLineEdit* field) const {
    // The mask's blank character is '0', so the displayed text is the field's full text.
    return field->displayText();
}

void Tmainform::ShowSelectionState(bool selected) {
    for (QAction* action : {CutAction, CopyAction, DeleteAction, SaveSelectedAction})
        action->setEnabled(selected);
    sellenLabel->setText(selected ? SelectedLength() : QStringLiteral("0 sec"));
    ShowLengthHint(selected);
    CreateRingtone->setEnabled(selected);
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
    return {*start, *stop};
}

QString Tmainform::SelectedLength() const {
    const auto [start, stop] = ReadFields();
    const std::int64_t length = std::int64_t{stop} - start;
    return SmplAction->isChecked() ? SelectedLengthFromFrames(length, document->SampleRate())
                                   : SelectedLengthText(length);
}

void Tmainform::onSelect(std::uint32_t start, std::uint32_t stop, std::uint32_t startms,
                         std::uint32_t stopms, bool selected) {
    if (selected) {
        if (SmplAction->isChecked())
            SetFields(SamplesFieldText(start), SamplesFieldText(stop));
        else
            SetFields(TimeFieldText(startms), TimeFieldText(stopms));
    }
    // The fields were just written from the view's values, so they read back.
    Guarded([&] { ShowSelectionState(selected); });
    sel->setChecked(selected);  // setChecked does not run selClick (only a click does)
}

void Tmainform::onCursor(std::uint32_t, std::uint32_t positions) {
    CurLabel->setText(QString::fromStdString(MsToTimeText(positions)));
}

void Tmainform::selClick() {
    if (!document->Ready()) return;
    const bool selected = sel->isChecked();
    const bool samples = SmplAction->isChecked();
    // Both fields are read first: a text that cannot be read changes nothing, not even the box.
    std::uint32_t start = 0, stop = 0;
    try {
        std::tie(start, stop) = ReadFields();
    } catch (const EConvertError&) {
        sel->setChecked(!selected);
        throw;
    }
    if (!samples) {
        start = view->MsToFrames(start);
        stop = view->MsToFrames(stop);
    }
    if (selected) {
        // Typed values reach the view ordered and inside the document; the fields then show
        // what was applied.
        const std::uint32_t frames = document->Frames();
        const std::uint32_t first = std::min(std::min(start, stop), frames);
        const std::uint32_t last = std::min(std::max(start, stop), frames);
        if (first != start || last != stop) {
            if (samples)
                SetFields(SamplesFieldText(first), SamplesFieldText(last));
            else
                SetFields(TimeFieldText(view->FramesToMs(first)),
                          TimeFieldText(view->FramesToMs(last)));
        }
        start = first;
        stop = last;
    }
    view->SetSelection(start, stop, selected);
    ShowSelectionState(selected);
}

void Tmainform::PickStartSClick() {
    selstart->setText(SmplAction->isChecked() ? SamplesFieldText(view->cursorFrame())
                                              : TimeFieldText(view->cursorMs()));
}

void Tmainform::PickStopSClick() {
    selstop->setText(SmplAction->isChecked() ? SamplesFieldText(view->cursorFrame())
                                             : TimeFieldText(view->cursorMs()));
}

void Tmainform::SelectAllActionExecute() {
    if (!document->Ready()) return;
    if (SmplAction->isChecked())
        SetFields(SamplesFieldText(0), SamplesFieldText(document->Frames()));
    else
        SetFields(TimeFieldText(0), TimeFieldText(view->FramesToMs(document->Frames())));
    sel->setChecked(true);
    selClick();
}

void Tmainform::DeselectAllActionExecute() {
    sel->setChecked(false);
    selClick();
}

void Tmainform::MsActionExecute() {
    MsAction->setChecked(true);
    config.selectiontype = 0;
    SetFieldMode(false);
    if (document->Ready())
        SetFields(TimeFieldText(view->FramesToMs(view->selStart())),
                  TimeFieldText(view->FramesToMs(view->selEnd())));
    else
        SetFields(TimeFieldText(0), TimeFieldText(0));
    view->timeRulerMs = true;
    view->Repaint();
}

void Tmainform::SmplActionExecute() {
    SmplAction->setChecked(true);
    config.selectiontype = 1;
    SetFieldMode(true);
    SetFields(SamplesFieldText(view->selStart()), SamplesFieldText(view->selEnd()));
    view->timeRulerMs = false;
    view->Repaint();
}

}  // namespace kestrune

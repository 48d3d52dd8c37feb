/*
 * Implements the dialog interface with Qt widgets: message boxes, file and folder choosers, the
 * effect-parameter form and URL opening. Dialogs are parented through Owner(), which prefers the
 * active window. When a progress dialog is active, or another program is in front, Owner() takes
 * the window behind the visible progress dialog. Message boxes run through ExecAboveProgress,
 * which hides visible progress dialogs first. Filters arrive as pipe-separated "caption|patterns"
 * pairs, and QtFilters turns them into Qt's "caption (patterns)" form.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include "app/TProgress.h"
#include "app/Tfilterform.h"

namespace kestrune {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The window a dialog belongs to: the active one; while another program's window is active, the
// window whose operation shows its progress (so that the box comes over that window, not under
// its progress dialog).
QWidget* Owner() {
    const auto windowOf = [](TProgress* progress) {
        // A progress dialog without a parent gives no owner, so the dialog becomes top-level.
        return progress->parentWidget() ? progress->parentWidget()->window() : nullptr;
    };
    QWidget* active = QApplication::activeWindow();
    // When the progress dialog itself is active, the box goes to the window behind it, since
    // ExecAboveProgress is about to hide that dialog.
    if (auto* progress = qobject_cast<TProgress*>(active)) return windowOf(progress);
    if (active != nullptr) return active;
    // With no active window, the first visible progress dialog's window is used. The result is
    // null when none is visible.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TProgress*>(window); progress && progress->isVisible())
            return windowOf(progress);
    return nullptr;
}

// A message box is never covered by a progress dialog: they step aside before it shows, and
// stay hidden while it is up (TProgress); the window shows its own again once the box has gone
// if its operation still runs.
int ExecAboveProgress(QMessageBox& box) {
    // Every visible progress dialog is hidden, not only the owner's, before the modal loop starts.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TProgress*>(window); progress && progress->isVisible())
            progress->hide();
    return box.exec();
}

}  // namespace

QtDialogs::QtDialogs() : filterform(std::make_unique<Tfilterform>()) {}

QtDialogs::~QtDialogs() = default;

TDlgResult QtDialogs::MessageDlg(const std::string& text, TMsgDlgType type,
                                 TMsgDlgButtons buttons) {
    const bool confirm = type == TMsgDlgType::Confirmation;
    QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Critical,
                    confirm ? QStringLiteral("Confirm") : QStringLiteral("Error"), Q(text),
                    QMessageBox::NoButton, Owner());
    // Buttons are mapped flag by flag. An empty set falls back to a lone OK, so the box can still
    // be closed.
    QMessageBox::StandardButtons qt;
    if (buttons & mbYes) qt |= QMessageBox::Yes;
    if (buttons & mbNo) qt |= QMessageBox::No;
    if (buttons & mbOK) qt |= QMessageBox::Ok;
    if (buttons & mbCancel) qt |= QMessageBox::Cancel;
    if (!qt) qt = QMessageBox::Ok;
    box.setStandardButtons(qt);
    // Escape and the frame's close button: Cancel, else No, else OK.
    if (buttons & mbCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & mbNo)
        box.setEscapeButton(QMessageBox::No);
    else
        box.setEscapeButton(QMessageBox::Ok);
    switch (ExecAboveProgress(box)) {
        case QMessageBox::Yes:
            return TDlgResult::Yes;
        case QMessageBox::No:
            return TDlgResult::No;
        case QMessageBox::Ok:
            return TDlgResult::OK;
        // Cancel, and any other result, reports Cancel.
        default:
            return TDlgResult::Cancel;
    }
}

void QtDialogs::MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) {
    QMessageBox::Icon qt = QMessageBox::NoIcon;
    switch (icon) {
        case TMsgIcon::None:
            break;
        case TMsgIcon::Information:
            qt = QMessageBox::Information;
            break;
        case TMsgIcon::Warning:
            qt = QMessageBox::Warning;
            break;
        case TMsgIcon::Error:
            qt = QMessageBox::Critical;
            break;
        case TMsgIcon::Question:
            qt = QMessageBox::Question;
            break;
    }
    QMessageBox box(qt, Q(caption), Q(text), QMessageBox::Ok, Owner());
    ExecAboveProgress(box);
}

QStringList QtDialogs::QtFilters(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList result;
    // Reads caption and pattern pairs, and a trailing caption without patterns is dropped. For
    // example, "Wave|*.wav; *.WAV|All|*.*" gives "Wave (*.wav *.WAV)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        // A part holding only blanks trims to empty and is removed here. SkipEmptyParts drops only
        // parts that were already empty.
        patterns.removeAll(QString());
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return result;
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& filter) {
    const QStringList filters = QtFilters(filter);
    // Preselects the first filter; an empty list preselects an empty string.
    QString selected = filters.value(0);
    const QString name = QFileDialog::getOpenFileName(
        Owner(), QString(), QString(), filters.join(QStringLiteral(";;")), &selected);
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtDialogs::SaveFile(const std::string& filter,
                                               const std::string& fileName) {
    const QStringList filters = QtFilters(filter);
    QString selected = filters.value(0);
    const QString name = QFileDialog::getSaveFileName(Owner(), QString(), Q(fileName),
                                                      filters.join(QStringLiteral(";;")), &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtDialogs::SaveFileTyped(const std::string& filter,
                                                    const std::string& fileName,
                                                    const std::function<void(int)>& typeChanged) {
    const QStringList filters = QtFilters(filter);
    QFileDialog dialog(Owner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    dialog.selectFile(Q(fileName));
    const auto report = [&](const QString& chosen) {
        // Reports a one-based index: the second filter gives 2, and a filter that is not in the
        // list gives 0 (indexOf's -1 plus 1).
        if (typeChanged) typeChanged(static_cast<int>(filters.indexOf(chosen)) + 1);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, report);
    // Cancelling, or accepting with no file, returns nothing and skips the final report.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Reports the filter in force on acceptance, so the callback may see the same index twice.
    report(dialog.selectedNameFilter());
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtDialogs::BrowseFolder(const std::string& caption) {
    // Unlike the other choosers, this one has no owner window.
    const QString folder = QFileDialog::getExistingDirectory(nullptr, Q(caption));
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<int> QtDialogs::EffectParameter(const std::string& caption, const std::string& group,
                                              int value, int maximum, int minimum) {
    // A single form, made in the constructor, is reconfigured and reused for every call.
    filterform->setproperties(Q(caption), Q(group), value, maximum, minimum);
    return filterform->execute();
}

bool QtDialogs::OpenUrl(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(Q(url)));
}

void QtDialogs::CancelCapture() {
    // Releases whichever widget holds the mouse grab, so a drag in progress stops receiving mouse
    // events.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace kestrune

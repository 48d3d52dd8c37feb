// kestrune: the window. One optional argument names a file to open at start; any other number of
// arguments opens nothing. Each user has one window: a later `kestrune [FILE]` hands its file to
// the running window and exits 0 (SingleInstance). SIGTERM ends the window without a question,
// keeping unsaved edits for the next start (TermSignal, Tmainform::EndKeepingEdits).
//
// With KESTRUNE_BENCH_FIRST_PAINT set, the program ends as soon as the waveform of the file given
// has been painted, printing the milliseconds since start (for bench/cases/window.sh).

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "app/QtDialogs.h"
#include "app/SingleInstance.h"
#include "app/TApplication.h"
#include "app/TermSignal.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace {

// Ends the program after the first paint of a loaded waveform.
class FirstPaintProbe : public QObject {
  public:
    FirstPaintProbe(kestrune::Tmainform& form, const QElapsedTimer& clock)
        : form(form), clock(clock) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done && form.Document().Ready() &&
            !form.Document().Busy()) {
            done = true;
            // After this paint has been drawn and flushed.
            QTimer::singleShot(0, [this] {
                std::printf("first-paint-ms %lld\n", static_cast<long long>(clock.elapsed()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    kestrune::Tmainform& form;
    const QElapsedTimer& clock;
    bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    kestrune::TApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    kestrune::Tmainform* window = nullptr;
    // Held until the end of main: the files handed by later copies open here, as dropped ones.
    kestrune::SingleInstance instance([&window](const QString& file) {
        if (window == nullptr) return;
        window->raise();
        window->activateWindow();
        if (file.isEmpty()) return;
        const std::string name = file.toStdString();
        QMetaObject::invokeMethod(
            window, [w = window, name] { w->Guarded([w, &name] { w->openfile(name); }); },
            Qt::QueuedConnection);
    });
    if (!instance.First()) {
        const QString file =
            arguments.size() == 1 ? QFileInfo(arguments[0]).absoluteFilePath() : QString();
        if (instance.HandOff(file)) return 0;
        std::fprintf(stderr, "Kestrune is already running, but did not answer.\n");
        return 1;
    }
    // No application display name: Qt would append it to every window's title.
    kestrune::QtDialogs dialogs;
    app.onError = [&dialogs](const std::string& message) { dialogs.ShowError(message); };

    kestrune::Tmainform form(dialogs, arguments);
    window = &form;
    const kestrune::TermSignal term([&form] { form.EndKeepingEdits(); });
    std::unique_ptr<FirstPaintProbe> probe;
    if (qEnvironmentVariableIsSet("KESTRUNE_BENCH_FIRST_PAINT")) {
        probe = std::make_unique<FirstPaintProbe>(form, clock);
        form.View().installEventFilter(probe.get());
    }
    form.show();
    const int status = QApplication::exec();
    window = nullptr;
    app.onError = nullptr;
    return status;
}

// A data race planted in code built like Kestrune's, for the ThreadSanitizer build: the program
// runs as the window's tests do (a QApplication on the offscreen platform, SDL's dummy sound
// driver, Kestrune's view shown and painting, which starts Qt's own threads), then writes one
// plain field from a std::thread and from a slot on the UI thread, with no lock between them.
// tsan_planted_race runs it with scripts/tsan-suppressions.txt in force and expects
// ThreadSanitizer to report that race, with the planted function on top of both accesses: the
// suppressions answer reports from Qt's and GLib's uninstrumented code only, never a race in
// ours, even when Qt's event loop is under it.
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <string>
#include <thread>

#include "app/QtUiQueue.h"
#include "view/TWaveView.h"

namespace {

struct Shared {
    int value = 0;  // guarded by nothing: that is the fault
};

// Both threads call this; not inlined, so that it is the top frame of both accesses.
[[gnu::noinline]] void KestrunePlantedRace(Shared& shared, int value) {
    shared.value = value;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication app(argc, argv);
    kestrune::QtUiQueue ui([](const std::string&) {});
    kestrune::TWaveView view(ui.queue());
    view.show();

    Shared shared;
    // Once the view has painted a few times: the race, with Qt's event loop under the UI side.
    QTimer::singleShot(200, &app, [&] {
        std::thread worker([&] { KestrunePlantedRace(shared, 1); });
        KestrunePlantedRace(shared, 2);
        worker.join();
        app.quit();
    });
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &view, [&] { view.Repaint(); });
    repaint.start(10);
    app.exec();
    // Only reached when ThreadSanitizer did not stop the program at the race.
    return shared.value == 0 ? 1 : 0;
}

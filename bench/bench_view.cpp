// Waveform view timings on a working file, in a 1920 × 400 view on Qt's offscreen platform.
//   bench_view SRC
// SRC is a stereo working file (bench_store make); it is read, never changed. Prints one line
// per timing, "NAME SECONDS", each the median of its runs:
//   repaint-full      Repaint (and the paint that shows it) with the whole document visible
//   repaint-raw511    the same at 511 frames per pixel, where every column reads the samples
//   cursor-move       SetCursorFrame to a new column (the incremental move of the mark)
//   drag-step         one pointer move of a drag over 5 columns

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/Twavefile.h"
#include "tests/support/DocumentAccess.h"
#include "view/TWaveView.h"

using namespace kestrune;

namespace {

struct NoWindow : IDocumentUI {
    void ShowError(const std::string& m) override {
        std::fprintf(stderr, "error: %s\n", m.c_str());
    }
    void ShowWarning(const std::string& t, const std::string&) override {
        std::fprintf(stderr, "warning: %s\n", t.c_str());
    }
    void CancelCapture() override {}
};

template <typename F>
double Median(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(i);
        t.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void SendMouse(QWidget& w, QEvent::Type type, int x) {
    const QPointF at(x, 200);
    QMouseEvent e(
        type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_view SRC\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    UiQueue ui;
    NoWindow window;
    Twavefile doc(ui, window);
    TwavefileTestAccess::Adopt(doc, argv[1]);
    TwavefileTestAccess::Run(doc, TOperation::RebuildIndex);
    WaitIdle(ui, doc, 600);
    if (!doc.Ready()) return 1;

    TWaveView view(ui);
    view.resize(1920, 400);
    view.show();
    view.document = &doc;
    view.AttachDocument(doc);
    QApplication::processEvents();

    const auto fullRepaint = [&](int) {
        view.Repaint();
        view.repaint();
    };
    fullRepaint(0);  // warm the index and the page cache
    std::printf("repaint-full %.6f\n", Median(21, fullRepaint));

    const std::uint32_t first = doc.Frames() / 3;
    view.SetRange(first, first + 1920 * 511);
    if (view.framesPerPixel() != 511) return 1;
    fullRepaint(0);
    std::printf("repaint-raw511 %.6f\n", Median(21, fullRepaint));

    view.ZoomFull();
    const auto z = static_cast<std::uint32_t>(view.framesPerPixel());
    std::printf("cursor-move %.6f\n", Median(201, [&](int i) {
                    view.SetCursorFrame(z * static_cast<std::uint32_t>(100 + 7 * (i % 200)));
                }));

    SendMouse(view, QEvent::MouseButtonPress, 100);
    std::printf("drag-step %.6f\n", Median(201, [&](int i) {
                    const int step = i % 300;  // out and back over 1500 columns
                    SendMouse(view, QEvent::MouseMove, 100 + 5 * (step < 150 ? step : 300 - step));
                }));
    SendMouse(view, QEvent::MouseButtonRelease, 100);
    return 0;
}

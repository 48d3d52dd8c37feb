/*
 * Builds a waveform view bound to a scroll bar and to recording callbacks, loads test samples into
 * a real document, and delivers synthetic mouse and key events. The constructor routes OnRange
 * into the scroll bar and the bar's valueChanged back into ScrollTo. OnSelect, OnCursor and
 * OnPlayStatus append to selects, cursors and statuses, which tests inspect. Load writes a fresh
 * WAV, adopts and indexes it, waits for the queue, then attaches it. Teardown destroys the view
 * before draining the document's work and closing it.
 */
#include "tests/view/ViewFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "tests/support/DocumentAccess.h"
#include "tests/support/WavFixture.h"

namespace kestrune::test {

ViewTest::ViewTest() {
    view = std::make_unique<TWaveView>(ui);
    view->resize(Width, Height);
    // The scroll bar shows what the view reports and moves the view, as the window's does.
    view->OnRange = [this](const TScrollRange& r) {
        // Blocking signals keeps setRange and setValue from emitting valueChanged, which would
        // call ScrollTo back into the view while it is still reporting its range.
        const QSignalBlocker quiet(&scroll);
        scroll.setRange(0, static_cast<int>(r.maximum));
        scroll.setPageStep(static_cast<int>(r.page));
        scroll.setSingleStep(static_cast<int>(r.singleStep));
        scroll.setValue(static_cast<int>(r.position));
    };
    QObject::connect(&scroll, &QScrollBar::valueChanged, view.get(),
                     [this](int value) { view->ScrollTo(static_cast<std::uint32_t>(value)); });
    view->OnSelect = [this](TWaveView&, std::uint32_t a, std::uint32_t b, std::uint32_t am,
                            std::uint32_t bm, bool s) {
        selects.push_back({a, b, am, bm, s});
    };
    view->OnCursor = [this](TWaveView&, std::uint32_t f, std::uint32_t ms) {
        cursors.emplace_back(f, ms);
    };
    view->OnPlayStatus = [this](bool a) { statuses.push_back(a); };
    view->document = &doc;
    view->Repaint();
}

ViewTest::~ViewTest() {
    // The view goes first so nothing refers to doc, then WaitIdle drains queued work before Close.
    view.reset();
    WaitIdle(ui, doc);
    doc.Close();
}

void ViewTest::Load(std::uint16_t channels, const std::vector<std::int16_t>& samples) {
    // A fresh file each time: an earlier document is closed (its file deleted) first.
    doc.Close();
    // loads counts calls, so each document gets its own name: work1.wav, work2.wav and so on.
    const std::string path = dir.file("work" + std::to_string(++loads) + ".wav");
    WriteWav(path, channels, samples);
    TwavefileTestAccess::Adopt(doc, path);
    TwavefileTestAccess::Run(doc, TOperation::RebuildIndex);
    // Waits on the UI queue until the index rebuild has finished before checking that the document
    // is ready.
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Ready());
    view->AttachDocument(doc);
    // Clearing after attaching drops earlier reports, so tests see only what their own input
    // produces.
    selects.clear();
    cursors.clear();
}

void ViewTest::ShowRange(std::uint32_t first, std::uint32_t last) {
    view->SetRange(first, last);
}

namespace {

void SendMouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button,
               Qt::MouseButtons held) {
    // Every event lands at logical row 100, inside the wave area below the 20-pixel ruler; only x
    // varies.
    const QPointF at(x, 100);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void ViewTest::Press(int x, Qt::MouseButton button) {
    SendMouse(view.get(), QEvent::MouseButtonPress, x, button, button);
}

void ViewTest::Move(int x) {
    // Moves report the left button as held even without a Press, so after a Press each Move is a
    // drag step.
    SendMouse(view.get(), QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
}

void ViewTest::Release(int x, Qt::MouseButton button) {
    SendMouse(view.get(), QEvent::MouseButtonRelease, x, button, Qt::NoButton);
}

// Press, release, double-click and release follows the order Qt delivers for a real double click.
void ViewTest::DoubleClick(int x) {
    Press(x);
    Release(x);
    SendMouse(view.get(), QEvent::MouseButtonDblClick, x, Qt::LeftButton, Qt::LeftButton);
    Release(x);
}

void ViewTest::Key(int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &e);
}

std::vector<int> ViewTest::CursorColumns(int y) const {
    std::vector<int> xs;
    const QRgb c = ColourToRgb(view->colors.cursorColor);
    // Scans the composite layer's own width, which counts device columns when the pixel ratio is
    // 2.
    for (int x = 0; x < view->compositeLayer().width(); ++x)
        if (Composite(x, y) == c) xs.push_back(x);
    return xs;
}

QRgb ViewTest::Tinted(QRgb under, std::uint32_t colour) {
    const QRgb c = ColourToRgb(colour);
    // Each channel weighs the colour 100/255 and the underlying pixel 155/255, rounded to nearest
    // by adding 127.
    const auto mix = [](int a, int b) { return (100 * a + 155 * b + 127) / 255; };
    return qRgb(mix(qRed(c), qRed(under)), mix(qGreen(c), qGreen(under)),
                mix(qBlue(c), qBlue(under)));
}

}  // namespace kestrune::test

#pragma once

// A waveform view of 800 × 250 pixels with a scroll bar bound to it as the window binds its own,
// over a real document made from a working file of test samples, with what its events report.

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "document/Twavefile.h"
#include "platform/UiQueue.h"
#include "tests/support/TestDir.h"
#include "view/IConfirm.h"
#include "view/LayerRaster.h"
#include "view/TWaveView.h"

namespace kestrune::test {

struct SelectReport {
    std::uint32_t start, stop, startms, stopms;
    bool selected;
    bool operator==(const SelectReport&) const = default;
};

class ViewTest : public ::testing::Test {
  protected:
    static constexpr int Width = 800;
    static constexpr int Height = 250;

    ViewTest();
    ~ViewTest() override;

    // Makes a document of the interleaved `samples` and attaches it (whole document visible).
    void Load(std::uint16_t channels, const std::vector<std::int16_t>& samples);
    // Shows frames [first, last) through the scroll bar and zoom as the window would.
    void ShowRange(std::uint32_t first, std::uint32_t last);

    // Synthetic input, delivered as the platform would.
    void Press(int x, Qt::MouseButton button = Qt::LeftButton);
    void Move(int x);
    void Release(int x, Qt::MouseButton button = Qt::LeftButton);
    void DoubleClick(int x);
    void Key(int key);

    QRgb Base(int x, int y) const { return view->baseLayer().pixel(x, y); }
    QRgb Composite(int x, int y) const { return view->compositeLayer().pixel(x, y); }
    // Columns of the composite layer holding the cursor colour at row y.
    std::vector<int> CursorColumns(int y) const;
    // The colour `c` blended over `under` as the selection tint does.
    static QRgb Tinted(QRgb under, std::uint32_t c);

    TestDir dir;
    UiQueue ui;
    RecordingWindow window;
    Twavefile doc{ui, window};
    QScrollBar scroll{Qt::Horizontal};
    std::unique_ptr<TWaveView> view;

    std::vector<SelectReport> selects;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cursors;
    std::vector<bool> statuses;
    int loads = 0;
};

// `frames` frames of `channels` channels where every frame holds value(frame, channel).
template <typename F>
std::vector<std::int16_t> Signal(std::uint16_t channels, std::uint32_t frames, F value) {
    std::vector<std::int16_t> s(std::size_t{frames} * channels);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c) s[std::size_t{f} * channels + c] = value(f, c);
    return s;
}

}  // namespace kestrune::test

// What the view draws, read back from its layers: rulers with their labels, lanes, the
// waveform's modes, the selection tint, the cursor mark and the empty state.

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/PlaybackIdle.h"
#include "tests/support/DocumentAccess.h"
#include "tests/view/ViewFixture.h"

namespace kestrune::test {
namespace {

constexpr std::uint32_t Rate = 44100;
constexpr int R = 20;  // the ruler band at 96 dots per inch

// A quiet signal: its waveform stays within a few pixels of each lane's centre.
std::vector<std::int16_t> Quiet(std::uint16_t channels, std::uint32_t frames) {
    return Signal(channels, frames, [](std::uint32_t f, int) {
        return static_cast<std::int16_t>(f % 2 ? 1500 : -1500);
    });
}

class RenderTest : public ViewTest {
  protected:
    static QFont LabelFont() {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(7);
        return font;
    }
    static int LabelWidth(const QString& text) {
        QImage probe(1, 1, QImage::Format_ARGB32);
        return QFontMetrics(LabelFont(), &probe).horizontalAdvance(text);
    }
    // The label `text` with its opaque cell at (left, 6) matches the text drawn alone, and the
    // whole cell lies inside the layer.
    void ExpectLabel(int left, const QString& text) {
        const QFont font = LabelFont();
        QImage probe(1, 1, QImage::Format_ARGB32);
        const QFontMetrics metrics(font, &probe);
        QImage cell(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_ARGB32);
        cell.fill(ColourToRgb(view->colors.scaleColor));
        {
            QPainter p(&cell);
            p.setFont(font);
            p.setPen(QColor::fromRgb(ColourToRgb(view->colors.textColor)));
            p.drawText(cell.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        }
        ASSERT_GE(left, 0) << text.toStdString();
        ASSERT_LE(left + cell.width(), Width) << text.toStdString();
        int inked = 0;
        for (int j = 0; j < cell.height(); ++j)
            for (int i = 0; i < cell.width(); ++i) {
                if (cell.pixel(i, j) != ColourToRgb(view->colors.scaleColor)) ++inked;
                ASSERT_EQ(Base(left + i, 6 + j), cell.pixel(i, j))
                    << text.toStdString() << " at " << left + i;
            }
        EXPECT_GT(inked, 0) << text.toStdString();
    }
    // No label text in columns [left, right) of the ruler.
    void ExpectNoLabel(int left, int right) {
        for (int y = 6; y < R; ++y)
            for (int x = left; x < right; ++x)
                ASSERT_EQ(Base(x, y), ColourToRgb(view->colors.scaleColor)) << x << "," << y;
    }
    void ExpectMajorTick(int x) {
        const QRgb ink = ColourToRgb(view->colors.textColor);
        for (int y = 0; y < 6; ++y) EXPECT_EQ(Base(x, y), ink) << x << "," << y;
        EXPECT_EQ(Base(x, R + 2), ColourToRgb(view->colors.gridColor)) << "grid line at " << x;
    }
    bool Ink(int x, int y) const { return Base(x, y) == ColourToRgb(view->colors.textColor); }
};

TEST_F(RenderTest, TimeRulerOfAThreeMinuteDocument) {
    Load(1, Quiet(1, 180 * Rate));
    const char* labels[] = {"00:00.000", "00:30.000", "01:00.000", "01:30.000",
                            "02:00.000", "02:30.000", "03:00.000"};
    for (int i = 0; i < 7; ++i) ExpectMajorTick(133 * i);
    // The labels start 10 pixels left of their ticks; the first and the last move inside the
    // ruler to be read whole.
    ExpectLabel(0, labels[0]);
    for (int i = 1; i < 6; ++i) ExpectLabel(133 * i - 10, labels[i]);
    ExpectLabel(Width - LabelWidth(labels[6]), labels[6]);
    // Minor ticks, two pixels high, at tenths of the spacing.
    EXPECT_TRUE(Ink(13, 0) && Ink(13, 1));
    EXPECT_FALSE(Ink(13, 2));
    EXPECT_FALSE(Ink(14, 0));
    // The band outside ticks and labels, and the separator below it.
    EXPECT_EQ(Base(70, 3), ColourToRgb(view->colors.scaleColor));
    EXPECT_EQ(Base(70, R), ColourToRgb(0x969696));
}

TEST_F(RenderTest, TimeRulerBetween65And66SecondsStartsLeftOfTheEdge) {
    Load(1, Quiet(1, 70 * Rate));
    ShowRange(65 * Rate, 66 * Rate);
    // The first tick, 01:04.950, lies at x = −40: only its minor ticks reach the layer, and its
    // label, which would be cut, is left out.
    for (int i = 4; i <= 9; ++i) EXPECT_TRUE(Ink(-40 + 12 * i, 0)) << i;
    EXPECT_FALSE(Ink(0, 3));
    ExpectNoLabel(0, 70);
    ExpectMajorTick(80);
    ExpectLabel(70, "01:05.100");
    ExpectLabel(190, "01:05.250");
}

TEST_F(RenderTest, SampleRulerLabelsFrameNumbers) {
    Load(1, Quiet(1, 50000));
    view->timeRulerMs = false;
    ShowRange(0, 44100);
    for (int i = 0; i < 9; ++i) {
        ExpectMajorTick(90 * i);
        ExpectLabel(std::max(90 * i - 10, 0), QString::number(5000 * i));
    }
}

TEST_F(RenderTest, OneLaneForMonoTwoWithABoundaryForStereo) {
    const QRgb fullScale = ColourToRgb(view->colors.fullScaleColor);
    const QRgb boundary = ColourToRgb(view->colors.laneSeparatorColor);
    Load(1, Quiet(1, 80000));
    EXPECT_EQ(view->laneCentre(0), 135);
    EXPECT_EQ(Base(5, 52), fullScale);
    EXPECT_EQ(Base(5, 218), fullScale);
    for (int y = R + 1; y < Height; ++y) EXPECT_NE(Base(5, y), boundary) << y;

    Load(2, Quiet(2, 80000));
    EXPECT_EQ(view->laneCentre(0), 78);
    EXPECT_EQ(view->laneCentre(1), 192);
    for (int y : {36, 120, 150, 234}) EXPECT_EQ(Base(5, y), fullScale) << y;
    for (int x : {0, 400, 799}) EXPECT_EQ(Base(x, 135), boundary) << x;
    EXPECT_NE(Base(400, 134), boundary);
    EXPECT_NE(Base(400, 136), boundary);
}

TEST_F(RenderTest, TheSelectionIsTintedOverTheWaveArea) {
    Load(2, Quiet(2, 80000));  // 100 frames per pixel
    view->SetSelection(20000, 40000, true);
    for (int y : {R + 1, 100, Height - 1}) {
        EXPECT_EQ(Composite(200, y), Tinted(Base(200, y), view->colors.selectionColor)) << y;
        EXPECT_EQ(Composite(399, y), Tinted(Base(399, y), view->colors.selectionColor)) << y;
        EXPECT_EQ(Composite(199, y), Base(199, y)) << y;
        EXPECT_EQ(Composite(400, y), Base(400, y)) << y;
    }
    EXPECT_EQ(Composite(300, 5), Base(300, 5)) << "the ruler is not tinted";
    view->SetSelection(20000, 40000, false);
    EXPECT_EQ(Composite(300, 100), Base(300, 100));
}

TEST_F(RenderTest, RepeatedCursorMovesLeaveOneMark) {
    Load(1, Quiet(1, 80000));
    const int row = R + 10;
    view->SetCursorFrame(0);
    EXPECT_TRUE(CursorColumns(row).empty()) << "a cursor at the first visible frame has no mark";
    view->SetCursorFrame(30000);
    view->ZoomIn();
    scroll.setValue(scroll.value() + 1000);
    for (std::uint32_t f : {30500u, 31000u, 29000u, 31000u}) {
        view->SetCursorFrame(f);
        EXPECT_EQ(CursorColumns(row), std::vector<int>{view->cursorPx()}) << f;
    }
    // Out of the range and back to the same column.
    const int px = view->cursorPx();
    view->SetCursorFrame(79999);
    EXPECT_TRUE(CursorColumns(row).empty());
    view->SetCursorFrame(31000);
    EXPECT_EQ(CursorColumns(row), std::vector<int>{px});
    // The mark: a line down the wave area and a triangle at each end.
    const QRgb red = ColourToRgb(view->colors.cursorColor);
    EXPECT_EQ(Composite(px - 3, R), red);
    EXPECT_EQ(Composite(px + 2, R), red);
    EXPECT_EQ(Composite(px + 1, R + 1), red);
    EXPECT_EQ(Composite(px - 3, Height - 1), red);
}

TEST_F(RenderTest, EmptyStateWithoutAPicture) {
    const QRgb band = ColourToRgb(view->colors.scaleColor);
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(Base(x, y), band) << "no ruler: " << x << "," << y;
    const QRgb grid = ColourToRgb(view->colors.gridColor);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Base(80 * k, R + 2), grid) << k;  // k = 10: at 800
    EXPECT_NE(Base(40, R + 2), grid);
    for (int y : {36, 120, 150, 234})
        EXPECT_EQ(Base(5, y), ColourToRgb(view->colors.fullScaleColor));
    EXPECT_EQ(Base(5, 135), ColourToRgb(view->colors.laneSeparatorColor));
}

TEST_F(RenderTest, EmptyStateWithAPictureCentredBelowTheRuler) {
    const QRgb picture = qRgb(0x12, 0x34, 0x56);
    view->Backgroundcolor = 0xD59302;
    const QRgb fill = ColourToRgb(0xD59302);
    view->Background = QImage(100, 60, QImage::Format_ARGB32);
    view->Background.fill(picture);
    view->Repaint();
    EXPECT_EQ(Base(5, R + 1), fill);
    EXPECT_EQ(Base(350, 105), picture);  // x = (800 − 100) / 2, y = 20 + (230 − 60) / 2
    EXPECT_EQ(Base(449, 164), picture);
    EXPECT_EQ(Base(349, 105), fill);
    EXPECT_EQ(Base(450, 164), fill);
    EXPECT_EQ(Base(350, 165), fill);

    // A picture taller than the area below the ruler is shown smaller, whole and in its shape:
    // 50 × 400 at 230 / 400 is 29 × 230, from x = 386.
    view->Background = QImage(50, 400, QImage::Format_ARGB32);
    view->Background.fill(picture);
    view->Repaint();
    EXPECT_EQ(Base(400, R - 1), ColourToRgb(view->colors.scaleColor));
    for (const auto& [x, y] : {std::pair{386, R}, {414, R}, {400, Height - 1}})
        EXPECT_EQ(Base(x, y), picture) << x << "," << y;
    for (const auto& [x, y] : {std::pair{385, R + 100}, {415, R + 100}})
        EXPECT_EQ(Base(x, y), fill) << x << "," << y;
}

std::atomic<bool> holdOperation{false};
void HeldOperation(Twavefile&) {
    while (holdOperation) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(RenderTest, ARunningOperationShowsTheEmptyStateAndInputIsIgnored) {
    Load(1, Quiet(1, 80000));
    view->SetCursorFrame(500);
    cursors.clear();
    holdOperation = true;
    TwavefileTestAccess::Run(doc, TOperation::Normalize, HeldOperation);
    ASSERT_TRUE(doc.Busy());
    view->Repaint();
    EXPECT_EQ(Base(133, 0), ColourToRgb(view->colors.scaleColor)) << "no ruler";
    EXPECT_EQ(Base(5, 135), ColourToRgb(view->colors.laneSeparatorColor)) << "the empty grid";
    Press(300);
    Move(400);
    Release(400);
    DoubleClick(100);
    Key(Qt::Key_End);
    view->ZoomIn();
    EXPECT_TRUE(selects.empty());
    EXPECT_TRUE(cursors.empty());
    EXPECT_EQ(view->cursorFrame(), 500u);
    EXPECT_EQ(view->visibleFrames(), 80000u);
    holdOperation = false;
    ASSERT_TRUE(WaitIdle(ui, doc));
}

// Columns of `layer` as the rows holding the wave colour: the waveform without what lies under it.
std::vector<std::vector<int>> WaveMask(const QImage& layer, QRgb wave) {
    std::vector<std::vector<int>> columns(layer.width());
    for (int x = 0; x < layer.width(); ++x)
        for (int y = R + 1; y < layer.height(); ++y)
            if (layer.pixel(x, y) == wave) columns[x].push_back(y);
    return columns;
}

TEST_F(RenderTest, PeakModeAt512AndRawModeAt511DrawTheSameColumns) {
    // Every 64 frames reach both extremes, which differ per channel.
    Load(2, Signal(2, 800 * 512 + 4096, [](std::uint32_t f, int c) {
             const int a = c == 0 ? 20000 : 8000;
             return static_cast<std::int16_t>((f / 32) % 2 ? a : -a);
         }));
    const QRgb wave = ColourToRgb(view->colors.waveColor);
    ShowRange(0, 800 * 512);
    ASSERT_EQ(view->framesPerPixel(), 512.0);
    const auto peak = WaveMask(view->baseLayer(), wave);
    ShowRange(0, 800 * 511);
    ASSERT_EQ(view->framesPerPixel(), 511.0);
    const auto raw = WaveMask(view->baseLayer(), wave);
    EXPECT_EQ(peak, raw);
    // Column 400 spans each lane's extremes: 20000 and 8000 at 786 units per pixel.
    const std::vector<int>& c = peak[401];
    EXPECT_NE(std::find(c.begin(), c.end(), 78 - 25), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), 78 + 25), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), 192 - 10), c.end());
    EXPECT_EQ(std::find(c.begin(), c.end(), 192 - 11), c.end());
}

TEST_F(RenderTest, SamplesGetSquaresAboveSixPixelsPerFrame) {
    Load(1, Signal(1, 1000, [](std::uint32_t, int) { return std::int16_t{6000}; }));
    const QRgb wave = ColourToRgb(view->colors.waveColor);
    const QRgb brush = ColourToRgb(view->colors.scaleColor);
    const int y = 135 - 15;  // 6000 / 393.2
    ShowRange(0, 100);       // 8 pixels per frame
    for (int px : {8, 16, 400}) {
        EXPECT_EQ(Base(px - 2, y - 2), wave) << px;
        EXPECT_EQ(Base(px + 2, y + 2), wave) << px;
        EXPECT_EQ(Base(px - 1, y - 1), brush) << px;
        EXPECT_EQ(Base(px + 1, y + 1), brush) << px;
        EXPECT_EQ(Base(px + 1, y), wave) << "the line to the next sample";
    }
    ShowRange(0, 133);  // Round(6.02) = 6 pixels per frame: lines only
    EXPECT_NE(Base(5, y - 1), brush);
    EXPECT_EQ(Base(5, y), wave);
}

}  // namespace
}  // namespace kestrune::test

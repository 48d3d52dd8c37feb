// The view on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2): its layers hold twice the
// pixels each way, the waveform and the ruler's text have detail at single device pixels, the
// rest covers whole logical pixels, and the screen shows the layers unscaled. The control is
// still 800 × 250 logical pixels, and its geometry stays in them.

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "tests/view/ViewFixture.h"
#include "view/ViewGeometry.h"

namespace kestrune::test {
namespace {

constexpr int R = 20;  // the ruler band, logical pixels

class HiDpiTest : public ViewTest {
  protected:
    bool Wave(int x, int y) const { return Base(x, y) == ColourToRgb(view->colors.waveColor); }
};

TEST_F(HiDpiTest, TheLayersHoldDevicePixelsWhileTheGeometryStaysLogical) {
    ASSERT_EQ(view->devicePixelRatioF(), 2.0) << "the suite runs at a scale factor of 2";
    Load(1, Signal(1, 800 * 200, [](std::uint32_t, int) { return std::int16_t{0}; }));
    for (const QImage* layer :
         {&view->baseLayer(), &view->selectionLayer(), &view->compositeLayer()}) {
        EXPECT_EQ(layer->size(), QSize(1600, 500));
        EXPECT_EQ(layer->devicePixelRatio(), 2.0);
    }
    EXPECT_EQ(view->framesPerPixel(), 200.0);
    EXPECT_EQ(view->viewWidth(), 800);
    view->ZoomFull();
    EXPECT_EQ(view->ScrollRange().singleStep, 2u * 800 * 200 / 800);  // (2 × visible) / width

    // The separator under the ruler covers logical row 20: device rows 40 and 41.
    const QRgb separator = ColourToRgb(0x969696);
    EXPECT_NE(Base(300, 2 * R - 1), separator);
    EXPECT_EQ(Base(300, 2 * R), separator);
    EXPECT_EQ(Base(300, 2 * R + 1), separator);
    EXPECT_NE(Base(300, 2 * R + 2), separator);

    // The selection's tint starts and ends at the device pixels of its logical columns.
    view->SetSelection(200 * 200, 400 * 200, true);
    for (int y : {2 * R + 2, 300, 499}) {
        const std::uint32_t tint = view->colors.selectionColor;
        EXPECT_EQ(Composite(399, y), Base(399, y)) << y;
        EXPECT_EQ(Composite(400, y), Tinted(Base(400, y), tint)) << y;
        EXPECT_EQ(Composite(799, y), Tinted(Base(799, y), tint)) << y;
        EXPECT_EQ(Composite(800, y), Base(800, y)) << y;
    }

    // The cursor mark covers its logical column, and moving it leaves no trace behind.
    for (std::uint32_t frame : {100u * 200, 101u * 200, 350u * 200}) {
        view->SetCursorFrame(frame);
        const int x = 2 * static_cast<int>(frame / 200);
        EXPECT_EQ(CursorColumns(250), (std::vector<int>{x, x + 1})) << frame;
    }
    // Its triangles, filled at device resolution and centred on the line: 14 device pixels
    // wide at the edge of the wave area, narrowing to the line's two.
    const int x = 700;
    for (int y : {2 * R, 499}) {
        EXPECT_EQ(CursorColumns(y),
                  (std::vector<int>{x - 6, x - 5, x - 4, x - 3, x - 2, x - 1, x, x + 1, x + 2,
                                    x + 3, x + 4, x + 5, x + 6, x + 7}))
            << y;
    }
    EXPECT_EQ(CursorColumns(2 * R + 4), (std::vector<int>{x, x + 1}));
    EXPECT_EQ(CursorColumns(2 * R + 2),
              (std::vector<int>{x - 3, x - 2, x - 1, x, x + 1, x + 2, x + 3, x + 4}));
}

TEST_F(HiDpiTest, ADragTintsTheDevicePixelsOfItsLogicalColumns) {
    Load(1, Signal(1, 800 * 200, [](std::uint32_t f, int) {
             return static_cast<std::int16_t>((f * 7919) % 20000 - 10000);
         }));
    const std::uint32_t tint = view->colors.selectionColor;
    Press(300);
    // Out to 500, back to 400 and past the anchor to 250: each move tints or restores strips,
    // whose edges fall on the device pixels of logical columns a and b.
    for (int x : {500, 400, 250}) {
        Move(x);
        const int a = std::min(x, 300), b = std::max(x, 300);
        for (int y : {60, 300, 480})
            for (int c :
                 {2 * a - 1, 2 * a, 2 * a + 1, 2 * b - 2, 2 * b - 1, 2 * b, 2 * b + 1, 999}) {
                if (c / 2 == x) continue;  // the cursor's line
                const bool inside = 2 * a <= c && c < 2 * b;
                EXPECT_EQ(Composite(c, y), inside ? Tinted(Base(c, y), tint) : Base(c, y))
                    << "moved to " << x << ", device pixel " << c << "," << y;
            }
    }
    Release(250);
}

TEST_F(HiDpiTest, TheWaveformHasDetailAtSingleDevicePixels) {
    // 200 frames per logical pixel, 100 per device column; every block of 100 frames swings to
    // ±24000 or ±6000 in turn, so neighbouring device columns differ. A drawing made at one
    // logical pixel per column and scaled up shows every column twice.
    Load(1, Signal(1, 800 * 200, [](std::uint32_t f, int) {
             const int a = (f / 100) % 2 ? 24000 : 6000;
             const std::uint32_t o = f % 100;
             return static_cast<std::int16_t>(o == 50 ? a : o == 60 ? -a : 0);
         }));
    ASSERT_EQ(view->framesPerPixel(), 200.0);
    // 24000 reaches about 122 device rows above the lane's centre, 6000 about 31: a row 100
    // above it crosses the tall swings only.
    const int row = 2 * view->laneCentre(0) - 100;
    int changes = 0;
    for (int x = 10; x < 1590; ++x) {
        if (Wave(x, row) != Wave(x + 1, row)) ++changes;
        ASSERT_EQ(Wave(x, row), x % 2 == 0) << "device column " << x;
    }
    EXPECT_EQ(changes, 1580);
}

TEST_F(HiDpiTest, RulerLabelsAreDrawnAtDeviceResolutionAndWholeAtTheEnds) {
    Load(1, Signal(1, 180 * 44100, [](std::uint32_t, int) { return std::int16_t{0}; }));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    QImage probe(1, 1, QImage::Format_ARGB32);
    probe.setDevicePixelRatio(2);
    const QFontMetrics metrics(font, &probe);
    const QRgb band = ColourToRgb(view->colors.scaleColor);
    // Ticks at 0, 133, … 798 (logical): the first label moves right to the edge, the last one
    // left so that it ends at the edge.
    const struct {
        QString text;
        int tick;
    } labels[] = {{"00:00.000", 0}, {"01:30.000", 399}, {"03:00.000", 798}};
    for (const auto& l : labels) {
        const int w = metrics.horizontalAdvance(l.text), h = metrics.height();
        const int left = l.tick == 0 ? 0 : l.tick == 798 ? 800 - w : l.tick - 10;
        QImage cell(2 * w, 2 * h, QImage::Format_ARGB32);
        cell.setDevicePixelRatio(2);
        cell.fill(band);
        {
            QPainter p(&cell);
            p.setFont(font);
            p.setPen(QColor::fromRgb(ColourToRgb(view->colors.textColor)));
            p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, l.text);
        }
        ASSERT_LE(2 * left + cell.width(), 1600) << l.text.toStdString();
        int unlikeNeighbours = 0;
        for (int j = 0; j < cell.height(); ++j)
            for (int i = 0; i < cell.width(); ++i) {
                ASSERT_EQ(Base(2 * left + i, 12 + j), cell.pixel(i, j))
                    << l.text.toStdString() << " at " << i << "," << j;
                if (i % 2 == 0 && cell.pixel(i, j) != cell.pixel(i + 1, j)) ++unlikeNeighbours;
            }
        EXPECT_GT(unlikeNeighbours, 0) << l.text.toStdString() << " is not scaled-up text";
    }
}

TEST_F(HiDpiTest, TheScreenShowsTheLayersPixelForPixel) {
    Load(1, Signal(1, 800 * 200, [](std::uint32_t f, int) {
             return static_cast<std::int16_t>((f * 7919) % 20000 - 10000);
         }));
    view->SetSelection(30000, 70000, true);
    view->SetCursorFrame(90000);
    const QImage& layer = view->compositeLayer();
    // The whole control, and a part of it that starts at an odd logical column.
    const QRect parts[] = {view->rect(), QRect(101, 17, 37, 80)};
    for (const QRect& part : parts) {
        const QImage shot = view->grab(part).toImage();
        ASSERT_EQ(shot.size(), part.size() * 2);
        const QImage expected = layer.copy(QRect(part.topLeft() * 2, part.size() * 2));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ASSERT_EQ(shot.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace kestrune::test

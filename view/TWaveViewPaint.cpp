// TWaveView's drawing: the full rebuild of the three layers, the cursor mark and its
// incremental move, and the selection tint. Coordinates are logical pixels until they reach a
// LayerRaster, which takes device pixels: Dev(x) and the helpers below convert them, and the
// waveform is computed per device column.

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "view/LayerRaster.h"
#include "view/TWaveSource.h"
#include "view/TWaveView.h"
#include "view/ViewGeometry.h"

namespace kestrune {

namespace {

constexpr int NoMark = INT_MIN / 2;
constexpr QRgb GradientTop = ColourToRgb(0x996C41);
constexpr QRgb GradientBottom = ColourToRgb(0x664020);
constexpr QRgb SeparatorColour = ColourToRgb(0x969696);
constexpr int TintAlpha = 100;
// The ruler's major ticks are this high; its labels start below them.
constexpr int MajorTick = 6;

QFont RulerFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    return font;
}

// The logical pixels [left, right) × [top, bottom) filled on a layer of ratio `dpr`.
void FillCells(LayerRaster& layer, double dpr, int left, int top, int right, int bottom, QRgb c) {
    layer.FillRect(DevicePx(left, dpr), DevicePx(top, dpr), DevicePx(right, dpr),
                   DevicePx(bottom, dpr), c);
}

// A logical line one pixel thick: row y from x1 to x2 (exclusive), or column x from y1 to y2.
void HLineCells(LayerRaster& layer, double dpr, int x1, int x2, int y, QRgb c) {
    FillCells(layer, dpr, x1, y, x2, y + 1, c);
}
void VLineCells(LayerRaster& layer, double dpr, int x, int y1, int y2, QRgb c) {
    FillCells(layer, dpr, x, y1, x + 1, y2, c);
}

// A dotted logical column: every other logical pixel from y1 down to y2 (exclusive).
void DottedCells(LayerRaster& layer, double dpr, int x, int y1, int y2, QRgb c) {
    for (int y = y1; y < y2; y += 2) FillCells(layer, dpr, x, y, x + 1, y + 1, c);
}

// Whole device pixels to a logical pixel, for strokes drawn at device resolution.
int Stroke(double dpr) {
    return std::max(1, static_cast<int>(std::lround(dpr)));
}

}  // namespace

int TWaveView::RulerLabelBottom() {
    return MajorTick + QFontMetrics(RulerFont()).height();
}

int TWaveView::Dev(int v) const {
    return DevicePx(v, dpr_);
}

void TWaveView::SyncLayerSizes() {
    viewWidth_ = width();
    viewHeight_ = height();
    // Below a ratio of 1 the layers stay at logical size and the painter shrinks them.
    dpr_ = std::max(devicePixelRatioF(), 1.0);
    const int w = std::max(Dev(viewWidth_), 1), h = std::max(Dev(viewHeight_), 1);
    for (QImage* layer : {&baseLayer_, &selectionLayer_, &compositeLayer_}) {
        if (layer->width() != w || layer->height() != h)
            *layer = QImage(w, h, QImage::Format_ARGB32);
        layer->setDevicePixelRatio(dpr_);
    }
}

void TWaveView::CopyStrip(const QImage& from, QImage& to, int left, int right) {
    LayerRaster(to).CopyFrom(LayerRaster(from), Dev(left), 0, Dev(right), Dev(viewHeight_));
}

void TWaveView::TintRect(QImage& layer, int left, int top, int right, int bottom,
                         std::uint32_t colour) {
    LayerRaster(layer).Tint(Dev(left), Dev(top), Dev(right), Dev(bottom), ColourToRgb(colour),
                            TintAlpha);
}

void TWaveView::Repaint() {
    DrawLayers();
    update();
}

void TWaveView::DrawLayers() {
    const bool ready = DocumentReady();
    if (ready) {
        KeepRangeInDocument();
        // An edit or an undo changes the length under the scroll bar: keep its range in step.
        ReportRange();
    }
    waveWidth_ = width();
    waveHeight_ = height() - rulerHeight_;
    SyncLayerSizes();

    LayerRaster base(baseLayer_);
    FillCells(base, dpr_, 0, 0, viewWidth_, viewHeight_, ColourToRgb(colors.scaleColor));
    base.VerticalGradient(0, Dev(rulerHeight_), Dev(waveWidth_), Dev(viewHeight_), GradientTop,
                          GradientBottom);
    HLineCells(base, dpr_, 0, viewWidth_, rulerHeight_, SeparatorColour);

    if (ready) {
        const int channels = std::min<int>(source_->Channels(), MaxChannels);
        DrawLevelScale(channels);
        framesPerPixel_ = ZoomOf(visibleFrames_, waveWidth_);
        if (timeRulerMs)
            DrawTimeRuler();
        else
            DrawSampleRuler();
        DrawWave(channels);
    } else {
        DrawEmptyState();
    }

    const LayerRaster baseRead(std::as_const(baseLayer_));
    const int w = baseLayer_.width(), h = baseLayer_.height();
    if (hasSelection_) {
        DrawSelectionLayer();
        LayerRaster(compositeLayer_)
            .CopyFrom(LayerRaster(std::as_const(selectionLayer_)), 0, 0, w, h);
    } else {
        LayerRaster(compositeLayer_).CopyFrom(baseRead, 0, 0, w, h);
        LayerRaster(selectionLayer_).CopyFrom(baseRead, 0, 0, w, h);
    }
    drawnCursorPx_ = DrawCursorMark() ? cursorPx_ : NoMark;
}

void TWaveView::DrawLevelScale(int n) {
    LayerRaster base(baseLayer_);
    levelScale_ = LevelScale(viewHeight_, n);
    const int A = static_cast<int>(std::nearbyint(32768 / levelScale_));
    for (int c = 0; c < n; ++c) {
        const int centre = LaneCentre(waveHeight_, n, c, rulerHeight_);
        laneCentre_[c] = centre;
        const QRgb fullScale = ColourToRgb(colors.fullScaleColor);
        HLineCells(base, dpr_, 0, waveWidth_, centre + A, fullScale);
        HLineCells(base, dpr_, 0, waveWidth_, centre - A, fullScale);
        if (n > 1 && c < n - 1) {
            const int y = LaneBoundary(waveHeight_, n, c, rulerHeight_);
            HLineCells(base, dpr_, 0, waveWidth_, y, ColourToRgb(colors.laneSeparatorColor));
        }
        HLineCells(base, dpr_, 0, waveWidth_, centre, ColourToRgb(colors.centreLineColor));
    }
}

void TWaveView::DrawWave(int n) {
    if (visibleFrames_ == 0 || n <= 0) return;
    LayerRaster base(baseLayer_);
    const QRgb pen = ColourToRgb(colors.waveColor);
    // Frames per device column, sample units per device row, the lanes' device rows.
    const double z = framesPerPixel_ / dpr_;
    const double s = levelScale_ / dpr_;
    const int columns = Dev(waveWidth_);
    std::array<int, MaxChannels> centre{}, prevX{}, prevY{};
    for (int c = 0; c < n; ++c) prevY[c] = centre[c] = Dev(laneCentre_[c]);

    if (z >= 1) {
        const bool peaks = z >= BlockFrames;
        const std::uint32_t blocks = PeakColumnBlocks(z);
        const auto rawCount = static_cast<std::uint32_t>(std::trunc(z)) + 1;
        std::int16_t hi[MaxChannels], lo[MaxChannels];
        for (int x = 0; x < columns; ++x) {
            TColumnExtremes e[MaxChannels];
            if (peaks) {
                const std::uint32_t b0 = PeakColumnFirstBlock(x, z, firstFrame_);
                source_->PeakColumns(b0, blocks, n, e);
            } else {
                std::fill_n(hi, n, std::int16_t{-32768});
                std::fill_n(lo, n, std::int16_t{32767});
                const std::uint32_t f0 =
                    static_cast<std::uint32_t>(std::trunc(x * z)) + firstFrame_;
                // Frames past the end are absent; a column without any reads as silence.
                if (!source_->RawExtremes(f0, rawCount, hi, lo)) {
                    std::fill_n(hi, n, std::int16_t{0});
                    std::fill_n(lo, n, std::int16_t{0});
                }
                for (int c = 0; c < n; ++c) e[c] = RawColumn(hi[c], lo[c]);
            }
            for (int c = 0; c < n; ++c) {
                const int y1 = SampleRow(centre[c], e[c].first, s);
                const int y2 = SampleRow(centre[c], e[c].second, s);
                base.Line(x, prevY[c], x + 1, y1, pen);
                base.Line(x + 1, y1, x + 1, y2, pen);
                prevY[c] = y2;
            }
        }
        return;
    }

    // Sample lines: fewer frames than columns, each sample joined to the next.
    const std::uint32_t count = visibleFrames_ + 1;
    if (lineSamples_.size() < std::size_t{count} * n) lineSamples_.resize(std::size_t{count} * n);
    const std::uint32_t got = source_->ReadFrames(firstFrame_, count, lineSamples_.data());
    // Squares mark the samples once they lie more than six logical pixels apart.
    const bool squares = std::nearbyint(1 / framesPerPixel_) > 6;
    const QRgb brush = ColourToRgb(colors.scaleColor);
    const int k = Stroke(dpr_);
    for (std::uint32_t m = 0; m < got; ++m) {
        const int px = static_cast<int>(std::nearbyint(m / z));
        for (int c = 0; c < n; ++c) {
            const int y = SampleRow(centre[c], lineSamples_[std::size_t{m} * n + c], s);
            base.Line(prevX[c], prevY[c], px, y, pen);
            prevX[c] = px;
            prevY[c] = y;
            if (squares)
                base.FrameRect(px - 2 * k, y - 2 * k, px + 2 * k + 1, y + 2 * k + 1, pen, brush, k);
        }
    }
}

namespace {

// Draws a ruler's ticks on `layer` (of device pixel ratio `dpr`, `width` logical pixels wide):
// nine minor ticks, the major tick, the dotted grid line and the label in an opaque cell at
// (x − 10, 6), moved inside the ruler at its ends (RulerLabelLeft). The text is drawn at the
// layer's device resolution.
void DrawRuler(QImage& layer, double dpr, int width, const TRuler& ruler, int rulerHeight,
               int viewHeight, const TViewColors& colours) {
    const QRgb text = ColourToRgb(colours.textColor);
    const QRgb grid = ColourToRgb(colours.gridColor);
    {
        LayerRaster base(layer);
        // Columns beyond the layer (a tick of an empty document lies at the far end of the int
        // range) draw nothing, and a stroke one pixel wide never runs past them.
        const auto column = [width](int x) { return x >= 0 && x < width; };
        for (const TRulerTick& t : ruler.ticks) {
            for (int i = 1; i <= 9; ++i) {
                const int minor = MinorTickPx(t.x, ruler.tickPx, i);
                if (column(minor)) VLineCells(base, dpr, minor, 0, 2, text);
            }
            if (!column(t.x)) continue;
            VLineCells(base, dpr, t.x, 0, MajorTick, text);
            DottedCells(base, dpr, t.x, rulerHeight, viewHeight, grid);
        }
    }
    QPainter painter(&layer);
    painter.setFont(RulerFont());
    painter.setPen(QColor::fromRgb(text));
    const QFontMetrics metrics = painter.fontMetrics();
    const QColor cell = QColor::fromRgb(ColourToRgb(colours.scaleColor));
    int prevRight = INT_MIN;
    for (const TRulerTick& t : ruler.ticks) {
        const QString label = QString::fromStdString(t.label);
        const int labelWidth = metrics.horizontalAdvance(label);
        const std::optional<int> left = RulerLabelLeft(t.x, labelWidth, width, prevRight);
        if (!left) continue;
        const QRect r(*left, MajorTick, labelWidth, metrics.height());
        painter.fillRect(r, cell);
        painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label);
        prevRight = *left + labelWidth;
    }
}

}  // namespace

void TWaveView::DrawTimeRuler() {
    const TRuler ruler = TimeRuler(firstFrame_, lastFrame_, source_->SampleRate(), waveWidth_);
    DrawRuler(baseLayer_, dpr_, waveWidth_, ruler, rulerHeight_, viewHeight_, colors);
}

void TWaveView::DrawSampleRuler() {
    visibleFrames_ = lastFrame_ - firstFrame_;
    const TRuler ruler = SampleRuler(firstFrame_, lastFrame_, framesPerPixel_);
    DrawRuler(baseLayer_, dpr_, waveWidth_, ruler, rulerHeight_, viewHeight_, colors);
}

void TWaveView::DrawEmptyState() {
    if (Background.isNull()) {
        DrawLevelScale(2);
        LayerRaster base(baseLayer_);
        const int step = waveWidth_ / 10;
        for (int k = 0; k <= 10; ++k)
            DottedCells(base, dpr_, k * step, rulerHeight_, viewHeight_,
                        ColourToRgb(colors.gridColor));
        return;
    }
    {
        LayerRaster base(baseLayer_);
        FillCells(base, dpr_, 0, rulerHeight_, waveWidth_, viewHeight_,
                  ColourToRgb(Backgroundcolor));
    }
    // The picture's own size, or less where the area is smaller, centred below the ruler.
    const QSizeF own = Background.deviceIndependentSize();
    const int areaHeight = viewHeight_ - rulerHeight_;
    const double scale =
        std::min({1.0, waveWidth_ / own.width(), std::max(areaHeight, 1) / own.height()});
    const QSize device(static_cast<int>(std::lround(own.width() * scale * dpr_)),
                       static_cast<int>(std::lround(own.height() * scale * dpr_)));
    // The corner on a pixel of the layer, so that nothing is resampled on the way.
    const QPointF corner(
        std::lround((waveWidth_ * dpr_ - device.width()) / 2) / dpr_,
        std::lround((rulerHeight_ + areaHeight / 2.0) * dpr_ - device.height() / 2.0) / dpr_);
    QPainter painter(&baseLayer_);
    painter.setClipRect(0, rulerHeight_, viewWidth_, viewHeight_ - rulerHeight_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The picture's colours as they are where it fits pixel for pixel; else smoothly scaled to
    // the layer's own pixels. The layer stays opaque.
    QImage shown = Background.size() == device
                       ? Background.convertToFormat(QImage::Format_RGB32)
                       : Background.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(dpr_);
    painter.drawImage(corner, shown);
}

void TWaveView::DrawSelectionLayer() {
    LayerRaster(selectionLayer_)
        .CopyFrom(LayerRaster(std::as_const(baseLayer_)), 0, 0, baseLayer_.width(),
                  baseLayer_.height());
    if (!hasSelection_ || !DocumentReady() || visibleFrames_ == 0) return;
    const auto within = [&](std::uint32_t f) { return f >= firstFrame_ && f <= lastFrame_; };
    if (!(within(selStart_) || within(selEnd_) ||
          (selStart_ < firstFrame_ && selEnd_ > lastFrame_)))
        return;
    const int x1 = selStart_ > firstFrame_ ? FramePx(selStart_) : 0;
    const int x2 = selEnd_ < lastFrame_ ? FramePx(selEnd_) : waveWidth_;
    TintRect(selectionLayer_, x1, rulerHeight_, x2, rulerHeight_ + waveHeight_,
             colors.selectionColor);
}

bool TWaveView::DrawCursorMark() {
    if (!DocumentReady() || !(firstFrame_ < cursorFrame_ && cursorFrame_ < lastFrame_))
        return false;
    cursorPx_ = FramePx(cursorFrame_);
    LayerRaster comp(compositeLayer_);
    const QRgb pen = ColourToRgb(colors.cursorColor);
    VLineCells(comp, dpr_, cursorPx_, rulerHeight_, viewHeight_, pen);
    // A filled triangle at each end, pointing into the wave area: 2k + 1 device rows, row i
    // reaching Round(1.5 × (2k − i)) device pixels beyond the line on either side (at k = 1:
    // seven, five and one pixels wide). k is the whole device pixels to a logical pixel, so the
    // mark stays within the four logical columns either side that MoveCursorMark restores.
    const int k = std::max(1, static_cast<int>(dpr_));
    const int left = Dev(cursorPx_), right = Dev(cursorPx_ + 1);
    const int top = Dev(rulerHeight_), bottom = Dev(viewHeight_);
    for (int i = 0; i <= 2 * k; ++i) {
        const int h = static_cast<int>(std::nearbyint(1.5 * (2 * k - i)));
        comp.FillRect(left - h, top + i, right + h, top + i + 1, pen);
        comp.FillRect(left - h, bottom - 1 - i, right + h, bottom - i, pen);
    }
    return true;
}

void TWaveView::MoveCursorMark() {
    viewWidth_ = width();
    viewHeight_ = height();
    cursorPx_ = visibleFrames_ != 0 ? FramePx(cursorFrame_) : 0;
    if (cursorPx_ == drawnCursorPx_) return;
    const int old = drawnCursorPx_;
    if (old != NoMark) {
        CopyStrip(selectionLayer_, compositeLayer_, old - 4, old + 4);
        update(QRect(old - 4, 0, 8, viewHeight_));
    }
    drawnCursorPx_ = DrawCursorMark() ? cursorPx_ : NoMark;
    if (drawnCursorPx_ != NoMark) update(QRect(cursorPx_ - 4, 0, 8, viewHeight_));
}

}  // namespace kestrune

// TWaveView's drawing: the full rebuild of the three layers, the cursor mark and its
// incremental move, and the selection tint.

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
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

QFont RulerFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    return font;
}

}  // namespace

void TWaveView::SyncLayerSizes() {
    viewWidth_ = width();
    viewHeight_ = height();
    for (QImage* layer : {&baseLayer_, &selectionLayer_, &compositeLayer_})
        if (layer->width() != viewWidth_ || layer->height() != viewHeight_)
            *layer =
                QImage(std::max(viewWidth_, 1), std::max(viewHeight_, 1), QImage::Format_ARGB32);
}

void TWaveView::CopyStrip(const QImage& from, QImage& to, int left, int right) {
    LayerRaster(to).CopyFrom(LayerRaster(from), left, 0, right, viewHeight_);
}

void TWaveView::TintRect(QImage& layer, int left, int top, int right, int bottom,
                         std::uint32_t colour) {
    LayerRaster(layer).Tint(left, top, right, bottom, ColourToRgb(colour), TintAlpha);
}

void TWaveView::Repaint() {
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
    base.FillRect(0, 0, viewWidth_, viewHeight_, ColourToRgb(colors.scaleColor));
    base.VerticalGradient(0, rulerHeight_, waveWidth_, viewHeight_, GradientTop, GradientBottom);
    base.Line(0, rulerHeight_, viewWidth_, rulerHeight_, SeparatorColour);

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
    if (hasSelection_) {
        DrawSelectionLayer();
        LayerRaster(compositeLayer_)
            .CopyFrom(LayerRaster(std::as_const(selectionLayer_)), 0, 0, viewWidth_, viewHeight_);
    } else {
        LayerRaster(compositeLayer_).CopyFrom(baseRead, 0, 0, viewWidth_, viewHeight_);
        LayerRaster(selectionLayer_).CopyFrom(baseRead, 0, 0, viewWidth_, viewHeight_);
    }
    drawnCursorPx_ = DrawCursorMark() ? cursorPx_ : NoMark;
    update();
}

void TWaveView::DrawLevelScale(int n) {
    LayerRaster base(baseLayer_);
    levelScale_ = LevelScale(viewHeight_, n);
    const int A = static_cast<int>(std::nearbyint(32768 / levelScale_));
    for (int c = 0; c < n; ++c) {
        const int centre = LaneCentre(waveHeight_, n, c, rulerHeight_);
        laneCentre_[c] = centre;
        base.Line(0, centre + A, waveWidth_, centre + A, ColourToRgb(colors.fullScaleColor));
        base.Line(0, centre - A, waveWidth_, centre - A, ColourToRgb(colors.fullScaleColor));
        if (n > 1 && c < n - 1) {
            const int y = LaneBoundary(waveHeight_, n, c, rulerHeight_);
            base.Line(0, y, waveWidth_, y, ColourToRgb(colors.laneSeparatorColor));
        }
        base.Line(0, centre, waveWidth_, centre, ColourToRgb(colors.centreLineColor));
    }
}

void TWaveView::DrawWave(int n) {
    if (visibleFrames_ == 0 || n <= 0) return;
    LayerRaster base(baseLayer_);
    const QRgb pen = ColourToRgb(colors.waveColor);
    const double z = framesPerPixel_;
    const double s = levelScale_;
    std::array<int, MaxChannels> prevX{}, prevY{};
    for (int c = 0; c < n; ++c) prevY[c] = laneCentre_[c];

    if (z >= 1) {
        const bool peaks = z >= BlockFrames;
        const std::uint32_t blocks = PeakColumnBlocks(z);
        const auto rawCount = static_cast<std::uint32_t>(std::trunc(z)) + 1;
        std::int16_t hi[MaxChannels], lo[MaxChannels];
        for (int x = 0; x < waveWidth_; ++x) {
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
                const int y1 = SampleRow(laneCentre_[c], e[c].first, s);
                const int y2 = SampleRow(laneCentre_[c], e[c].second, s);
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
    const bool squares = std::nearbyint(1 / z) > 6;
    const QRgb brush = ColourToRgb(colors.scaleColor);
    for (std::uint32_t m = 0; m < got; ++m) {
        const int px = static_cast<int>(std::nearbyint(m / z));
        for (int c = 0; c < n; ++c) {
            const int y = SampleRow(laneCentre_[c], lineSamples_[std::size_t{m} * n + c], s);
            base.Line(prevX[c], prevY[c], px, y, pen);
            prevX[c] = px;
            prevY[c] = y;
            if (squares) base.FrameRect(px - 2, y - 2, px + 3, y + 3, pen, brush);
        }
    }
}

namespace {

// Draws a ruler's ticks on `layer`: nine minor ticks, the major tick, the dotted grid line and
// the label in an opaque cell at (x − 10, 6).
void DrawRuler(QImage& layer, const TRuler& ruler, int rulerHeight, int viewHeight,
               const TViewColors& colours) {
    const QRgb text = ColourToRgb(colours.textColor);
    const QRgb grid = ColourToRgb(colours.gridColor);
    {
        LayerRaster base(layer);
        for (const TRulerTick& t : ruler.ticks) {
            for (int i = 1; i <= 9; ++i) {
                const int mx = MinorTickPx(t.x, ruler.tickPx, i);
                base.Line(mx, 0, mx, 2, text);
            }
            base.Line(t.x, 0, t.x, 6, text);
            base.DottedVLine(t.x, rulerHeight, viewHeight, grid);
        }
    }
    QPainter painter(&layer);
    painter.setFont(RulerFont());
    painter.setPen(QColor::fromRgb(text));
    const QFontMetrics metrics = painter.fontMetrics();
    const QColor cell = QColor::fromRgb(ColourToRgb(colours.scaleColor));
    for (const TRulerTick& t : ruler.ticks) {
        const QString label = QString::fromStdString(t.label);
        const QRect r(t.x - 10, 6, metrics.horizontalAdvance(label), metrics.height());
        painter.fillRect(r, cell);
        painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label);
    }
}

}  // namespace

void TWaveView::DrawTimeRuler() {
    const TRuler ruler = TimeRuler(firstFrame_, lastFrame_, source_->SampleRate(), waveWidth_);
    DrawRuler(baseLayer_, ruler, rulerHeight_, viewHeight_, colors);
}

void TWaveView::DrawSampleRuler() {
    visibleFrames_ = lastFrame_ - firstFrame_;
    const TRuler ruler = SampleRuler(firstFrame_, lastFrame_, framesPerPixel_);
    DrawRuler(baseLayer_, ruler, rulerHeight_, viewHeight_, colors);
}

void TWaveView::DrawEmptyState() {
    if (Background.isNull()) {
        DrawLevelScale(2);
        LayerRaster base(baseLayer_);
        const int step = waveWidth_ / 10;
        for (int k = 0; k <= 10; ++k)
            base.DottedVLine(k * step, rulerHeight_, viewHeight_, ColourToRgb(colors.gridColor));
        return;
    }
    LayerRaster(baseLayer_)
        .FillRect(0, rulerHeight_, waveWidth_, viewHeight_, ColourToRgb(Backgroundcolor));
    const int x = (waveWidth_ - Background.width()) / 2;
    const int y = rulerHeight_ + (viewHeight_ - Background.height()) / 2;
    QPainter painter(&baseLayer_);
    painter.setClipRect(0, rulerHeight_, viewWidth_, viewHeight_ - rulerHeight_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // An unscaled copy of the picture's colours; the layer stays opaque.
    painter.drawImage(x, y, Background.convertToFormat(QImage::Format_RGB32));
}

void TWaveView::DrawSelectionLayer() {
    LayerRaster(selectionLayer_)
        .CopyFrom(LayerRaster(std::as_const(baseLayer_)), 0, 0, viewWidth_, viewHeight_);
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
    const int x = cursorPx_, top = rulerHeight_, bottom = viewHeight_ - 1;
    comp.Line(x, top, x, viewHeight_, pen);
    comp.Line(x - 3, top, x + 3, top, pen);
    comp.Line(x + 3, top, x, top + 2, pen);
    comp.Line(x, top + 2, x - 3, top, pen);
    comp.Line(x - 3, bottom, x + 3, bottom, pen);
    comp.Line(x + 3, bottom, x, viewHeight_ - 3, pen);
    comp.Line(x, viewHeight_ - 3, x - 3, bottom, pen);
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

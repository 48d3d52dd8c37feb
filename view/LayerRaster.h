#pragma once

// Pixel-exact drawing on one of the view's ARGB32 layers: lines that leave out their end point,
// rectangles whose right and bottom edges are exclusive, a dotted vertical line, a vertical
// gradient, the constant-alpha tint and rectangle copies between layers. Everything is clipped
// to the layer. Used by TWaveView only; no allocation, no locking.

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kestrune {

// 0x00BBGGRR → an opaque QRgb.
constexpr QRgb ColourToRgb(std::uint32_t bbggrr) {
    return 0xFF000000u | ((bbggrr & 0xFFu) << 16) | (bbggrr & 0xFF00u) | ((bbggrr >> 16) & 0xFFu);
}

class LayerRaster {
  public:
    // `layer` must be ARGB32 and not shared with another QImage while the raster is in use.
    explicit LayerRaster(QImage& layer)
        : bits(reinterpret_cast<QRgb*>(layer.bits())),
          stride(static_cast<int>(layer.bytesPerLine() / 4)),
          w(layer.width()),
          h(layer.height()) {}
    // A raster that is only read from (the source of CopyFrom).
    explicit LayerRaster(const QImage& layer)
        : bits(const_cast<QRgb*>(reinterpret_cast<const QRgb*>(layer.constBits()))),
          stride(static_cast<int>(layer.bytesPerLine() / 4)),
          w(layer.width()),
          h(layer.height()) {}

    int width() const noexcept { return w; }
    int height() const noexcept { return h; }

    void Put(int x, int y, QRgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bits[static_cast<std::ptrdiff_t>(y) * stride + x] = c;
    }
    QRgb Get(int x, int y) const { return bits[static_cast<std::ptrdiff_t>(y) * stride + x]; }

    // Filled rectangle [left, right) × [top, bottom).
    void FillRect(int left, int top, int right, int bottom, QRgb c) {
        if (!Clip(left, top, right, bottom)) return;
        for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, c);
    }

    // A one-pixel line from (x1, y1) towards (x2, y2); the end point is not drawn.
    void Line(int x1, int y1, int x2, int y2, QRgb c) {
        if (y1 == y2) {
            if (y1 < 0 || y1 >= h) return;
            const int a = x1 <= x2 ? x1 : x2 + 1, b = x1 <= x2 ? x2 : x1 + 1;
            const int l = std::max(a, 0), r = std::min(b, w);
            if (l < r) std::fill(Row(y1) + l, Row(y1) + r, c);
            return;
        }
        if (x1 == x2) {
            if (x1 < 0 || x1 >= w) return;
            const int a = y1 <= y2 ? y1 : y2 + 1, b = y1 <= y2 ? y2 : y1 + 1;
            for (int y = std::max(a, 0), e = std::min(b, h); y < e; ++y) Row(y)[x1] = c;
            return;
        }
        // Bresenham, stepping along the longer axis, stopping before the end point.
        const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        int x = x1, y = y1;
        if (dx >= dy) {
            int err = 2 * dy - dx;
            for (int i = 0; i < dx; ++i) {
                Put(x, y, c);
                if (err > 0) {
                    y += sy;
                    err -= 2 * dx;
                }
                err += 2 * dy;
                x += sx;
            }
        } else {
            int err = 2 * dx - dy;
            for (int i = 0; i < dy; ++i) {
                Put(x, y, c);
                if (err > 0) {
                    x += sx;
                    err -= 2 * dy;
                }
                err += 2 * dx;
                y += sy;
            }
        }
    }

    // A dotted vertical line from y1 down to y2 (exclusive): every other pixel, from y1.
    void DottedVLine(int x, int y1, int y2, QRgb c) {
        if (x < 0 || x >= w) return;
        for (int y = y1; y < y2; y += 2)
            if (y >= 0 && y < h) Row(y)[x] = c;
    }

    // Outlined rectangle [left, right) × [top, bottom): an outline `stroke` pixels wide in `pen`,
    // inside in `brush`.
    void FrameRect(int left, int top, int right, int bottom, QRgb pen, QRgb brush, int stroke = 1) {
        if (right - left < 1 || bottom - top < 1) return;
        FillRect(left, top, right, bottom, pen);
        FillRect(left + stroke, top + stroke, right - stroke, bottom - stroke, brush);
    }

    // Rows top … bottom − 1 go linearly from `first` (top row) to `last` (bottom row).
    void VerticalGradient(int left, int top, int right, int bottom, QRgb first, QRgb last) {
        const int rows = bottom - top;
        for (int y = top; y < bottom; ++y) {
            const int num = y - top, den = std::max(rows - 1, 1);
            const auto mix = [&](int shift) {
                const int a = static_cast<int>((first >> shift) & 0xFF);
                const int b = static_cast<int>((last >> shift) & 0xFF);
                return static_cast<QRgb>((a * den + (b - a) * num + den / 2) / den) << shift;
            };
            FillRect(left, y, right, y + 1, 0xFF000000u | mix(16) | mix(8) | mix(0));
        }
    }

    // Blends `c` over [left, right) × [top, bottom) with constant alpha `alpha` of 255: each
    // component becomes (alpha × c + (255 − alpha) × old) / 255, rounded.
    void Tint(int left, int top, int right, int bottom, QRgb c, int alpha) {
        if (!Clip(left, top, right, bottom)) return;
        const int inv = 255 - alpha;
        const int r = alpha * static_cast<int>(qRed(c)), g = alpha * static_cast<int>(qGreen(c)),
                  b = alpha * static_cast<int>(qBlue(c));
        for (int y = top; y < bottom; ++y) {
            QRgb* p = Row(y);
            for (int x = left; x < right; ++x) {
                const QRgb o = p[x];
                p[x] = 0xFF000000u |
                       static_cast<QRgb>((r + inv * static_cast<int>(qRed(o)) + 127) / 255) << 16 |
                       static_cast<QRgb>((g + inv * static_cast<int>(qGreen(o)) + 127) / 255) << 8 |
                       static_cast<QRgb>((b + inv * static_cast<int>(qBlue(o)) + 127) / 255);
            }
        }
    }

    // Copies [left, right) × [top, bottom) from `from` (the same size) to this layer.
    void CopyFrom(const LayerRaster& from, int left, int top, int right, int bottom) {
        right = std::min(right, from.w);
        bottom = std::min(bottom, from.h);
        if (!Clip(left, top, right, bottom)) return;
        const auto bytes = static_cast<std::size_t>(right - left) * sizeof(QRgb);
        for (int y = top; y < bottom; ++y) std::memcpy(Row(y) + left, from.Row(y) + left, bytes);
    }

  private:
    QRgb* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    bool Clip(int& left, int& top, int& right, int& bottom) const {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, w);
        bottom = std::min(bottom, h);
        return left < right && top < bottom;
    }

    QRgb* bits;
    int stride;
    int w;
    int h;
};

}  // namespace kestrune

#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <cstdint>
#include <vector>

namespace umbrascope {

// Paints the blurred shadow of a stroke: the stroke's coverage rasterised into a mask limited
// to its bounds plus the blur's reach (at a lower resolution when the blur is wide), blurred
// by a separable Gaussian in single-precision floats over only the tiles the stroke reaches,
// and composited source-over at device resolution. Buffers are kept between calls, so one
// renderer per canvas makes steady frames allocation-free.
class GlowRenderer {
public:
    struct Stroke {
        const QPainterPath* path;  // device pixels
        double width;              // device pixels; round joins and caps
    };

    // Composites the shadow into `target` (Format_ARGB32_Premultiplied or Format_RGB32), of a
    // Gaussian of sigma = blur / 2 and peak opacity `alpha` × coverage, tinted r, g, b (0–1),
    // offset by (dx, dy). `clip` limits the pixels touched (device pixels).
    void paint(QImage& target, const QRect& clip, const Stroke& stroke, double dx, double dy, double blur,
               double r, double g, double b, double alpha);

    // The factor by which the mask is coarser than the device for a given sigma.
    static int downscaleFor(double sigma);

private:
    // Area of the target the shadow reaches, before clipping.
    QRect reach(const Stroke& stroke, double dx, double dy, double sigma) const;
    void ensureBuffers(int w, int h);
    void buildKernel(double sigma);
    void horizontalPass(int w, int h);
    void verticalPass(int w, int h);
    void composite(QImage& target, const QRect& area, int w, int h, int f, double r, double g, double b, double alpha);
    void clearUsed(int w, int h);

    QImage mask_;               // Alpha8 coverage; zero outside the part in use between calls
    std::vector<float> h_, v_;  // horizontal and full blur, same invariant
    std::vector<float> kernel_;
    int radius_ = 0;
    int tileW_ = 16;
    int words_ = 1;                      // 64-bit words of tile flags per row
    std::vector<std::uint64_t> maskOcc_, hOcc_, vOcc_;
    std::vector<float> row_;             // one mask row as floats
    QRect area_;                         // device rectangle the mask grid covers
};

}  // namespace umbrascope

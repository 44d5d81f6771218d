#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Canvas2D.h"
#include "engine/CanvasState.h"
#include "render/GlowRenderer.h"
#include "render/StrokeRasterizer.h"

namespace umbrascope::render {

// Canvas2D over QPainter, with a hand-made blurred shadow (QPainter has none). On a
// premultiplied or opaque QImage (the fast path the app, the saver and the renderer use),
// strokes are rasterised by StrokeRasterizer, whose coverage also feeds the shadow, and both
// are composited straight into the pixels: QPainter's own antialiased stroker costs several
// times more for these long thin curves. On any other device QPainter strokes and the shadow
// goes through a layer image.
//
// The rasteriser's and the glow's buffers live as long as the canvas: keep one canvas across
// frames (begin() points it at each frame's painter) and steady frames allocate nothing.
class QPainterCanvas final : public engine::StatefulCanvas {
public:
    // A canvas with no painter yet: call begin() before drawing.
    QPainterCanvas();
    // Draws with an active painter the caller owns; its transform applies.
    explicit QPainterCanvas(QPainter& painter);
    // Draws on the image, which must outlive the canvas; fastest with
    // Format_ARGB32_Premultiplied or Format_RGB32.
    explicit QPainterCanvas(QImage& image);
    ~QPainterCanvas() override;

    // Draws from now on with this active painter, from the default drawing state.
    void begin(QPainter& painter);

    void fillRect(double x, double y, double width, double height, const engine::CanvasColor& color) override;
    void strokePath(const engine::CanvasPath& path) override;

    QPainter& painter() { return *painter_; }
    const GlowRenderer& glowRenderer() const { return glow_; }
    const StrokeRasterizer& coverage() const { return coverage_; }

private:
    // The painter's transform when it is a uniform scale plus a translation.
    struct Similarity {
        double scale, tx, ty;
    };
    std::optional<Similarity> similarity() const;
    QRect visibleRect() const;
    void strokeDirect(QImage& target, const engine::CanvasPath& path, const Similarity& t);
    void strokeLayered(const engine::CanvasPath& path);
    // Blends the rasterised coverage in a colour onto the target's pixels, a row at a time.
    struct CoverageBlend {
        const StrokeRasterizer* coverage = nullptr;
        QRect area;  // device rows and columns to blend
        uchar* bits = nullptr;
        qsizetype stride = 0;
        float a = 0, r = 0, g = 0, b = 0;
        void row(int y) const;
        void all() const;
    };
    CoverageBlend coverageBlend(QImage& target, const QRect& visible, const engine::CanvasColor& color) const;

    std::unique_ptr<QPainter> owned_;
    QPainter* painter_ = nullptr;
    QPainterPath path_;
    StrokeRasterizer coverage_;
    GlowRenderer glow_;
    QImage layer_;
};

}  // namespace umbrascope::render

#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <optional>
#include <utility>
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

    // Draws from now on with this active painter, from the default drawing state. Strokes
    // deferred for an earlier painter and never flushed are dropped.
    void begin(QPainter& painter);

    // Deferred drawing (off after begin()): strokes drawn straight into the image wait, and
    // flush() draws them all in one pass over the rows, each row shadow by shadow and stroke by
    // stroke in the order they were given, while it is in cache. The pixels are the same as
    // drawing them one by one. Any other drawing flushes first; the caller must flush before
    // it reads the image or ends the painter.
    void setDeferred(bool deferred);
    // Fills `rects` (device pixels) with an opaque colour as the first step of the next flush,
    // as fillRect() would; false when that cannot be deferred (then nothing is done).
    bool deferFill(const std::vector<QRect>& rects, const engine::CanvasColor& color);
    void flush();
    // While set, flush() marks in `drawn` every pixel its strokes and shadows write, and
    // drewUntracked() tells whether a stroke was drawn another way since (then only a bound of
    // it is known). Fills are not marked.
    void trackDrawn(const DrawnTiles& drawn);
    bool drewUntracked() const { return untracked_; }

    void fillRect(double x, double y, double width, double height, const engine::CanvasColor& color) override;
    void strokePath(const engine::CanvasPath& path) override;

    QPainter& painter() { return *painter_; }
    // The first stroke's buffers, for checking that work stays bounded.
    const GlowRenderer& glowRenderer() const { return layer(0).glow; }
    const StrokeRasterizer& coverage() const { return layer(0).coverage; }
    const StrokeRasterizer& blurredCoverage() const { return layer(0).blurred; }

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
        float a = 0;  // opacity, 0–255
        BlendColor color;
        // A narrow glow read from nearness, with its stroke drawn over it in the same pass.
        bool withStroke = false;
        float strokeA = 0;
        BlendColor strokeColor;
        void row(int y) const;
        void glowAndStrokeRow(int y) const;
    };
    // One stroke drawn straight into the image, waiting for flush(): its coverage, its
    // prepared shadow and how it blends.
    struct Layer {
        StrokeRasterizer coverage;
        GlowRenderer glow;
        QRect glowArea;  // empty without a shadow to composite
        // A narrow shadow, rasterised from distances rather than blurred on a grid; its stroke
        // is read from the same cells.
        StrokeRasterizer blurred;
        CoverageBlend shadowBlend;
        CoverageBlend blend;
    };
    Layer& layer(std::size_t i) const;
    static CoverageBlend coverageBlend(const StrokeRasterizer& coverage, QImage& target, const QRect& visible,
                                       const engine::CanvasColor& color);
    // Drops deferred work without drawing it.
    void discard();

    std::unique_ptr<QPainter> owned_;
    QPainter* painter_ = nullptr;
    QPainterPath path_;
    // Kept across frames with their buffers; the first `pending_` wait for flush().
    mutable std::vector<std::unique_ptr<Layer>> layers_;
    std::size_t pending_ = 0;
    QImage* pendingTarget_ = nullptr;
    bool deferred_ = false;
    DrawnTiles drawn_;
    bool untracked_ = false;
    std::vector<QRect> fillRects_, activeFills_;
    // The pixel a deferred fill writes, worked out once per colour and format.
    std::uint32_t fillPixel_ = 0;
    std::optional<std::pair<engine::CanvasColor, QImage::Format>> fillOf_;
    QImage layer_;
};

}  // namespace umbrascope::render

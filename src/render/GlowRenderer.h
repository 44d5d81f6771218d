#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "render/DrawnTiles.h"
#include "render/PixelBlend.h"
#include "render/StrokeRasterizer.h"
#include "render/ZeroedBuffer.h"

namespace umbrascope::render {

// Paints the blurred shadow of a rasterised stroke: its coverage, on a coarser grid when the
// blur is wide, blurred by a separable Gaussian in single-precision floats over only the tiles
// the stroke reaches into 16-bit cells, and composited source-over at device resolution. The
// blur runs a grid row at a time as the composite asks for it, so the blurred grid is never
// held whole. Buffers are kept between calls, so one renderer per canvas makes steady frames
// allocation-free.
class GlowRenderer {
public:
    // Composites into `target` (Format_ARGB32_Premultiplied or Format_RGB32), within
    // `visible`, the coverage blurred by a Gaussian of sigma = blur / 2, tinted r, g, b (0–1)
    // with peak opacity `alpha` × coverage.
    void paint(QImage& target, const QRect& visible, const StrokeRasterizer& coverage, double blur, double r, double g,
               double b, double alpha);

    // paint() in steps, so that several shadows and strokes can share one pass over the rows:
    // prepare() readies the blur and returns the device area the shadow may change (empty when
    // there is nothing to draw); compositeRow() blurs what it needs and blends one row of it
    // into `line`, the target's row y, for rows of that area in increasing order, and marks in
    // `drawn` the pixels it may blend (by the grid row, so a cell's height at most beyond
    // them); finish() readies the renderer for the next shadow. The coverage may be read until
    // finish(), and must not change before; nor may the target's size.
    //
    // Given the stroke itself (its path, transform and width in device pixels, as `coverage`
    // was rasterised from), a blur grid coarser than the device takes the stroke rasterised
    // straight onto it, in place of reducing the device coverage: the same mass and spread at
    // a fraction of the work.
    struct Stroke {
        const engine::CanvasPath& path;
        double scale, tx, ty, width;
    };
    QRect prepare(const QImage& target, const QRect& visible, const StrokeRasterizer& coverage, double blur, double r,
                  double g, double b, double alpha, const Stroke* stroke = nullptr);
    void compositeRow(std::uint32_t* line, int y, const DrawnTiles& drawn = {});
    void finish();

    // The widest blur drawn, in device pixels: far above the strongest glow of the controls
    // on any screen, and low enough that a shadow's work and buffers stay bounded whatever
    // the settings say. Wider blurs are drawn at this width.
    static constexpr double kMaxBlur = 256;
    static double boundedBlur(double blur);

    // Cells the blur holds (its row and its ring), for checking that work stays bounded.
    std::size_t bufferedCells() const { return blur_.size() + h_.size(); }

    // How much coarser than the device the blur grid is for a given sigma.
    static double downscaleFor(double sigma);
    // Device pixels beyond the coverage that a shadow of this blur reaches.
    static int reachFor(double blur);

private:
    // Cells the blur sums at once, in registers.
    static constexpr int kBlock = 8;

    void ensureBuffers(int w, int h);
    void buildKernel(double sigma);
    // Shares the device's coverage into the grid of floats (h rows).
    void reduce(const StrokeRasterizer& coverage, double f, int h);
    // Rasterises the stroke at the grid's resolution, as the mask.
    void rasterizeOnGrid(const Stroke& stroke, double f, int w, int h);
    // Blurs grid row y of the mask along x into `out`.
    void horizontalRow(int y, int w, float* out);
    // The blur's steps: readies it for the shadow set up; blurs grid row y (rows in increasing
    // order), returning its cells, to be zeroed after use where vOcc_ flags them; and zeroes
    // what the shadow left in the buffers.
    void startBlur();
    const std::int16_t* blurredRow(int y);
    void endBlur();
    float* ringRow(int row);
    void startComposite(double r, double g, double b, double alpha);
    const float* upsampledRow(int row, int other, int w, double f, float threshold, const QRect& cols);
    // Zeroes the tiles of a row of w cells that its flags mark.
    template <class T>
    void zeroRow(T* cells, const std::uint64_t* occupied, int w) const;

    // The masks and the blurred rows hold coverage in the rasteriser's units of 1/kOne: the glow
    // is drawn at 8 bits, and 16-bit cells halve the grid's memory and the lines each pass moves.
    static constexpr float kOne = StrokeRasterizer::kOne;
    // The mask the horizontal pass reads, a row at a time: coverage rasterised onto the grid
    // (or onto the device's, offset in the grid), read from its sparse tiles; or, where the
    // device's coverage is reduced, a grid of floats.
    struct Source {
        const StrokeRasterizer* coverage = nullptr;
        int ox = 0, oy = 0;
    } source_;
    ZeroedFloats reduced_;
    // One row of the full blur; and the rows of the horizontal blur the vertical pass reads at
    // once, up to nextRow_ (the next row to blur horizontally). Zero between calls.
    ZeroedBuffer<std::int16_t> blur_;
    ZeroedFloats h_;
    int nextRow_ = 0;
    std::vector<float> kernel_;
    int radius_ = 0;
    int tileW_ = 8;
    int words_ = 1;  // 64-bit words of tile flags per row
    int stride_ = 0;
    std::vector<std::uint64_t> maskOcc_, hOcc_, vOcc_;
    std::vector<std::uint64_t> rowOcc_;  // the tiles of the mask row being read
    std::vector<const float*> rowPointers_;  // the horizontal blur's rows around the one blurred
    QRect grid_;  // device rectangle the blur grid covers
    std::vector<int> colIndex_;
    std::vector<float> colWeight_;
    // The coverage grid's columns: the cell each one shares into first, and the next one's weight.
    std::vector<int> cellOf_;
    std::vector<float> weightOf_;
    std::vector<float> scratch_;  // one row of cells; zero between rows
    StrokeRasterizer coarse_;     // the stroke on the grid
    // A grid row interpolated along x to device columns (relative to the grid's left edge):
    // `spans` are the columns it may change, `filled` the columns whose values are set (zero
    // elsewhere).
    struct UpRow {
        int row = -1;
        std::vector<std::pair<int, int>> spans, filled;
        ZeroedFloats values;
    };
    UpRow rows_[2];
    const DrawnTiles* drawn_ = nullptr;  // where the row being composited marks what it blends
    // The shadow being drawn: its grid (w × h cells of f device pixels), its area and colour.
    struct Shadow {
        int w = 0, h = 0;
        double f = 1;
        QRect area;
        float scale = 0, threshold = 0;
        BlendColor color;
    } shadow_;
};

}  // namespace umbrascope::render

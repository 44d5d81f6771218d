#pragma once

#include <cstdint>
#include <vector>

namespace umbrascope::engine {

// A colour with components and alpha in 0 … 1 (not premultiplied).
struct CanvasColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    bool operator==(const CanvasColor&) const = default;
};

// A figure of moves, quadratic curves and closes in surface coordinates (origin top-left,
// y down). Reused from frame to frame: clear() keeps the storage.
class CanvasPath {
public:
    enum class Verb : std::uint8_t { move, quad, close };

    struct Bounds {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool empty = true;
    };

    void clear() {
        verbs_.clear();
        coords_.clear();
    }
    void moveTo(double x, double y) {
        verbs_.push_back(Verb::move);
        coords_.push_back(x);
        coords_.push_back(y);
    }
    // A quadratic Bézier from the current point through control (cx, cy) to (x, y).
    void quadTo(double cx, double cy, double x, double y) {
        verbs_.push_back(Verb::quad);
        coords_.push_back(cx);
        coords_.push_back(cy);
        coords_.push_back(x);
        coords_.push_back(y);
    }
    // Joins the current point back to the last move's point and ends the figure.
    void close() { verbs_.push_back(Verb::close); }

    const std::vector<Verb>& verbs() const { return verbs_; }
    // Move: x, y. Quad: cx, cy, x, y. Close: nothing.
    const std::vector<double>& coords() const { return coords_; }

    // The box around every point and control point; it contains the whole curve.
    Bounds controlBounds() const {
        Bounds b;
        for (std::size_t i = 0; i + 1 < coords_.size(); i += 2) {
            const double x = coords_[i], y = coords_[i + 1];
            if (b.empty) {
                b = {x, y, x, y, false};
                continue;
            }
            if (x < b.minX) b.minX = x;
            if (x > b.maxX) b.maxX = x;
            if (y < b.minY) b.minY = y;
            if (y > b.maxY) b.maxY = y;
        }
        return b;
    }

    bool operator==(const CanvasPath&) const = default;

private:
    std::vector<Verb> verbs_;
    std::vector<double> coords_;
};

// The drawing operations a frame needs, in surface units (origin top-left, y down).
// The drawing state is: stroke colour (default opaque black), line width (default 1),
// line join and cap (default miter and butt), and the shadow (default none).
class Canvas2D {
public:
    virtual ~Canvas2D() = default;

    // Paints the rectangle with the colour, source-over. Never shadowed, whatever the state.
    virtual void fillRect(double x, double y, double width, double height, const CanvasColor& color) = 0;

    // Round line joins and round line caps for later strokes.
    virtual void setRoundJoinsAndCaps() = 0;

    // Pushes the whole drawing state; restore() pops it. A restore without a save is ignored.
    virtual void save() = 0;
    virtual void restore() = 0;

    // Every later stroke first paints its shadow beneath it: a copy of what the stroke paints,
    // offset by (dx, dy), blurred by a Gaussian of sigma = blur / 2 and tinted `color`. Its
    // opacity is color.a times the stroke's own opacity (colour alpha × coverage). A blur of 0
    // gives a sharp copy; a colour with alpha 0 turns the shadow off.
    virtual void setShadow(double dx, double dy, double blur, const CanvasColor& color) = 0;

    virtual void setStrokeColor(const CanvasColor& color) = 0;
    // Widths of 0 or less stroke nothing.
    virtual void setLineWidth(double width) = 0;

    // Strokes the path with the current colour, width, join, cap and shadow, source-over.
    // The path is not kept: the next stroke takes its own.
    virtual void strokePath(const CanvasPath& path) = 0;
};

}  // namespace umbrascope::engine

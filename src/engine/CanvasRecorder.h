/*
 * Keeps a record of drawing calls that can be read back or compared with another recording. Calls
 * land in one op list in call order, while fills and strokes also go to lists of their own, so the
 * n-th fill op belongs to the n-th Fill, and likewise for strokes.
 */
#pragma once

#include <optional>
#include <vector>

#include "engine/Canvas2D.h"
#include "engine/CanvasState.h"

namespace umbrascope::engine {

// A canvas that keeps what it was asked to draw, with the drawing state each stroke saw.
class CanvasRecorder final : public Canvas2D {
public:
    enum class Op { fillRect, setRoundJoinsAndCaps, save, restore, setShadow, setStrokeColor, setLineWidth, strokePath };

    using Shadow = CanvasShadow;
    struct Fill {
        double x = 0, y = 0, width = 0, height = 0;
        CanvasColor color;
        bool operator==(const Fill&) const = default;
    };
    struct Stroke {
        CanvasPath path;
        CanvasColor color;
        double width = 1;
        bool roundJoinsAndCaps = false;
        std::optional<Shadow> shadow;
        int saveDepth = 0;  // how many saves were open
        bool operator==(const Stroke&) const = default;
    };

    void fillRect(double x, double y, double width, double height, const CanvasColor& color) override;
    void setRoundJoinsAndCaps() override;
    void save() override;
    void restore() override;
    void setShadow(double dx, double dy, double blur, const CanvasColor& color) override;
    void setStrokeColor(const CanvasColor& color) override;
    void setLineWidth(double width) override;
    void strokePath(const CanvasPath& path) override;

    // Forgets everything, state included.
    void clear();

    // The references follow the recorder: later calls add to the lists they show, and clear()
    // empties them.
    const std::vector<Op>& ops() const { return ops_; }
    const std::vector<Fill>& fills() const { return fills_; }
    const std::vector<Stroke>& strokes() const { return strokes_; }
    // The same drawing, op for op.
    bool sameDrawing(const CanvasRecorder& other) const {
        // Ops carry no arguments, so two recordings that set different line widths but stroke
        // nothing afterwards still compare equal.
        return ops_ == other.ops_ && fills_ == other.fills_ && strokes_ == other.strokes_;
    }

private:
    CanvasStateStack state_;
    std::vector<Op> ops_;
    std::vector<Fill> fills_;
    std::vector<Stroke> strokes_;
};

}  // namespace umbrascope::engine

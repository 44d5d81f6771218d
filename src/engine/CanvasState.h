#pragma once

#include <optional>
#include <vector>

#include "engine/Canvas2D.h"

namespace umbrascope::engine {

// The blurred shadow every stroke paints beneath itself while it is set.
struct CanvasShadow {
    double dx = 0, dy = 0, blur = 0;
    CanvasColor color;
    bool operator==(const CanvasShadow&) const = default;
};

// The drawing state of a Canvas2D, with the defaults its rules give.
struct CanvasState {
    CanvasColor stroke;
    double width = 1;
    bool round = false;
    std::optional<CanvasShadow> shadow;
    bool operator==(const CanvasState&) const = default;
};

// The current drawing state and the saved ones beneath it, as every canvas keeps them.
class CanvasStateStack {
public:
    CanvasState& current() { return current_; }
    const CanvasState& current() const { return current_; }
    void save() { saved_.push_back(current_); }
    // A restore without a save is ignored.
    void restore() {
        if (saved_.empty()) return;
        current_ = saved_.back();
        saved_.pop_back();
    }
    // How many saves are open.
    int depth() const { return static_cast<int>(saved_.size()); }
    // Back to the defaults with nothing saved, keeping the storage.
    void reset() {
        current_ = {};
        saved_.clear();
    }

private:
    CanvasState current_;
    std::vector<CanvasState> saved_;
};

// A canvas whose state operations only change its state stack: the drawing backends derive
// from it and implement the drawing itself.
class StatefulCanvas : public Canvas2D {
public:
    void setRoundJoinsAndCaps() final { state_.current().round = true; }
    void save() final { state_.save(); }
    void restore() final { state_.restore(); }
    void setShadow(double dx, double dy, double blur, const CanvasColor& color) final {
        state_.current().shadow = CanvasShadow{dx, dy, blur, color};
    }
    void setStrokeColor(const CanvasColor& color) final { state_.current().stroke = color; }
    void setLineWidth(double width) final { state_.current().width = width; }

protected:
    CanvasStateStack state_;
};

}  // namespace umbrascope::engine

/*
 * Logs canvas calls as ops and keeps a live state stack, painting nothing. State calls change the
 * stack's current state, and a stroke copies that state along with the path, so later changes to
 * either leave recorded strokes as they were.
 */
#include "engine/CanvasRecorder.h"

namespace umbrascope::engine {

void CanvasRecorder::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    ops_.push_back(Op::fillRect);
    fills_.push_back({x, y, width, height, color});
}

void CanvasRecorder::setRoundJoinsAndCaps() {
    ops_.push_back(Op::setRoundJoinsAndCaps);
    state_.current().round = true;
}

void CanvasRecorder::save() {
    ops_.push_back(Op::save);
    state_.save();
}

// A restore with nothing saved is still logged, though the stack ignores it, so ops() may hold
// more restores than saves.
void CanvasRecorder::restore() {
    ops_.push_back(Op::restore);
    state_.restore();
}

void CanvasRecorder::setShadow(double dx, double dy, double blur, const CanvasColor& color) {
    ops_.push_back(Op::setShadow);
    state_.current().shadow = Shadow{dx, dy, blur, color};
}

void CanvasRecorder::setStrokeColor(const CanvasColor& color) {
    ops_.push_back(Op::setStrokeColor);
    state_.current().stroke = color;
}

void CanvasRecorder::setLineWidth(double width) {
    ops_.push_back(Op::setLineWidth);
    state_.current().width = width;
}

void CanvasRecorder::strokePath(const CanvasPath& path) {
    ops_.push_back(Op::strokePath);
    const CanvasState& st = state_.current();
    strokes_.push_back({path, st.stroke, st.width, st.round, st.shadow, state_.depth()});
}

void CanvasRecorder::clear() {
    state_.reset();
    ops_.clear();
    fills_.clear();
    strokes_.clear();
}

}  // namespace umbrascope::engine

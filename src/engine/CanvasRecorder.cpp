#include "engine/CanvasRecorder.h"

namespace umbrascope {

void CanvasRecorder::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    ops_.push_back(Op::fillRect);
    fills_.push_back({x, y, width, height, color});
}

void CanvasRecorder::setRoundJoinsAndCaps() {
    ops_.push_back(Op::setRoundJoinsAndCaps);
    state_.round = true;
}

void CanvasRecorder::save() {
    ops_.push_back(Op::save);
    stack_.push_back(state_);
}

void CanvasRecorder::restore() {
    ops_.push_back(Op::restore);
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
}

void CanvasRecorder::setShadow(double dx, double dy, double blur, const CanvasColor& color) {
    ops_.push_back(Op::setShadow);
    state_.shadow = Shadow{dx, dy, blur, color};
}

void CanvasRecorder::setStrokeColor(const CanvasColor& color) {
    ops_.push_back(Op::setStrokeColor);
    state_.stroke = color;
}

void CanvasRecorder::setLineWidth(double width) {
    ops_.push_back(Op::setLineWidth);
    state_.width = width;
}

void CanvasRecorder::strokePath(const CanvasPath& path) {
    ops_.push_back(Op::strokePath);
    strokes_.push_back({path, state_.stroke, state_.width, state_.round, state_.shadow, static_cast<int>(stack_.size())});
}

void CanvasRecorder::clear() {
    *this = CanvasRecorder();
}

}  // namespace umbrascope

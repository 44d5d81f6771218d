#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Canvas2D.h"
#include "engine/CanvasState.h"

namespace umbrascope::render {

// Canvas2D that writes an SVG document: paths of Q segments with stroke colour, opacity and
// width; a shadow becomes a blurred copy of the path (a Gaussian-blur filter) beneath it.
class SvgCanvas final : public engine::StatefulCanvas {
public:
    SvgCanvas(double width, double height);

    void fillRect(double x, double y, double width, double height, const engine::CanvasColor& color) override;
    void strokePath(const engine::CanvasPath& path) override;

    // The whole document, UTF-8.
    std::string document() const;

private:
    // The id of the blur filter of this standard deviation, defined once.
    std::string filterFor(double stdDeviation);

    double width_, height_;
    std::map<std::string, std::string> filters_;  // formatted deviation → id
    std::string defs_;
    std::string body_;
};

}  // namespace umbrascope::render

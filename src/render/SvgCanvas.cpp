/*
 * Records drawing calls as SVG markup. Rectangles and strokes are appended to body_ in call order,
 * which is also their paint order, while blur filters collect separately in defs_. Strokes take
 * width, colour and shadow from the current canvas state at the moment of the call, so later state
 * changes don't affect markup already written. document() joins the two strings inside an svg
 * element.
 */
#include "render/SvgCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using umbrascope::engine::CanvasColor;
using umbrascope::engine::CanvasPath;
using umbrascope::engine::CanvasShadow;
using umbrascope::engine::CanvasState;

namespace umbrascope::render {

namespace {

// Shortest fixed form with up to three decimals; non-finite values become 0 so the document
// always parses.
std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zero stripping stops at the point, so 100.000 becomes "100." and then "100", keeping its
    // whole-number zeros.
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.0001 prints as "-0.000" and is stripped to "-0".
    if (s == "-0") s = "0";
    return s;
}

// Drops alpha, which callers write as a separate opacity attribute. Clamping keeps each channel to
// two hex digits, so the text exactly fills buf with its terminator; 0.5 gives 127.5, rounded to
// 128, or "80".
std::string hexColor(const CanvasColor& c) {
    const auto channel = [](double v) {
        return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

double opacity(double a) { return std::clamp(std::isfinite(a) ? a : 0.0, 0.0, 1.0); }

std::string pathData(const CanvasPath& p) {
    std::string d;
    const auto& xy = p.coords();
    // Cursor into the flat coordinate list: a move consumes two values, a quad four and a close
    // none, so it must advance in step with the verbs.
    std::size_t c = 0;
    for (const auto verb : p.verbs()) {
        if (!d.empty()) d += ' ';
        switch (verb) {
            case CanvasPath::Verb::move:
                d += "M" + num(xy[c]) + " " + num(xy[c + 1]);
                c += 2;
                break;
            case CanvasPath::Verb::quad:
                d += "Q" + num(xy[c]) + " " + num(xy[c + 1]) + " " + num(xy[c + 2]) + " " + num(xy[c + 3]);
                c += 4;
                break;
            case CanvasPath::Verb::close:
                d += "Z";
                break;
        }
    }
    return d;
}

}  // namespace

SvgCanvas::SvgCanvas(double width, double height) : width_(width), height_(height) {}

void SvgCanvas::fillRect(double x, double y, double width, double height, const CanvasColor& color) {
    body_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) + "\" height=\"" + num(height) +
             "\" fill=\"" + hexColor(color) + "\"";
    // Left out when opaque, since SVG's default fill opacity is 1.
    if (opacity(color.a) < 1) body_ += " fill-opacity=\"" + num(opacity(color.a)) + "\"";
    body_ += "/>\n";
}

std::string SvgCanvas::filterFor(double stdDeviation) {
    // Keyed by the printed text, so deviations equal to three decimals share one filter.
    const std::string key = num(stdDeviation);
    if (const auto it = filters_.find(key); it != filters_.end()) return it->second;
    // Numbered by the size before insertion, giving glow0, then glow1.
    const std::string id = "glow" + std::to_string(filters_.size());
    filters_[key] = id;
    // The filter region covers the whole picture plus the blur's reach, whatever the path.
    const double reach = 3 * stdDeviation + 2;
    // For a deviation of 4 the reach is 14, so a picture 100 wide gets x = -14 and width 128.
    defs_ += "<filter id=\"" + id + "\" filterUnits=\"userSpaceOnUse\" x=\"" + num(-reach) + "\" y=\"" + num(-reach) +
             "\" width=\"" + num(width_ + 2 * reach) + "\" height=\"" + num(height_ + 2 * reach) +
             "\" color-interpolation-filters=\"sRGB\"><feGaussianBlur stdDeviation=\"" + key + "\"/></filter>\n";
    return id;
}

void SvgCanvas::strokePath(const CanvasPath& path) {
    const CanvasState& state = state_.current();
    // Written as a negated comparison so that a NaN width is rejected too.
    if (!(state.width > 0) || path.verbs().empty()) return;
    const std::string d = pathData(path);
    std::string common = " fill=\"none\" stroke-width=\"" + num(state.width) + "\"";
    if (state.round) common += " stroke-linejoin=\"round\" stroke-linecap=\"round\"";

    // The shadow is written first so that the stroke paints over it.
    if (state.shadow) {
        const CanvasShadow& s = *state.shadow;
        // The shadow fades with the stroke: two alphas of 0.5 give 0.25.
        const double a = opacity(s.color.a) * opacity(state.stroke.a);
        if (a > 0) {
            body_ += "<path class=\"shadow\" d=\"" + d + "\"" + common + " stroke=\"" + hexColor(s.color) +
                     "\" stroke-opacity=\"" + num(a) + "\"";
            if (s.dx != 0 || s.dy != 0) body_ += " transform=\"translate(" + num(s.dx) + " " + num(s.dy) + ")\"";
            // Canvas shadow blur is twice the Gaussian's standard deviation, hence the halving.
            if (s.blur > 0) body_ += " filter=\"url(#" + filterFor(s.blur / 2) + ")\"";
            body_ += "/>\n";
        }
    }
    body_ += "<path d=\"" + d + "\"" + common + " stroke=\"" + hexColor(state.stroke) + "\" stroke-opacity=\"" +
             num(opacity(state.stroke.a)) + "\"/>\n";
}

// Leaves the recorded markup unchanged, so it can be called again after more drawing.
std::string SvgCanvas::document() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width_) + "\" height=\"" +
           num(height_) + "\" viewBox=\"0 0 " + num(width_) + " " + num(height_) + "\">\n";
    if (!defs_.empty()) out += "<defs>\n" + defs_ + "</defs>\n";
    out += body_;
    out += "</svg>\n";
    return out;
}

}  // namespace umbrascope::render

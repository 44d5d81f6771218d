#pragma once

#include <array>

#include "engine/Canvas2D.h"
#include "engine/OrganicMotion.h"
#include "engine/ShapeCache.h"
#include "settings/VyrnSettings.h"

namespace umbrascope::engine {

// Everything of the engine a frame's strands are made from.
struct FrameInputs {
    const VyrnSettings& settings;
    double timeMs;
    int stage;
    double m;                  // morph progress, 0 while holding
    const ShapeData& current;  // outline held or morphed from
    const ShapeData& next;     // morph target (the current outline while holding)
    const std::array<int, 3>& shifts;
    const std::array<NoiseChannel, 3>& noises;  // buffers already filled for timeMs and m
    const FreeStrand& free;
    const std::array<RGBColor, 3>& colors;
};

// The roles the strands play, rotated by the stage counter.
enum class StrandRole { main, echo, free };
StrandRole strandRole(int strand, int stage);

// Paints frames: background, then three strands projected from the outlines.
class FrameRenderer {
public:
    struct Point {
        double x = 0, y = 0;
    };

    // The largest values of the look settings a frame draws with: the top of each control's
    // range. A stored value beyond them (a hand-edited document, a broadcast) draws as the
    // limit, so no setting makes a frame cost more than the controls can.
    static constexpr double kMaxScale = 1.4;
    static constexpr double kMaxStroke = 2.0;
    static constexpr double kMaxGlowIntensity = 1.0;
    static constexpr double kMaxTilt = 0.45;
    static constexpr double kMaxRipple = 0.06;
    static constexpr double kMaxSpread = 0.14;
    static constexpr double kMaxNoise = 0.09;
    // The look settings as a frame draws them; the stored ones stay as they are.
    struct Look {
        double scale, stroke, glowIntensity, tilt, ripple, spread, noise;
    };
    static Look drawnLook(const VyrnSettings& stored);

    static CanvasColor backgroundColor(const VyrnSettings& settings);
    // Surface units per stroke unit: the smaller side over 760, limited to 0.65 … 1.6.
    static double lineScale(double width, double height);

    void drawBackground(Canvas2D& canvas, double width, double height, const VyrnSettings& settings) const;
    // The surface must be larger than 1 × 1.
    void drawStrands(Canvas2D& canvas, double width, double height, const FrameInputs& in);

    // The last strand's projected samples.
    const std::array<Point, 160>& projectedPts() const { return projected_; }

private:
    std::array<Point, 160> projected_{};
    CanvasPath path_;
};

}  // namespace umbrascope::engine

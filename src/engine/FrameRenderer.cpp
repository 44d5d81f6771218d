/*
 * Paints a plain background and three glowing closed strands. A strand's role picks the two curves
 * it morphs between; the blended samples are tilted, projected in perspective and joined into one
 * smooth loop, which is stroked. The point array and the path are reused from strand to strand, so
 * they hold just the latest one. The noise and free-strand buffers must be filled for the frame's
 * time before the strands are drawn.
 */
#include "engine/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/EngineTuning.h"
#include "engine/TrigTable.h"

namespace umbrascope::engine {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kViewerDistance = 3.8;  // outline units from the viewer to the strands' plane

CanvasColor fromRGB(const RGBColor& c, double alpha) { return {c.r / 255, c.g / 255, c.b / 255, alpha}; }

}  // namespace

StrandRole strandRole(int strand, int stage) {
    // The second remainder brings negative stages into 0 … 2: stage -1 gives -1, then 2. At stage
    // 0 strand 1 is main, 0 echo and 2 free; at stage 1 strand 2 is main, 1 echo and 0 free.
    const int st = ((stage % 3) + 3) % 3;
    if (strand == (st + 1) % 3) return StrandRole::main;
    if (strand == st) return StrandRole::echo;
    return StrandRole::free;
}

CanvasColor FrameRenderer::backgroundColor(const VyrnSettings& settings) {
    switch (settings.backgroundMode) {
        case BackgroundMode::pureBlack:
            return {0, 0, 0, 1};
        case BackgroundMode::orvelCharcoal:
            return fromRGB({19, 19, 21}, 1);
        case BackgroundMode::custom:
            return fromRGB(settings.customBackground, 1);
    }
    // A mode that matches no case falls back to opaque black.
    return {0, 0, 0, 1};
}

double FrameRenderer::lineScale(double width, double height) {
    // A 1920 × 1080 surface gives 1080 / 760 ≈ 1.42. The limits take hold below a smaller side of
    // 494 and above 1216.
    return std::clamp(std::min(width, height) / 760.0, 0.65, 1.6);
}

void FrameRenderer::drawBackground(Canvas2D& canvas, double width, double height,
                                       const VyrnSettings& settings) const {
    canvas.fillRect(0, 0, width, height, backgroundColor(settings));
}

FrameRenderer::Look FrameRenderer::drawnLook(const VyrnSettings& s) {
    // A value that is not a number draws as its default; the others are held to the widest
    // range the controls offer, keeping their sign.
    const VyrnSettings& d = VyrnSettings::defaultSettings();
    // NaN has to be caught first: its comparisons are all false, so the clamp would not replace
    // it. Infinities end at the limit.
    const auto bound = [](double v, double fallback, double limit) {
        return std::isnan(v) ? fallback : std::clamp(v, -limit, limit);
    };
    return {bound(s.scale, d.scale, kMaxScale),           bound(s.stroke, d.stroke, kMaxStroke),
            bound(s.glowIntensity, d.glowIntensity, kMaxGlowIntensity), bound(s.tilt, d.tilt, kMaxTilt),
            bound(s.ripple, d.ripple, kMaxRipple),        bound(s.spread, d.spread, kMaxSpread),
            bound(s.noise, d.noise, kMaxNoise)};
}

void FrameRenderer::drawStrands(Canvas2D& canvas, double w, double h, const FrameInputs& in) {
    const VyrnSettings& st = in.settings;
    const Look look = drawnLook(st);
    const double t = in.timeMs;
    const double m = in.m;
    // Zero at both ends of a morph and 0.6 at m = 0.5, so outlines lose detail on the way and
    // regain it.
    const double dip = tuning::dipAmount * std::sin(kPi * m);
    const double beta = st.breathing ? 1 + 0.04 * std::sin(0.0011 * t) : 1.0;
    const double cx = w / 2 + w * 0.012 * std::sin(0.00045 * t);
    const double cy = h / 2 + h * 0.022 * std::cos(0.0004 * t);
    const double d = std::min(w, h);
    // Surface units per outline unit: 340 on a 1000 × 1000 surface at scale 1 without breathing.
    const double r = beta * d * 0.34 * look.scale;
    const double tiltA = look.tilt * std::sin(0.0005 * t);
    const double tiltB = look.tilt * 1.3 * std::sin(0.0004 * t + 1);
    const double cosA = std::cos(tiltA), sinA = std::sin(tiltA);
    const double cosB = std::cos(tiltB), sinB = std::sin(tiltB);
    const double lambda = lineScale(w, h);
    const double widen = 1 + look.spread * (1 + 0.2 * std::sin(0.0008 * t));

    canvas.setRoundJoinsAndCaps();

    const SampleTrig& tt = SampleTrig::shared();
    std::array<double, kSamples> ripple{};

    for (int s = 0; s < 3; ++s) {
        const auto su = static_cast<std::size_t>(s);
        const StrandRole role = strandRole(s, in.stage);
        double z0 = 0, z1 = 0, dim = 0;
        // Depth and dimming end where the strand's next role begins: main sinks to echo's -0.04,
        // echo to free's 0, free rises to main's 0.02. Changing one value alone makes strands jump
        // when the stage advances.
        switch (role) {
            case StrandRole::main: z0 = 0.02, z1 = -0.04, dim = 0; break;
            case StrandRole::echo: z0 = -0.04, z1 = 0, dim = m; break;
            case StrandRole::free: z0 = 0, z1 = 0.02, dim = 1 - m; break;
        }
        const double z = z0 + m * (z1 - z0);
        const int sigma = in.shifts[su];

        // Ripple along the normal: two waves (7 and 10 around) travelling in opposite
        // directions, with a per-strand phase.
        {
            const double ca = 2.1 * s - tuning::waveSpeed * t, sa = std::sin(ca), cca = std::cos(ca);
            const double cb = 0.7 * tuning::waveSpeed * t + s, sb = std::sin(cb), ccb = std::cos(cb);
            // This pass assigns and the next one adds its wave and applies the setting to the sum,
            // so their order matters. The weights 0.65 and 0.35 add up to 1, which keeps the
            // ripple within the setting.
            SampleTrig::forEachSample(static_cast<long long>(tuning::waveK), [&](std::size_t q, std::size_t idx) {
                ripple[q] = 0.65 * (tt.sin[idx] * cca + tt.cos[idx] * sa);
            });
            SampleTrig::forEachSample(10, [&](std::size_t q, std::size_t idx) {
                ripple[q] = look.ripple * (ripple[q] + 0.35 * (tt.sin[idx] * ccb + tt.cos[idx] * sb));
            });
        }
        const NoiseChannel& noise = in.noises[su];
        auto outline = [&](const ShapeData& shape, int q, bool widened, double& x, double& y) {
            const auto qu = static_cast<std::size_t>(q);
            const double dx = noise.buf[3 * qu], dy = noise.buf[3 * qu + 1], v = noise.buf[3 * qu + 2];
            // The two low-detail weights combine without passing 1 while v is in 0 … 1: v = 1 and
            // dip = 0.6 give 0.25 + 0.6 × 0.75 = 0.7.
            const double lw = tuning::softAmount * v + dip * (1 - tuning::softAmount * v);
            const double rho = ripple[qu];
            x = shape.full[2 * qu] + lw * (shape.low[2 * qu] - shape.full[2 * qu]) + dx + rho * shape.nrm[2 * qu];
            y = shape.full[2 * qu + 1] + lw * (shape.low[2 * qu + 1] - shape.full[2 * qu + 1]) + dy +
                rho * shape.nrm[2 * qu + 1];
            if (widened) {
                x *= widen;
                y *= widen;
            }
        };
        auto freeCurve = [&](int q, double& x, double& y) {
            x = in.free.buf[2 * static_cast<std::size_t>(q)];
            y = in.free.buf[2 * static_cast<std::size_t>(q) + 1];
        };
        auto fromCurve = [&](int q, double& x, double& y) {
            switch (role) {
                case StrandRole::main: outline(in.current, q, false, x, y); break;
                case StrandRole::echo: outline(in.current, q, true, x, y); break;
                case StrandRole::free: freeCurve(q, x, y); break;
            }
        };
        // The target is the curve of the role that follows: main becomes the widened echo, echo
        // the free strand, free the unwidened main. The handover is seamless once the stage
        // advances and the next outline becomes the current one.
        auto toCurve = [&](int q, double& x, double& y) {
            switch (role) {
                case StrandRole::main: outline(in.next, q, true, x, y); break;
                case StrandRole::echo: freeCurve(q, x, y); break;
                case StrandRole::free: outline(in.next, q, false, x, y); break;
            }
        };

        bool finite = true;
        for (int k = 0; k < kSamples; ++k) {
            double x = 0, y = 0;
            fromCurve(k, x, y);
            if (m > 0) {
                // Wraps the shifted index for shifts of either sign: with 160 samples, k = 2 and a
                // shift of -5 give -3, then 157.
                const int q = ((k + sigma) % kSamples + kSamples) % kSamples;
                double tx = 0, ty = 0;
                toCurve(q, tx, ty);
                x += m * (tx - x);
                y += m * (ty - y);
            }
            // Tilt about the vertical axis, then the horizontal one, then perspective.
            const double x1 = cosB * x - sinB * z;
            const double zb = sinB * x + cosB * z;
            const double y2 = cosA * y - sinA * zb;
            const double z2 = sinA * y + cosA * zb;
            // Points nearer the viewer grow: z2 = 0 gives 1, z2 = 0.2 gives 3.8 / 3.6 ≈ 1.06.
            const double f = kViewerDistance / (kViewerDistance - z2);
            Point& p = projected_[static_cast<std::size_t>(k)];
            p.x = cx + r * x1 * f;
            p.y = cy + r * y2 * f;
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        }
        // Absurd settings (a scale of 1e300) would hand the backend coordinates it cannot
        // rasterise; such a strand is left out rather than risking the whole frame.
        if (!finite) continue;

        // A smooth closed loop through the midpoints, pulled towards the samples.
        path_.clear();
        auto mid = [&](int a, int b) {
            const Point& p = projected_[static_cast<std::size_t>(a)];
            const Point& q = projected_[static_cast<std::size_t>(b)];
            return Point{(p.x + q.x) / 2, (p.y + q.y) / 2};
        };
        // Samples serve as control points and midpoints as joints. Neighbouring curves share the
        // direction of the line between two samples at their joint, so no corner shows. The last
        // pass wraps to sample 0 and ends exactly here.
        const Point start = mid(kSamples - 1, 0);
        path_.moveTo(start.x, start.y);
        for (int l = 1; l <= kSamples; ++l) {
            const Point& c = projected_[static_cast<std::size_t>(l - 1)];
            const Point e = mid(l - 1, l % kSamples);
            path_.quadTo(c.x, c.y, e.x, e.y);
        }
        path_.close();

        const RGBColor& rgb = in.colors[su];
        const double alpha = 0.92 * (1 - 0.5 * dim);
        // The base width follows the strand's index, not its role, so it stays with the strand
        // through the stages. Full dimming takes off 30 %: 2.4 becomes 1.68 before scaling.
        const double width = (1 - 0.3 * dim) * lambda * (s == 0 ? 2.4 : 1.9) * look.stroke;
        // Keeps glow, colour and width from outlasting this strand; the round joins were set
        // before the save and remain.
        canvas.save();
        // The canvas multiplies the shadow's alpha by the stroke's own, so the glow fades faster
        // than the line: at alpha 0.46 and full intensity it is about 0.21.
        if (st.glowEnabled)
            canvas.setShadow(0, 0, lambda * look.glowIntensity * 14, fromRGB(rgb, alpha * look.glowIntensity));
        canvas.setStrokeColor(fromRGB(rgb, alpha));
        canvas.setLineWidth(width);
        canvas.strokePath(path_);
        canvas.restore();
    }
}

}  // namespace umbrascope::engine

/*
 * Draws frames into a CanvasRecorder and compares the recorded operations, strokes and path
 * coordinates with values worked out in the tests. A pinned random source makes two engines with
 * equal settings comparable point by point. Each test builds an engine, some force its stage and
 * morph phase through EngineTestAccess, and drawn() then records the picture together with the
 * clock. The position tests read shapes, noise buffers and shifts after the draw, so their
 * formulas work on the state that painted the frame. Forced state must be in place before drawing,
 * and the morph before computeShifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/CanvasRecorder.h"
#include "support/EngineSupport.h"
#include "support/EngineTestAccess.h"
#include "support/TestLibrary.h"

using namespace umbrascope;

using umbrascope::engine::CanvasColor;
using umbrascope::engine::CanvasPath;
using umbrascope::engine::CanvasRecorder;
using umbrascope::engine::EngineTestAccess;
using umbrascope::engine::FrameRenderer;
using umbrascope::engine::PointList;
using umbrascope::engine::ShapeData;
using umbrascope::engine::StrandRole;
using umbrascope::engine::strandRole;

using Access = EngineTestAccess;
using Op = CanvasRecorder::Op;
using test::options;
using test::pinned;

namespace {

constexpr double kPi = std::numbers::pi;

// Two wobbly outlines of about one unit: a circle with a three-lobed and a two-lobed term.
std::shared_ptr<const VyrnDataset> twoCreatures() {
    // Each creature owns 16 values, two per signed frequency, so the second one starts at index
    // 16. Within a creature +1 sits at offset 0, −2 at offsets 6 and 7 and +3 at offset 8.
    std::vector<std::int16_t> coeffs(2 * 16, 0);
    coeffs[0] = 800;   // +1
    coeffs[8] = 60;    // +3
    coeffs[16] = 900;  // +1
    coeffs[22] = -70;  // −2
    coeffs[23] = 40;
    std::vector<VyrnItem> items{{0, 1, "One", {200, 10, 20}, {30, 40, 50}, {}},
                                {1, 2, "Two", {60, 70, 80}, {90, 100, 110}, {}}};
    return VyrnDataset::fromParts(4, 1000, std::move(items), std::move(coeffs));
}

// Settings without any motion that moves points, so outlines project plainly.
VyrnSettings still() {
    VyrnSettings s;
    s.tilt = 0;
    s.noise = 0;
    s.ripple = 0;
    s.spread = 0;
    s.breathing = false;
    return s;
}

struct Frame {
    CanvasRecorder rec;
    double timeMs = 0;
};

Frame drawn(VyrnFourierEngine& engine, double w, double h) {
    Frame f;
    engine.draw(f.rec, w, h);
    f.timeMs = engine.timeMs();
    return f;
}

// Collects the control point of each quadratic, which is the strand's own sample; the end points
// are only midpoints between samples. Coordinates lie in one flat list: a move takes two numbers,
// a quadratic four with the control first, a close none. After the move c is 2, so the first
// control is at 2 and 3, its end at 4 and 5, and the next control at 6.
std::vector<std::pair<double, double>> controls(const CanvasPath& p) {
    std::vector<std::pair<double, double>> out;
    std::size_t c = 0;
    for (auto v : p.verbs()) {
        if (v == CanvasPath::Verb::move) c += 2;
        if (v == CanvasPath::Verb::quad) {
            out.emplace_back(p.coords()[c], p.coords()[c + 1]);
            c += 4;
        }
    }
    return out;
}

}  // namespace

TEST(Frame, BackgroundColourPerMode) {
    const auto lib = twoCreatures();
    struct Case {
        BackgroundMode mode;
        CanvasColor want;
    };
    const std::vector<Case> cases{{BackgroundMode::pureBlack, {0, 0, 0, 1}},
                                  {BackgroundMode::orvelCharcoal, {19 / 255.0, 19 / 255.0, 21 / 255.0, 1}},
                                  {BackgroundMode::custom, {12 / 255.0, 12 / 255.0, 14 / 255.0, 1}}};
    for (const auto& c : cases) {
        VyrnSettings s;
        s.backgroundMode = c.mode;
        VyrnFourierEngine engine(*lib, s, options(pinned({0.3})));
        const Frame f = drawn(engine, 640, 480);
        ASSERT_FALSE(f.rec.fills().empty());
        EXPECT_EQ(f.rec.ops().front(), Op::fillRect);
        EXPECT_EQ(f.rec.fills().front(), (CanvasRecorder::Fill{0, 0, 640, 480, c.want})) << rawValue(c.mode);
        EXPECT_EQ(f.rec.strokes().size(), 3u);
    }
}

TEST(Frame, OnlyTheBackgroundForAnEmptyLibraryOrATinySurface) {
    const auto lib = twoCreatures();
    const auto empty = VyrnDataset::empty();
    struct Case {
        const char* name;
        const VyrnDataset* library;
        double w, h;
    };
    const std::vector<Case> cases{{"empty library", empty.get(), 800, 600}, {"1 × 400", lib.get(), 1, 400},
                                  {"400 × 1", lib.get(), 400, 1},         {"0 × 0", lib.get(), 0, 0},
                                  {"negative", lib.get(), -5, 300},      {"NaN", lib.get(), std::nan(""), 300}};
    for (const auto& c : cases) {
        VyrnFourierEngine engine(*c.library, VyrnSettings{}, options(pinned({0.3})));
        engine.step(16);
        const Frame f = drawn(engine, c.w, c.h);
        // Comparing the whole list, rather than counting strokes, also rules out the line setup
        // that would otherwise follow the fill. The background is still painted when the size is
        // zero, negative or NaN.
        EXPECT_EQ(f.rec.ops(), std::vector<Op>{Op::fillRect}) << c.name;
    }
}

TEST(Frame, StrandWidthsAndAlphasFollowTheRoles) {
    const auto lib = twoCreatures();
    struct Case {
        const char* name;
        bool morphing;
        double phase;  // of a 2 s morph
        double mainAlpha, echoAlpha, freeAlpha;
        double mainWidth, echoWidth, freeWidth;  // factor on the full width
    };
    // Over a morph the main strand becomes the echo, the echo becomes the free strand and the free
    // strand becomes the main one, so the factors slide from the old role to the new. At 1000 of
    // 2000 ms the eased progress is 0.5: the echo's alpha is halfway from 0.92 to 0.46, which is
    // 0.69, and its width factor halfway from 1 to 0.7, which is 0.85. At 2000 ms echo and free
    // have traded values.
    const std::vector<Case> cases{
        {"holding", false, 0, 0.92, 0.92, 0.46, 1, 1, 0.7},
        {"mid-morph", true, 1000, 0.92, 0.69, 0.69, 1, 0.85, 0.85},
        {"end of a morph", true, 2000, 0.92, 0.46, 0.92, 1, 0.7, 1},
    };
    // Full widths at 800 × 600 with stroke 1: 1.8947… for strand 0, 1.5 for strands 1 and 2.
    const double fullWidth[3] = {1.894736842105263, 1.5, 1.5};
    for (const auto& c : cases)
        for (int stage = 0; stage < 3; ++stage) {
            VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.3})));
            Access::setStage(engine, stage);
            Access::setMorph(engine, c.morphing, c.phase);
            const Frame f = drawn(engine, 800, 600);
            ASSERT_EQ(f.rec.strokes().size(), 3u);
            for (int s = 0; s < 3; ++s) {
                const auto& st = f.rec.strokes()[s];
                const StrandRole role = strandRole(s, stage);
                const double alpha = role == StrandRole::main ? c.mainAlpha : role == StrandRole::echo ? c.echoAlpha : c.freeAlpha;
                const double factor = role == StrandRole::main ? c.mainWidth : role == StrandRole::echo ? c.echoWidth : c.freeWidth;
                // The full width belongs to the strand and the factor to its role, so the two are
                // looked up separately. With a line scale of 600 / 760, strand 0 gets 2.4 × 0.7895
                // = 1.8947 and the others 1.9 × 0.7895 = 1.5.
                const double full = fullWidth[s];
                EXPECT_NEAR(st.color.a, alpha, 1e-12) << c.name << " stage " << stage << " strand " << s;
                EXPECT_NEAR(st.width, factor * full, 1e-9) << c.name << " stage " << stage << " strand " << s;
                EXPECT_TRUE(st.roundJoinsAndCaps);
                EXPECT_FALSE(st.shadow) << "glow is off by default";
                EXPECT_EQ(st.saveDepth, 1);
            }
        }
    // The Part's figures: strand 0 about 1.89 wide, strands 1 and 2 about 1.50, at 800 × 600.
    VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.3})));
    Access::setStage(engine, 1);  // strand 0 free, strand 1 echo, strand 2 main
    const Frame f = drawn(engine, 800, 600);
    EXPECT_NEAR(f.rec.strokes()[0].width, 0.7 * 1.895, 0.01);
    EXPECT_NEAR(f.rec.strokes()[1].width, 1.50, 0.01);
    EXPECT_NEAR(f.rec.strokes()[2].width, 1.50, 0.01);
}

TEST(Frame, LineScaleIsLimited) {
    // The scale is the shorter side over 760, held between 0.65 and 1.6. For 3000 × 2000 the
    // quotient 2.63 is cut to 1.6, for 300 × 300 the quotient 0.39 is raised to 0.65, and 1920 ×
    // 1080 keeps its 1.42.
    const std::vector<std::tuple<double, double, double>> cases{
        {3000, 2000, 1.6}, {300, 300, 0.65}, {800, 600, 600 / 760.0}, {760, 1000, 1}, {1920, 1080, 1080 / 760.0}};
    const auto lib = twoCreatures();
    for (const auto& [w, h, lambda] : cases) {
        EXPECT_DOUBLE_EQ(FrameRenderer::lineScale(w, h), lambda) << w << " × " << h;
        VyrnSettings s;
        s.stroke = 1.5;
        VyrnFourierEngine engine(*lib, s, options(pinned({0.3})));
        // As the main strand outside a morph, strand 0 has a width factor of 1, so its width is
        // just scale × 2.4 × stroke: 3.6 at 760 × 1000.
        Access::setStage(engine, 2);  // strand 0 main
        const Frame f = drawn(engine, w, h);
        EXPECT_NEAR(f.rec.strokes()[0].width, lambda * 2.4 * 1.5, 1e-12) << w << " × " << h;
    }
}

TEST(Frame, GlowSetsAShadowInTheStrandColourPerStroke) {
    const auto lib = twoCreatures();
    VyrnSettings s;
    s.glowEnabled = true;
    s.glowIntensity = 0.5;
    s.colorMode = ColorMode::custom;
    VyrnFourierEngine engine(*lib, s, options(pinned({0.3})));
    Access::setStage(engine, 0);  // strand 2 free
    const Frame f = drawn(engine, 760, 900);
    const std::vector<Op> strand{Op::save, Op::setShadow, Op::setStrokeColor, Op::setLineWidth, Op::strokePath, Op::restore};
    // Round joins are set once for the frame, while shadow, colour and width are set anew inside
    // each strand's save and restore. That keeps one strand's shadow from reaching the next, and
    // makes the order of operations part of the check.
    std::vector<Op> want{Op::fillRect, Op::setRoundJoinsAndCaps};
    for (int i = 0; i < 3; ++i) want.insert(want.end(), strand.begin(), strand.end());
    EXPECT_EQ(f.rec.ops(), want);
    const std::array<RGBColor, 3> custom{s.customStrand1, s.customStrand2, s.customStrand3};
    for (int i = 0; i < 3; ++i) {
        const auto& st = f.rec.strokes()[i];
        const double alpha = i == 2 ? 0.46 : 0.92;
        const CanvasColor c{custom[i].r / 255, custom[i].g / 255, custom[i].b / 255, alpha};
        EXPECT_EQ(st.color, c) << i;
        ASSERT_TRUE(st.shadow) << i;
        EXPECT_EQ(st.shadow->dx, 0);
        EXPECT_EQ(st.shadow->dy, 0);
        EXPECT_NEAR(st.shadow->blur, 7, 1e-12) << i;
        // The shadow's alpha is the stroke's alpha times the glow intensity, so a fainter strand
        // also glows less: 0.92 × 0.5 = 0.46 for strands 0 and 1, and 0.46 × 0.5 = 0.23 for the
        // free strand 2.
        EXPECT_NEAR(st.shadow->color.a, alpha * 0.5, 1e-12) << i;
        EXPECT_EQ(st.shadow->color.r, c.r);
        EXPECT_EQ(st.shadow->color.b, c.b);
    }
    EXPECT_NEAR(f.rec.strokes()[0].shadow->color.a, 0.46, 1e-12);
}

TEST(Frame, EveryPathIsAClosedLoopOf160QuadraticsThroughTheMidpoints) {
    const auto lib = twoCreatures();
    VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.3})));
    Access::setMorph(engine, true, 700);
    Access::computeShifts(engine);
    const Frame f = drawn(engine, 1024, 768);
    for (const auto& st : f.rec.strokes()) {
        const auto& verbs = st.path.verbs();
        ASSERT_EQ(verbs.size(), 162u);
        EXPECT_EQ(verbs.front(), CanvasPath::Verb::move);
        EXPECT_EQ(verbs.back(), CanvasPath::Verb::close);
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), CanvasPath::Verb::quad), 160);
        const auto c = controls(st.path);
        const auto& xy = st.path.coords();
        EXPECT_DOUBLE_EQ(xy[0], (c[159].first + c[0].first) / 2);
        EXPECT_DOUBLE_EQ(xy[1], (c[159].second + c[0].second) / 2);
        for (int l = 1; l <= 160; ++l) {
            // Index of the x of the l-th quadratic's end point: two numbers for the move, four for
            // each earlier quadratic, two for its own control. For l = 1 that is 4; for l = 160 it
            // is 640, the last pair, where l % 160 wraps to control 0 and closes the loop on its
            // starting midpoint.
            const std::size_t end = 2 + 4 * static_cast<std::size_t>(l - 1) + 2;
            EXPECT_DOUBLE_EQ(xy[end], (c[l - 1].first + c[l % 160].first) / 2);
            EXPECT_DOUBLE_EQ(xy[end + 1], (c[l - 1].second + c[l % 160].second) / 2);
        }
        // The loop ends where it started.
        EXPECT_DOUBLE_EQ(xy[xy.size() - 2], xy[0]);
        EXPECT_DOUBLE_EQ(xy[xy.size() - 1], xy[1]);
    }
}

TEST(Frame, WithoutTiltTheOutlineIsScaledByItsDepthAboutTheDriftingCentre) {
    const auto lib = twoCreatures();
    VyrnFourierEngine engine(*lib, still(), options(pinned({0.3})));
    Access::setStage(engine, 0);  // strand 1 main (depth 0.02), strand 0 echo (−0.04)
    const Frame f = drawn(engine, 1000, 800);
    const double t = f.timeMs;
    // The centre drifts by up to 1.2 % of the width and 2.2 % of the height, here 12 and 17.6
    // units, which is why the clock of the drawn frame is needed.
    const double cx = 500 + 1000 * 0.012 * std::sin(0.00045 * t);
    const double cy = 400 + 800 * 0.022 * std::cos(0.0004 * t);
    const double r = 800 * 0.34;
    const auto shape = Access::shapes(engine).getShape(0);
    // Perspective scales a point by 3.8 / (3.8 − z), and with no tilt z is the strand's depth
    // alone. The main strand at 0.02 comes out at 272 × 3.8 / 3.78 = 273.4 units, the echo at
    // −0.04 at 272 × 3.8 / 3.84 = 269.2. Strand 2 is left out because the free strand does not
    // trace the creature's outline.
    for (const auto& [strand, depthScale] : std::vector<std::pair<int, double>>{{1, 3.8 / 3.78}, {0, 3.8 / 3.84}}) {
        const auto c = controls(f.rec.strokes()[strand].path);
        for (int k = 0; k < 160; ++k) {
            EXPECT_NEAR(c[k].first, cx + r * depthScale * shape->full[2 * k], 1e-9) << strand << " " << k;
            EXPECT_NEAR(c[k].second, cy + r * depthScale * shape->full[2 * k + 1], 1e-9) << strand << " " << k;
        }
    }
}

TEST(Frame, StrandPointsMatchThePlainFormulaMidMorph) {
    const auto lib = twoCreatures();
    VyrnSettings s;  // defaults: tilt, noise, ripple, spread and breathing all on
    s.scale = 1.1;
    VyrnFourierEngine engine(*lib, s, options(pinned({0.37})));
    engine.step(40);
    Access::setStage(engine, 1);
    Access::setMorph(engine, true, 650);
    Access::computeShifts(engine);
    const double w = 1280, h = 720;
    const Frame f = drawn(engine, w, h);

    const double t = f.timeMs;
    // The linear progress p is 0.325, and the cosine ease turns it into m = 0.239. The dip depends
    // on m rather than p: it is zero at both ends of the morph and reaches 0.6 at m = 0.5; here it
    // is about 0.41.
    const double p = 650 / 2000.0, m = 0.5 - 0.5 * std::cos(kPi * p);
    const double dip = 0.6 * std::sin(kPi * m);
    const double beta = 1 + 0.04 * std::sin(0.0011 * t);
    const double cx = w / 2 + w * 0.012 * std::sin(0.00045 * t), cy = h / 2 + h * 0.022 * std::cos(0.0004 * t);
    const double R = beta * 720 * 0.34 * 1.1;
    const double A = s.tilt * std::sin(0.0005 * t), B = s.tilt * 1.3 * std::sin(0.0004 * t + 1);
    const auto cur = Access::shapes(engine).getShape(0), next = Access::shapes(engine).getShape(1);
    const auto& noises = Access::noises(Access::motion(engine));
    const PointList& freeBuf = Access::freeStrand(Access::motion(engine)).buf;
    const double widen = 1 + s.spread * (1 + 0.2 * std::sin(0.0008 * t));

    auto outline = [&](const ShapeData& sh, int strand, int q, bool widened) {
        const double th = 2 * kPi * q / 160;
        const double dx = noises[strand].buf[3 * q], dy = noises[strand].buf[3 * q + 1], v = noises[strand].buf[3 * q + 2];
        // Two travelling waves with 7 and 10 crests around the outline, offset per strand so that
        // the strands do not ripple in step. The weights 0.65 and 0.35 add up to 1, so the push
        // along the normal never exceeds the ripple setting.
        const double a = std::sin(2.1 * strand + 7 * th - 0.0022 * t), b = std::sin(10 * th + 0.7 * 0.0022 * t + strand);
        const double rho = s.ripple * (0.65 * a + 0.35 * b);
        // Share of the low outline mixed into the full one. The noise mask v alone gives at most
        // 0.25, and the dip takes its part of what remains: at a dip of 0.41 the share runs from
        // 0.41 where v is 0 to 0.56 where v is 1. It cannot pass 0.7, so some detail stays even
        // halfway through a morph.
        const double V = 0.25 * v + dip * (1 - 0.25 * v);
        double x = sh.full[2 * q] + V * (sh.low[2 * q] - sh.full[2 * q]) + dx + rho * sh.nrm[2 * q];
        double y = sh.full[2 * q + 1] + V * (sh.low[2 * q + 1] - sh.full[2 * q + 1]) + dy + rho * sh.nrm[2 * q + 1];
        if (widened) x *= widen, y *= widen;
        return std::pair{x, y};
    };
    auto freeAt = [&](int q) { return std::pair{freeBuf[2 * q], freeBuf[2 * q + 1]}; };

    // Stage 1: strand 2 main, strand 1 echo, strand 0 free.
    for (int strand = 0; strand < 3; ++strand) {
        // The shift pairs sample k of the strand's old curve with sample k + sigma of its new one,
        // wrapping at 160: with a shift of 10, sample 155 goes to sample 5. Only the target side
        // is shifted, so the drawn order of points still follows k.
        const int sigma = Access::shifts(engine)[strand];
        const double z = strand == 2 ? 0.02 - 0.06 * m : strand == 1 ? -0.04 + 0.04 * m : 0.02 * m;
        const auto c = controls(f.rec.strokes()[strand].path);
        for (int k = 0; k < 160; ++k) {
            const int q = (k + sigma) % 160;
            std::pair<double, double> from, to;
            // Each strand runs from the curve of its present role to that of its next one. The
            // spread widens only the echo outline, so it applies to the target of strand 2 and the
            // start of strand 1. The free curve carries its own ripple and gets no noise offset
            // here.
            if (strand == 2) from = outline(*cur, strand, k, false), to = outline(*next, strand, q, true);
            if (strand == 1) from = outline(*cur, strand, k, true), to = freeAt(q);
            if (strand == 0) from = freeAt(k), to = outline(*next, strand, q, false);
            const double x = from.first + m * (to.first - from.first);
            const double y = from.second + m * (to.second - from.second);
            // The order of rotation matters: B turns x against z first, then A turns y against the
            // z1 that results. Swapping them would give other points once both angles differ from
            // zero. The final z2 feeds the perspective, so the depths of 0.02 and −0.04 still
            // count after tilting.
            const double x1 = std::cos(B) * x - std::sin(B) * z, z1 = std::sin(B) * x + std::cos(B) * z;
            const double y2 = std::cos(A) * y - std::sin(A) * z1, z2 = std::sin(A) * y + std::cos(A) * z1;
            const double fpersp = 3.8 / (3.8 - z2);
            ASSERT_NEAR(c[k].first, cx + R * x1 * fpersp, 1e-9) << "strand " << strand << " k " << k;
            ASSERT_NEAR(c[k].second, cy + R * y2 * fpersp, 1e-9) << "strand " << strand << " k " << k;
        }
    }
    const auto& colours = Access::colors(engine).curColors();
    for (int strand = 0; strand < 3; ++strand) {
        EXPECT_DOUBLE_EQ(f.rec.strokes()[strand].color.r, colours[strand].r / 255);
        EXPECT_DOUBLE_EQ(f.rec.strokes()[strand].color.g, colours[strand].g / 255);
    }
}

TEST(Frame, DrawingTwiceWithoutAStepPaintsTheSamePicture) {
    const auto lib = twoCreatures();
    VyrnFourierEngine engine(*lib, VyrnSettings{}, options(pinned({0.6})));
    engine.step(16);
    // The two frames must match exactly, so drawing must not advance the clock or consume anything
    // that changes the outline; only the step further down may do that.
    const Frame a = drawn(engine, 900, 700), b = drawn(engine, 900, 700);
    ASSERT_EQ(a.rec.strokes().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.rec.strokes()[i].path, b.rec.strokes()[i].path);
    engine.step(16);
    const Frame c = drawn(engine, 900, 700);
    EXPECT_NE(a.rec.strokes()[0].path, c.rec.strokes()[0].path);
}

TEST(Frame, AbsurdScaleLeavesStrandsOutInsteadOfPaintingInfinities) {
    const auto lib = twoCreatures();
    VyrnSettings s;
    // Used as it stands, this would give a radius of 700 × 0.34 × 1e308, beyond the largest
    // double. The loop checks whatever strokes were recorded: a strand may be missing, but none
    // may carry an infinity or NaN.
    s.scale = 1e308;
    VyrnFourierEngine engine(*lib, s, options(pinned({0.6})));
    const Frame f = drawn(engine, 900, 700);
    for (const auto& st : f.rec.strokes())
        for (double v : st.path.coords()) EXPECT_TRUE(std::isfinite(v));
}

// A stored value beyond every control (a hand-edited document, a broadcast) draws exactly as
// the top of the control's range, and one that is not a number as the default: no value
// makes a frame bigger, wider or blurrier than the controls can.
TEST(Frame, LookSettingsBeyondTheControlsDrawAsTheirLimits) {
    const auto lib = twoCreatures();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        void (*stored)(VyrnSettings&, double);
        double absurd, drawnAs;
    };
    const std::vector<Case> cases{
        {"glow 1e9", [](VyrnSettings& s, double v) { s.glowIntensity = v; }, 1e9, 1.0},
        {"glow NaN", [](VyrnSettings& s, double v) { s.glowIntensity = v; }, nan, 0.5},
        {"stroke 1e15", [](VyrnSettings& s, double v) { s.stroke = v; }, 1e15, 2.0},
        {"stroke NaN", [](VyrnSettings& s, double v) { s.stroke = v; }, nan, 1.0},
        {"scale 1e6", [](VyrnSettings& s, double v) { s.scale = v; }, 1e6, 1.4},
        {"scale -inf", [](VyrnSettings& s, double v) { s.scale = v; }, -inf, -1.4},
        {"tilt 1e300", [](VyrnSettings& s, double v) { s.tilt = v; }, 1e300, 0.45},
        {"ripple 1e12", [](VyrnSettings& s, double v) { s.ripple = v; }, 1e12, 0.06},
        {"spread inf", [](VyrnSettings& s, double v) { s.spread = v; }, inf, 0.14},
        {"noise 1e8", [](VyrnSettings& s, double v) { s.noise = v; }, 1e8, 0.09},
    };
    for (const auto& c : cases) {
        VyrnSettings absurd, limit;
        // Without the glow no shadow would be recorded and the glow rows would compare nothing.
        // Apart from the one stored value the two engines get the same settings, draws and steps,
        // which is why exact equality can be asked for.
        absurd.glowEnabled = limit.glowEnabled = true;
        c.stored(absurd, c.absurd);
        c.stored(limit, c.drawnAs);
        VyrnFourierEngine a(*lib, absurd, options(pinned({0.6}))), b(*lib, limit, options(pinned({0.6})));
        a.step(700);
        b.step(700);
        const Frame fa = drawn(a, 900, 700), fb = drawn(b, 900, 700);
        ASSERT_EQ(fa.rec.strokes().size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto &sa = fa.rec.strokes()[i], &sb = fb.rec.strokes()[i];
            EXPECT_EQ(sa.path, sb.path) << c.name << " strand " << i;
            EXPECT_EQ(sa.width, sb.width) << c.name << " strand " << i;
            EXPECT_EQ(sa.shadow, sb.shadow) << c.name << " strand " << i;
        }
        // The stored value stays as it was.
        EXPECT_TRUE(a.settings() == absurd || std::isnan(c.absurd)) << c.name;
    }
}

/*
 * Checks which colour each of the three strands aims for and how the shown colour moves towards
 * it. Targets depend on the colour mode and, in one mode, on the morph progress between two
 * creatures; each engine step then eases the current colours towards them. A new engine starts on
 * its targets, so a test that wants to see easing must change the settings afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/EngineSupport.h"
#include "support/EngineTestAccess.h"

using namespace umbrascope;

using umbrascope::engine::EngineTestAccess;
using umbrascope::engine::StrandColors;
using Access = EngineTestAccess;
using test::options;
using test::pinned;

namespace {

// Three creatures with distinct colours, all circles.
std::shared_ptr<const VyrnDataset> colouredLibrary() {
    // Of the two colours per creature, the first feeds strand 0 and the second strand 2 in vyrn
    // mode.
    std::vector<VyrnItem> items{{0, 1, "Red", {200, 0, 0}, {10, 20, 30}, {}},
                                {1, 2, "Blue", {0, 0, 200}, {90, 80, 70}, {}},
                                {2, 3, "Green", {0, 150, 0}, {1, 2, 3}, {}}};
    std::vector<std::int16_t> coeffs(3 * 16, 0);
    // Order 4 takes 16 values per creature, so this sets the real part for frequency +1; divided
    // by 1000 the radii are 0.3, 0.4 and 0.5.
    for (std::size_t i = 0; i < 3; ++i) coeffs[16 * i] = static_cast<std::int16_t>(300 + 100 * i);
    return VyrnDataset::fromParts(4, 1000, std::move(items), std::move(coeffs));
}

void expectColor(const RGBColor& got, const RGBColor& want, const std::string& what, double tol = 1e-9) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

}  // namespace

TEST(StrandColors, TargetsPerMode) {
    const auto lib = colouredLibrary();
    VyrnSettings s;
    s.customStrand1 = {1, 2, 3};
    s.customStrand2 = {4, 5, 6};
    s.customStrand3 = {7, 8, 9};
    struct Case {
        ColorMode mode;
        double m;
        std::array<RGBColor, 3> want;
    };
    // At m 0.25, strand 0 mixes 200 x 0.75 = 150 red with 200 x 0.25 = 50 blue, and the red of
    // strand 2 is 10 + 0.25 x 80 = 30. A negative m counts as 0. The other two modes ignore m.
    const std::vector<Case> cases{
        {ColorMode::vyrn, 0, {{{200, 0, 0}, {255, 255, 255}, {10, 20, 30}}}},
        {ColorMode::vyrn, 0.25, {{{150, 0, 50}, {255, 255, 255}, {30, 35, 40}}}},
        {ColorMode::vyrn, 1, {{{0, 0, 200}, {255, 255, 255}, {90, 80, 70}}}},
        {ColorMode::vyrn, -0.5, {{{200, 0, 0}, {255, 255, 255}, {10, 20, 30}}}},
        {ColorMode::orvel, 0.7, {{{255, 84, 0}, {255, 255, 255}, {255, 176, 0}}}},
        {ColorMode::custom, 0.7, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}},
    };
    for (const auto& c : cases) {
        s.colorMode = c.mode;
        const StrandColors::Source src{s, *lib, 0, 1};
        for (int strand = 0; strand < 3; ++strand)
            expectColor(StrandColors::targetStrandRGB(src, strand, c.m), c.want[strand],
                        std::string(rawValue(c.mode)) + " m " + std::to_string(c.m) + " strand " +
                            std::to_string(strand));
    }
}

TEST(StrandColors, EaseExponentiallyInRealTimeAfterAnInstantStart) {
    const auto lib = colouredLibrary();
    VyrnSettings custom;
    custom.colorMode = ColorMode::custom;
    custom.customStrand1 = {0, 0, 255};
    custom.customStrand3 = {9, 99, 199};
    VyrnFourierEngine engine(*lib, custom, options(pinned({0.0})));
    // A new engine shows its targets from the first frame.
    expectColor(Access::colors(engine).curColors()[0], {0, 0, 255}, "first frame strand 0", 0);
    expectColor(Access::colors(engine).curColors()[2], {9, 99, 199}, "first frame strand 2", 0);

    // dt 0 changes nothing, even towards a new target.
    VyrnSettings orvel = custom;
    orvel.colorMode = ColorMode::orvel;
    // New settings move only the targets; the shown colours wait for a step that brings time with
    // it.
    engine.updateSettings(orvel);
    engine.step(0);
    expectColor(Access::colors(engine).curColors()[0], {0, 0, 255}, "dt 0", 0);

    // One 16.7 ms step covers 1 − e^(−0.0085 × 16.7) ≈ 13.2 % of the way.
    engine.step(16.7);
    expectColor(Access::colors(engine).curColors()[0], {33.75, 11.12, 221.25}, "one step", 0.01);
    // Red and green grow from 0 by the share k, while blue falls from 255 to 0 and so keeps 1 - k,
    // about 0.868.
    const double k = 1 - std::exp(-0.0085 * 16.7);
    expectColor(Access::colors(engine).curColors()[0], {255 * k, 84 * k, 255 * (1 - k)}, "exact step", 1e-9);

    // About half a second at 60 Hz (33 steps) lands within 1 %; pausing does not stop it.
    engine.isPaused = true;
    // With the step above this makes 33 x 16.7 = 551.1 ms, which leaves e^(-4.68), about 0.0092 of
    // the way: 2.36 of 255, just under the 2.55 allowed.
    for (int i = 0; i < 32; ++i) engine.step(16.7);
    EXPECT_NEAR(Access::colors(engine).curColors()[0].r, 255, 2.55);
    EXPECT_NEAR(Access::colors(engine).curColors()[0].b, 0, 2.55);
}

TEST(StrandColors, BoundToStrandNumbersWhateverTheRole) {
    const auto lib = colouredLibrary();
    VyrnSettings custom;
    custom.colorMode = ColorMode::custom;
    custom.customStrand3 = {12, 34, 56};
    for (int stage = 0; stage < 3; ++stage) {
        VyrnFourierEngine engine(*lib, custom, options(pinned({0.0})));
        // The stage decides which role each strand plays, but the third custom colour must stay
        // with strand index 2. The engine already starts on that colour, so the steps check that
        // nothing pulls it away.
        Access::setStage(engine, stage);
        for (int i = 0; i < 100; ++i) engine.step(16);
        expectColor(Access::colors(engine).curColors()[2], {12, 34, 56}, "stage " + std::to_string(stage), 1e-6);
    }
}

// Whole frames through the QPainter backend, as the screen saver and the previews draw them.
#include <benchmark/benchmark.h>

#include <QImage>

#include "BenchLibrary.h"
#include "engine/VyrnFourierEngine.h"
#include "render/QPainterCanvas.h"
#include "render/SvgCanvas.h"

using namespace umbrascope;

using umbrascope::engine::PlaybackStore;
using umbrascope::engine::systemUniformSource;
using umbrascope::render::QPainterCanvas;
using umbrascope::render::SvgCanvas;

namespace {

// Built on the first call and kept by the static pointer until the process exits, so the engines
// in every benchmark can share the reference.
const VyrnDataset& library() {
    static const auto lib = bench::creatureLikeLibrary();
    return *lib;
}

// Args: width, height, glow.
void BM_QPainterFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    VyrnSettings s;
    s.glowEnabled = state.range(2) != 0;
    VyrnFourierEngine engine(library(), s, {systemUniformSource(), PlaybackStore::none()});
    // Premultiplied ARGB is the 32-bit format with alpha that QPainter's raster engine handles
    // fastest; another format could add conversion costs to the figures.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // One canvas serves all iterations, so its construction is not timed. The image is declared
    // before it and therefore outlives it.
    QPainterCanvas canvas(image);
    for (auto _ : state) {
        // The engine carries its state from one iteration to the next, so the mean covers
        // successive moments of the animation and not one repeated frame.
        engine.step(1000.0 / 60);
        engine.draw(canvas, w, h);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (s.glowEnabled ? " glow" : ""));
}
BENCHMARK(BM_QPainterFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

// Strongest glow: intensity 1 doubles the blur radius.
void BM_QPainterFrameFullGlow(benchmark::State& state) {
    VyrnSettings s;
    s.glowEnabled = true;
    // Compare with the 1920 by 1080 glow row above, which leaves the intensity at its default.
    s.glowIntensity = 1;
    VyrnFourierEngine engine(library(), s, {systemUniformSource(), PlaybackStore::none()});
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainterCanvas canvas(image);
    for (auto _ : state) {
        engine.step(1000.0 / 60);
        engine.draw(canvas, 1920, 1080);
    }
}
BENCHMARK(BM_QPainterFrameFullGlow)->Unit(benchmark::kMillisecond);

void BM_SvgFrame(benchmark::State& state) {
    VyrnSettings s;
    s.glowEnabled = true;
    VyrnFourierEngine engine(library(), s, {systemUniformSource(), PlaybackStore::none()});
    for (auto _ : state) {
        engine.step(1000.0 / 60);
        // A new canvas for each frame keeps earlier frames out of the document; its construction
        // and the document call are part of the measured time, unlike in the QPainter benchmarks.
        SvgCanvas svg(1920, 1080);
        engine.draw(svg, 1920, 1080);
        benchmark::DoNotOptimize(svg.document());
    }
}
BENCHMARK(BM_SvgFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

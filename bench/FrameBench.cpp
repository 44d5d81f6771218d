// Whole frames through the path the saver and the previews paint with: step the engine by a
// sixtieth of a second, draw the frame and its overlays, for each style preset and for a
// range of glow strengths, at 1080p and 4K; and the presets once more with the frames spaced
// as the saver spaces them, and at the size of the settings window's preview.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <chrono>
#include <random>
#include <thread>

#include "BenchLibrary.h"
#include "preview/FrameDriver.h"

using namespace umbrascope;

using umbrascope::engine::PlaybackStore;

namespace {

const VyrnDataset& library() {
    static const auto lib = bench::creatureLikeLibrary();
    return *lib;
}

VyrnSettings presetSettings(int preset) {
    VyrnSettings s;
    VyrnSettings::presets()[static_cast<std::size_t>(preset)].apply(s);
    return s;
}

// Every run draws the same frames (same creatures, same motion), so figures compare across
// builds; eight seconds of animation hold a shape and morph into the next.
constexpr int kFrames = 480;

engine::UniformSource seededSource() {
    auto rng = std::make_shared<std::mt19937_64>(20261216);
    return [rng] { return std::uniform_real_distribution<double>(0, 1)(*rng); };
}

// `paced`: the process sleeps between frames (not timed), as the saver does for most of each
// sixtieth of a second. Caches and the processor's state cool meanwhile, so a frame costs more
// than back to back, and this row comes nearer the saver's own CPU figures.
void runFrames(benchmark::State& state, const VyrnSettings& s, int w, int h, bool paced = false) {
    preview::FrameDriver driver(s, {seededSource(), PlaybackStore::none()}, &library());
    QRegion changed;
    long long area = 0, rects = 0;
    for (auto _ : state) {
        if (paced) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(14));
            state.ResumeTiming();
        }
        driver.engine().step(1000.0 / 60);
        benchmark::DoNotOptimize(driver.frame(QSizeF(w, h), 1.0, &changed).constBits());
        for (const QRect& r : changed) area += static_cast<long long>(r.width()) * r.height();
        rects += changed.rectCount();
    }
    // Share of the surface redrawn per frame.
    state.counters["redrawn"] = benchmark::Counter(
        static_cast<double>(area) / (static_cast<double>(w) * h * static_cast<double>(state.iterations())));
    // Rectangles presented per frame: each is a request of its own to the display server.
    state.counters["rects"] = benchmark::Counter(static_cast<double>(rects) / static_cast<double>(state.iterations()));
}

// Args: preset index (classic, chill, lively, orvel), width, height.
void BM_PresetFrame(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    runFrames(state, presetSettings(preset), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    state.SetLabel(VyrnSettings::presets()[static_cast<std::size_t>(preset)].id);
}
BENCHMARK(BM_PresetFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {1920}, {1080}})
    ->ArgsProduct({{0, 1, 2, 3}, {3840}, {2160}})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

// The presets at the settings window's Home preview at its usual size, where the glow is
// narrow enough to be drawn from distances rather than blurred on a grid.
BENCHMARK(BM_PresetFrame)
    ->Name("BM_PreviewFrame")
    ->ArgsProduct({{0, 1, 2, 3}, {580}, {270}})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMicrosecond);

// Args: preset index, width, height.
void BM_PacedPresetFrame(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    runFrames(state, presetSettings(preset), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), true);
    state.SetLabel(VyrnSettings::presets()[static_cast<std::size_t>(preset)].id);
}
BENCHMARK(BM_PacedPresetFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {1920}, {1080}})
    ->ArgsProduct({{0, 1, 2, 3}, {3840}, {2160}})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

// Args: glow strength in hundredths, width, height.
void BM_GlowFrame(benchmark::State& state) {
    VyrnSettings s;
    s.glowEnabled = true;
    s.glowIntensity = static_cast<double>(state.range(0)) / 100;
    runFrames(state, s, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
}
BENCHMARK(BM_GlowFrame)
    ->ArgsProduct({{10, 45, 50, 100}, {1920}, {1080}})
    ->ArgsProduct({{10, 45, 50, 100}, {3840}, {2160}})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts for the overlays need a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

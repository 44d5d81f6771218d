// Engine work per frame, without any real drawing: step plus draw into the recorder.
#include <benchmark/benchmark.h>

#include "BenchLibrary.h"
#include "engine/CanvasRecorder.h"
#include "engine/VyrnFourierEngine.h"

using namespace umbrascope;

using umbrascope::engine::CanvasRecorder;
using umbrascope::engine::EngineOptions;
using umbrascope::engine::PlaybackStore;
using umbrascope::engine::ShapeCache;
using umbrascope::engine::systemUniformSource;

namespace {

const VyrnDataset& library() {
    static const auto lib = bench::creatureLikeLibrary();
    return *lib;
}

EngineOptions quiet() { return {systemUniformSource(), PlaybackStore::none()}; }

// A frame at 60 Hz, alternating hold and morph phases as they come (1 s hold, 1 s morph so
// both are sampled).
void BM_EngineFrame(benchmark::State& state) {
    VyrnSettings s;
    s.holdSeconds = 1;
    s.morphSeconds = 1;
    s.glowEnabled = state.range(0) != 0;
    VyrnFourierEngine engine(library(), s, quiet());
    CanvasRecorder rec;
    for (auto _ : state) {
        engine.step(1000.0 / 60);
        rec.clear();
        engine.draw(rec, 1920, 1080);
        benchmark::DoNotOptimize(rec.strokes().data());
    }
    state.SetLabel("1920x1080 recorder");
}
BENCHMARK(BM_EngineFrame)->Arg(0)->Unit(benchmark::kMicrosecond);

// Drawing only, while morphing (the heaviest curve evaluation: both curves per sample).
void BM_EngineDrawMorphing(benchmark::State& state) {
    VyrnSettings s;
    VyrnFourierEngine engine(library(), s, quiet());
    engine.jumpTo(engine.computeNextIndex(engine.currentIndex()));
    for (int i = 0; i < 60; ++i) engine.step(16);
    CanvasRecorder rec;
    for (auto _ : state) {
        rec.clear();
        engine.draw(rec, 1920, 1080);
        benchmark::DoNotOptimize(rec.strokes().data());
    }
}
BENCHMARK(BM_EngineDrawMorphing)->Unit(benchmark::kMicrosecond);

// The step alone, while holding.
void BM_EngineStep(benchmark::State& state) {
    VyrnSettings s;
    s.holdSeconds = 1e9;
    VyrnFourierEngine engine(library(), s, quiet());
    for (auto _ : state) engine.step(1000.0 / 60);
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

// A morph start: both outlines already cached, three bestShift searches.
void BM_ComputeShifts(benchmark::State& state) {
    VyrnFourierEngine engine(library(), VyrnSettings{}, quiet());
    const int a = engine.currentIndex(), b = engine.nextIndexValue();
    engine.jumpTo(b);  // warms the cache with both creatures
    for (auto _ : state) {
        engine.jumpTo(a);  // abandoned within 60 ms: current stays, shifts recomputed
        engine.jumpTo(b);
    }
    state.SetLabel("per jumpTo pair (2 × computeShifts)");
}
BENCHMARK(BM_ComputeShifts)->Unit(benchmark::kMicrosecond);

// A morph start towards a creature not yet synthesised: one outline built, then the three
// alignments (a jump within the first 60 ms abandons the previous morph).
void BM_MorphStartColdCache(benchmark::State& state) {
    VyrnFourierEngine engine(library(), VyrnSettings{}, quiet());
    int target = 0;
    for (auto _ : state) {
        target = (target + 1) % static_cast<int>(library().count);
        if (target == engine.currentIndex()) target = (target + 1) % static_cast<int>(library().count);
        engine.jumpTo(target);
    }
}
BENCHMARK(BM_MorphStartColdCache)->Unit(benchmark::kMicrosecond);

void BM_BestShift(benchmark::State& state) {
    static const auto lib = bench::creatureLikeLibrary(2);
    ShapeCache cache(*lib);
    const auto a = cache.getShape(0), b = cache.getShape(1);
    for (auto _ : state) benchmark::DoNotOptimize(VyrnFourierEngine::bestShift(a->full, b->full));
}
BENCHMARK(BM_BestShift)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

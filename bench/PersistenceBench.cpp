// One settings save to all four stores (no broadcast) and one load, in a temporary home.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/TempHome.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnStatePersistence.h"

using namespace umbrascope;

static void BM_SettingsSave(benchmark::State& state) {
    // Declared first, so the temporary home outlives every save made in this function.
    test::TempHome home;
    std::filesystem::create_directories(VyrnSettingsPersistence::legacyContainerPlistURL().parent_path());
    VyrnSettings s;
    for (auto _ : state) {
        s.speed += 0.001;  // every save a new document, as while a slider is dragged
        // The second argument turns the broadcast off. A failed save is reported as an error, so
        // its time does not pass for that of a real one.
        if (!VyrnSettingsPersistence::save(s, false)) state.SkipWithError("settings save failed");
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

static void BM_SettingsLoad(benchmark::State& state) {
    test::TempHome home;
    // Stores the default settings once, untimed, so the loop reads a document that exists.
    if (!VyrnSettingsPersistence::save(VyrnSettings{}, false)) state.SkipWithError("settings save failed");
    for (auto _ : state) benchmark::DoNotOptimize(VyrnSettingsPersistence::load());
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

static void BM_PlaybackSave(benchmark::State& state) {
    test::TempHome home;
    VyrnPlaybackState p;
    for (auto _ : state) {
        // Advances by about one frame at 60 Hz, so successive saves carry different times.
        p.timeMs += 16.7;
        if (!VyrnStatePersistence::save(p)) state.SkipWithError("playback save failed");
    }
}
BENCHMARK(BM_PlaybackSave)->Unit(benchmark::kMicrosecond);

static void BM_PlaybackLoad(benchmark::State& state) {
    test::TempHome home;
    // As with the settings, one untimed save comes first, so the loads have a stored state to
    // read.
    if (!VyrnStatePersistence::save(VyrnPlaybackState{})) state.SkipWithError("playback save failed");
    for (auto _ : state) benchmark::DoNotOptimize(VyrnStatePersistence::load());
}
BENCHMARK(BM_PlaybackLoad)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

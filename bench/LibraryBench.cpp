// Library load, pool building and outline synthesis on a library of the shipped size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/ShapeCache.h"
#include "shapes/VyrnDataset.h"

using namespace umbrascope;

using umbrascope::engine::ShapeCache;
namespace fs = std::filesystem;

namespace {

constexpr int kCount = 1025;
constexpr int kOrder = 32;

// A generated library of 1,025 creatures of order 32, written once to a temporary folder.
const fs::path& libraryDir() {
    // The initialiser of this local static runs on the first call only, so each process writes
    // both files once and later calls just return the path.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "umbrascope-bench-library";
        fs::create_directories(d);
        // The seed is fixed, so repeated runs with the same standard library load the same
        // coefficients.
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> coeff(-3000, 3000);
        nlohmann::json items = nlohmann::json::array();
        // Ids run from 1 to 1025, while the near values wrap within 0 to 1024: the last item, i =
        // 1024, gets 0 and 1.
        for (int i = 0; i < kCount; ++i)
            items.push_back({{"id", i + 1}, {"name", "Creature" + std::to_string(i)}, {"c1", "#ff5400"},
                             {"c2", "#00aaff"}, {"near", {(i + 1) % kCount, (i + 2) % kCount}}});
        // The stream is a temporary, so the metadata is flushed and closed at the end of this
        // statement.
        std::ofstream(d / "vyrn-meta.json") << nlohmann::json{{"count", kCount}, {"order", kOrder}, {"scale", 10000},
                                                               {"items", items}}.dump();
        std::ofstream bin(d / "vyrn.bin", std::ios::binary);
        // Four values per order and creature: 1025 × 32 × 4 = 131,200 values, or 262,400 bytes.
        for (int v = 0; v < kCount * kOrder * 4; ++v) {
            // Going through the unsigned type gives the two's complement bits, written low byte
            // first whatever the host's byte order: -2 becomes 0xfffe and is stored as fe ff.
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(coeff(gen)));
            const char b[2] = {static_cast<char>(s & 0xff), static_cast<char>(s >> 8)};
            bin.write(b, 2);
        }
        return d;
    }();
    return dir;
}

void BM_LoadLibrary(benchmark::State& state) {
    // Fetched before the loop, so generating the files is never timed.
    const fs::path dir = libraryDir();
    for (auto _ : state) {
        auto lib = VyrnDataset::loadFrom(dir);
        if (lib->count != kCount) state.SkipWithError("library did not load");
        benchmark::DoNotOptimize(lib);
    }
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

void BM_BuildPool(benchmark::State& state) {
    static const auto lib = VyrnDataset::loadFrom(libraryDir());
    // The argument is the enumerator's numeric value; the range 0 to 2 registered below must stay
    // within PoolMode.
    const auto mode = static_cast<PoolMode>(state.range(0));
    const std::vector<std::int64_t> gens{2, 5, 9};
    for (auto _ : state) benchmark::DoNotOptimize(lib->buildPool(mode, gens));
    state.SetLabel(std::string(rawValue(mode)));
}
BENCHMARK(BM_BuildPool)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_SynthesiseCreature(benchmark::State& state) {
    static const auto lib = VyrnDataset::loadFrom(libraryDir());
    ShapeCache cache(*lib);
    int i = 0;
    // Walking more creatures than the cache holds makes every call a miss: full + low + normals.
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.getShape(i));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_SynthesiseCreature)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

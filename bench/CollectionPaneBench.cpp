// What the Collection pane computes on every redraw: the active count (a whole pool) and the
// search over the shipped library, for a query that fills the 12 rows and one that matches
// nothing (a full scan).
#include <benchmark/benchmark.h>

#include <QString>

#include "shapes/VyrnDataset.h"
#include "ui/CollectionPane.h"

using namespace umbrascope;

using umbrascope::ui::CollectionPane;

static void BM_ActiveCount(benchmark::State& state) {
    const VyrnDataset& library = VyrnDataset::shared();
    const std::vector<std::int64_t> generations{1, 3, 5, 7, 9};
    for (auto _ : state) benchmark::DoNotOptimize(library.buildPool(PoolMode::generations, generations).closest.size());
}
BENCHMARK(BM_ActiveCount);

static void BM_Search(benchmark::State& state, const char* query) {
    const VyrnDataset& library = VyrnDataset::shared();
    const QString q = QString::fromUtf8(query);
    for (auto _ : state) benchmark::DoNotOptimize(CollectionPane::searchResults(library, q).size());
}
BENCHMARK_CAPTURE(BM_Search, twelveRows, "1");
BENCHMARK_CAPTURE(BM_Search, noMatch, "zzzz");

BENCHMARK_MAIN();

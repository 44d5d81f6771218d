// The shape library's two files: the metadata document, a NUL byte, then the coefficient
// file. Never a crash; a library that loads is consistent, and its pools hold only its
// creatures.
#include <algorithm>
#include <cstring>

#include "FuzzCheck.h"
#include "shapes/VyrnDataset.h"

using namespace umbrascope;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t metaSize = split ? static_cast<std::size_t>(split - data) : size;
    const auto meta = fuzz::bytes(data, metaSize);
    const auto coefficients = split ? fuzz::bytes(split + 1, size - metaSize - 1) : fuzz::bytes(data, 0);
    const auto library = VyrnDataset::fromBytes(meta, coefficients);
    FUZZ_CHECK(library->count >= 0);
    if (library->count == 0) return 0;
    FUZZ_CHECK(static_cast<std::size_t>(library->count) <= library->items.size());
    FUZZ_CHECK(library->stride == library->order * 4);
    FUZZ_CHECK(static_cast<std::size_t>(library->count) * static_cast<std::size_t>(library->stride) <=
               library->rawCoeffs.size());
    for (std::size_t i = 0; i < library->items.size(); ++i) FUZZ_CHECK(library->items[i].index == static_cast<std::int64_t>(i));
    for (const PoolMode mode : allCases<PoolMode>()) {
        const auto pool = library->buildPool(mode, {1, 4, -3, 4294967297});
        FUZZ_CHECK(!pool.closest.empty() && pool.closest.size() == pool.dex.size());
        for (const int index : pool.closest) FUZZ_CHECK(index >= 0 && index < library->count);
    }
    return 0;
}

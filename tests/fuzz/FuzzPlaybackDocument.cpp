// The playback-state document: never a crash, and what decodes round-trips unchanged.
#include "FuzzCheck.h"
#include "settings/VyrnStatePersistence.h"

using namespace umbrascope;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = VyrnStatePersistence::decodeDocument(fuzz::bytes(data, size));
    if (!decoded) return 0;
    const auto encoded = VyrnStatePersistence::encodeDocument(*decoded);
    FUZZ_CHECK(encoded);
    const auto again = VyrnStatePersistence::decodeDocument(
        std::span(reinterpret_cast<const std::uint8_t*>(encoded->data()), encoded->size()));
    // Compares decoded values, not bytes, so an input laid out differently from the encoder's
    // output can still pass; `again` is tested first because an empty result must not be
    // dereferenced.
    FUZZ_CHECK(again && *again == *decoded);
    return 0;
}

// The settings document as any process on the bus may send it: never a crash, and whatever
// decodes survives encoding and decoding again unchanged.
#include "FuzzCheck.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = VyrnSettingsPersistence::decodeDocument(fuzz::bytes(data, size));
    if (!decoded) return 0;
    const auto encoded = VyrnSettingsPersistence::encodeDocument(*decoded);
    FUZZ_CHECK(encoded);
    const auto again = VyrnSettingsPersistence::decodeDocument(std::string_view(*encoded));
    FUZZ_CHECK(again && *again == *decoded);
    return 0;
}

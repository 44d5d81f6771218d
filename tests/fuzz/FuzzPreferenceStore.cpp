// A preference store file of any content, written to by us: never a crash or abort; after a
// save that succeeds every entry that is not ours reads back as it was, and a save that fails
// leaves the file byte for byte as it was.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "platform/FileIO.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"

using namespace umbrascope;
using namespace umbrascope::platform;

namespace {

const std::filesystem::path& storeFile() {
    static const std::filesystem::path file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "umbrascope-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        return std::filesystem::path(folder) / "store.plist";
    }();
    return file;
}

PlistValue withoutKey(PlistValue v, const std::string& key) {
    if (auto* dict = v.as<PlistDict>()) std::erase_if(*dict, [&](const auto& entry) { return entry.first == key; });
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string kKey = "vyrn_settings_v1";
    const auto input = fuzz::bytes(data, size);
    FUZZ_CHECK(writeFileAtomically(storeFile(), input));
    const auto before = parsePropertyList(input, storeFile());

    PlistPreferenceStore store(storeFile());
    (void)store.data(kKey);
    (void)store.data("other");
    const std::vector<std::uint8_t> value{'{', '}'};
    store.setData(kKey, value);
    const auto saved = store.synchronize();

    const auto after = readFile(storeFile());
    FUZZ_CHECK(after);
    if (!saved) {
        FUZZ_CHECK(std::equal(after->begin(), after->end(), input.begin(), input.end()));
        return 0;
    }
    const auto written = parsePropertyList(*after, storeFile());
    FUZZ_CHECK(written && written->is<PlistDict>());
    const auto* ours = written->findAs<PlistData>(kKey);
    FUZZ_CHECK(ours && *ours == value);
    if (before && before->is<PlistDict>()) FUZZ_CHECK(equalAsStored(withoutKey(*written, kKey), withoutKey(*before, kKey)));
    return 0;
}

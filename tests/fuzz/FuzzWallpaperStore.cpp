// A wallpaper store of any content, patched to point at our module: never a crash or abort;
// a patched store reads back as a dictionary whose entries outside the idle sections are
// unchanged, and whose main section (when it has an idle choice) names our module.
#include "FuzzCheck.h"
#include "install/WallpaperStore.h"

using namespace umbrascope;
using namespace umbrascope::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string kModule = "file:///home/user/Library/Screen%20Savers/Umbrascope.saver/";
    const auto input = fuzz::bytes(data, size);
    (void)install::wallpaperstore::idleModule(input);
    const auto patched = install::wallpaperstore::patchedStore(input, kModule, "Index.plist");
    if (!patched) return 0;
    const auto before = parsePropertyList(input, "before");
    const auto after = parsePropertyList(*patched, "after");
    FUZZ_CHECK(before && after && after->is<PlistDict>());
    const auto& entries = *before->as<PlistDict>();
    FUZZ_CHECK(entries.size() == after->as<PlistDict>()->size());
    for (const auto& [key, value] : entries) {
        const PlistValue* now = after->find(key);
        FUZZ_CHECK(now);
        const bool sections = key == "AllSpacesAndDisplays" || key == "SystemDefault" || key == "Displays" || key == "Spaces";
        if (!sections) FUZZ_CHECK(equalAsStored(*now, value));
    }
    PlistValue main = before->find("AllSpacesAndDisplays") ? *before->find("AllSpacesAndDisplays") : PlistValue();
    if (install::wallpaperstore::patchIdleSection(main, std::vector<std::uint8_t>{})) FUZZ_CHECK(install::wallpaperstore::idleModule(*patched) == kModule);
    return 0;
}

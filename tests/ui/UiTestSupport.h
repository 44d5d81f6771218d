#pragma once

// Shared pieces of the settings-window tests: a notification centre that records what the
// store broadcasts (one broadcast per save), a library with names chosen for the search, and
// a stand-in application folder holding a screen-saver module.

#include <QApplication>
#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/ScreensaverInstaller.h"
#include "platform/NotificationCenter.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnSettingsStore.h"
#include "shapes/VyrnDataset.h"
#include "ui/Theme.h"

namespace umbrascope::test {

// The descendant of root with this object name; the test stops when there is none.
template <class T>
T* findNamed(const QObject* root, const QString& name) {
    T* w = root->findChild<T*>(name);
    if (!w) qFatal("no %s", qPrintable(name));
    return w;
}

class RecordingCentre final : public platform::NotificationCenter {
public:
    void post(const std::string& name, const std::string& text) override { posts.push_back({name, text}); }
    SubscriptionId subscribe(const std::string&, Handler) override { return ++last; }
    void unsubscribe(SubscriptionId) override {}

    struct Post {
        std::string name;
        std::string text;
    };
    std::vector<Post> posts;
    SubscriptionId last = 0;

    // The settings each broadcast carried.
    std::vector<VyrnSettings> broadcastSettings() const {
        std::vector<VyrnSettings> out;
        for (const auto& p : posts)
            if (auto s = VyrnSettingsPersistence::decodeDocument(std::string_view(p.text))) out.push_back(*s);
        return out;
    }
};

// Installs the recording centre before the store is first used; returns it.
inline RecordingCentre& recordingCentre() {
    static RecordingCentre* centre = [] {
        auto owned = std::make_unique<RecordingCentre>();
        RecordingCentre* raw = owned.get();
        platform::NotificationCenter::install(std::move(owned));
        return raw;
    }();
    return *centre;
}

// Defaults in the store and a clean broadcast record.
inline void resetStore() {
    recordingCentre();
    VyrnSettingsStore::shared().setSettings(VyrnSettings::defaultSettings());
    recordingCentre().posts.clear();
}

// Ids 1…1025 plus 1100 (in no generation), in reverse library order; names use letters that
// cannot spell "fri" except in the two creatures named for the search.
inline std::shared_ptr<const VyrnDataset> searchLibrary() {
    std::vector<std::int64_t> ids;
    for (int id = 1025; id >= 1; --id) ids.push_back(id);
    ids.insert(ids.begin(), 1100);
    std::vector<VyrnItem> items;
    const std::string letters = "kmotua";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string name = "Ko";
        for (std::int64_t n = ids[i]; n > 0; n /= 6) name += letters[static_cast<std::size_t>(n % 6)];
        if (ids[i] == 25) name = "Frillo";
        if (ids[i] == 700) name = "Befrilled";
        items.push_back({static_cast<std::int64_t>(i), ids[i], name,
                         RGBColor{static_cast<double>(ids[i] % 256), 40, 200}, RGBColor{255, 128, 0}, {}});
    }
    const std::int64_t order = 2;
    std::vector<std::int16_t> coeffs(ids.size() * order * 4, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) coeffs[i * order * 4] = 500;
    return VyrnDataset::fromParts(order, 1000.0, std::move(items), std::move(coeffs));
}

// A folder standing in for the application, with or without the module inside.
class FakeBundle {
public:
    explicit FakeBundle(bool withModule) {
        root_ = std::filesystem::temp_directory_path() / ("umbrascope-bundle-" + std::to_string(counter()++) + "-" +
                                                          std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "share");
        std::filesystem::create_directories(root_ / "bin");
        if (withModule) {
            const auto program = root_ / "bin" / install::ScreensaverInstaller::kSaverProgramName;
            std::ofstream(program) << "#!/bin/sh\n";
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        install::ScreensaverInstaller::overrideBundleLocations(install::ScreensaverInstaller::BundleLocations{root_ / "share", root_ / "bin"});
    }
    ~FakeBundle() {
        install::ScreensaverInstaller::overrideBundleLocations(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path root_;
};

// The application look, as the real program sets it up.
inline void applyTheme() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ui::theme::apply(*app);
}

}  // namespace umbrascope::test

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/EnumTraits.h"

namespace umbrascope {

enum class PoolMode { popular, all, generations };
enum class PlaybackOrder { closest, dex, random };
enum class ColorMode { vyrn, orvel, custom };
enum class BackgroundMode { pureBlack, orvelCharcoal, custom };
enum class HudPosition { topLeft, bottomLeft, bottomCenter, topRight };

template <>
struct EnumTraits<PoolMode> {
    // `generations` reads "Custom" on the Home pane; see collectionPaneLabel.
    static constexpr std::array<EnumCase<PoolMode>, 3> cases{{
        {PoolMode::popular, "popular", "Favorites (66)"},
        {PoolMode::all, "all", "All 1,025"},
        {PoolMode::generations, "generations", "Custom"},
    }};
};
// The Collection pane names the generations mode differently from the Home pane.
constexpr std::string_view collectionPaneLabel(PoolMode m) {
    return m == PoolMode::generations ? std::string_view("Choose Generations") : label(m);
}

template <>
struct EnumTraits<PlaybackOrder> {
    static constexpr std::array<EnumCase<PlaybackOrder>, 3> cases{{
        {PlaybackOrder::closest, "closest", "Smooth Flow"},
        {PlaybackOrder::dex, "dex", "In Order"},
        {PlaybackOrder::random, "random", "Surprise Me"},
    }};
};

template <>
struct EnumTraits<ColorMode> {
    static constexpr std::array<EnumCase<ColorMode>, 3> cases{{
        {ColorMode::vyrn, "vyrn", "Vyrn Colors"},
        {ColorMode::orvel, "orvel", "Orvel Palette"},
        {ColorMode::custom, "custom", "Custom Strands"},
    }};
};

template <>
struct EnumTraits<BackgroundMode> {
    static constexpr std::array<EnumCase<BackgroundMode>, 3> cases{{
        {BackgroundMode::pureBlack, "pureBlack", "Pure Black"},
        {BackgroundMode::orvelCharcoal, "orvelCharcoal", "Orvel Charcoal"},
        {BackgroundMode::custom, "custom", "Custom"},
    }};
};

template <>
struct EnumTraits<HudPosition> {
    static constexpr std::array<EnumCase<HudPosition>, 4> cases{{
        {HudPosition::topLeft, "topLeft", "Top Left"},
        {HudPosition::bottomLeft, "bottomLeft", "Bottom Left"},
        {HudPosition::bottomCenter, "bottomCenter", "Bottom Center"},
        {HudPosition::topRight, "topRight", "Top Right"},
    }};
};

// A colour on a 0–255 scale per channel; never rounded or clamped.
struct RGBColor {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGBColor&) const = default;
};

struct VyrnSettings;

// A named transformation of the settings shown as a style card.
struct VyrnPreset {
    std::string id;
    std::string name;
    std::string summary;
    std::function<void(VyrnSettings&)> apply;
};

struct VyrnSettings {
    PoolMode poolMode = PoolMode::all;
    std::vector<std::int64_t> selectedGenerations{1, 2, 3, 4, 5, 6, 7, 8, 9};
    PlaybackOrder order = PlaybackOrder::closest;
    double speed = 1.0;
    double holdSeconds = 5.0;
    double morphSeconds = 2.0;
    double scale = 1.0;
    double stroke = 1.0;
    double tilt = 0.18;
    double noise = 0.03;
    double ripple = 0.02;
    double spread = 0.05;
    bool breathing = true;
    ColorMode colorMode = ColorMode::vyrn;
    RGBColor customStrand1{255, 84, 0};
    RGBColor customStrand2{255, 255, 255};
    RGBColor customStrand3{255, 176, 0};
    BackgroundMode backgroundMode = BackgroundMode::pureBlack;
    RGBColor customBackground{12, 12, 14};
    bool glowEnabled = false;
    double glowIntensity = 0.5;
    bool showName = false;
    bool showDexNumber = true;
    bool showClock = false;
    HudPosition hudPosition = HudPosition::bottomLeft;

    // Exact field-by-field comparison: no tolerance, NaN never equal.
    bool operator==(const VyrnSettings&) const = default;

    static const VyrnSettings& defaultSettings();

    // The four presets in card order: classic, chill, lively, orvel.
    static const std::vector<VyrnPreset>& presets();

    // The id of the first preset that leaves these settings unchanged.
    std::optional<std::string> matchingPresetID() const;
};

}  // namespace umbrascope

/*
 * Supplies the default record, the fixed list of style presets and the lookup from a record back
 * to the preset it matches. A preset is a stored function that overwrites the look fields and
 * leaves the others alone; the lookup runs each one on a copy and sees whether anything changed.
 * Defaults and list are built on first use and then shared by reference.
 */
#include "settings/VyrnSettings.h"

namespace umbrascope {

const VyrnSettings& VyrnSettings::defaultSettings() {
    static const VyrnSettings defaults;
    return defaults;
}

namespace {

// The rows in presets() fill this by position, and the nine leading doubles share a type, so two
// swapped numbers would still compile. Change the field order and the rows together.
struct PresetValues {
    double speed, holdSeconds, morphSeconds, scale, stroke, tilt, noise, ripple, spread;
    bool breathing;
    ColorMode colorMode;
    BackgroundMode backgroundMode;
    bool glowEnabled;
    std::optional<double> glowIntensity;
};

VyrnPreset makePreset(std::string id, std::string name, std::string summary, PresetValues v) {
    return {std::move(id), std::move(name), std::move(summary), [v](VyrnSettings& s) {
                s.speed = v.speed;
                s.holdSeconds = v.holdSeconds;
                s.morphSeconds = v.morphSeconds;
                s.scale = v.scale;
                s.stroke = v.stroke;
                s.tilt = v.tilt;
                s.noise = v.noise;
                s.ripple = v.ripple;
                s.spread = v.spread;
                s.breathing = v.breathing;
                s.colorMode = v.colorMode;
                s.backgroundMode = v.backgroundMode;
                s.glowEnabled = v.glowEnabled;
                // A preset without an intensity keeps the user's own, so settings with classic's
                // values and a glowIntensity of 0.8 still match classic.
                if (v.glowIntensity) s.glowIntensity = *v.glowIntensity;
            }};
}

}  // namespace

const std::vector<VyrnPreset>& VyrnSettings::presets() {
    static const std::vector<VyrnPreset> list{
        makePreset("classic", "Classic", "Original colors & smooth morphs on pure black.",
                   {1.0, 5.0, 2.0, 1.0, 1.0, 0.18, 0.03, 0.02, 0.05, true, ColorMode::vyrn,
                    BackgroundMode::pureBlack, false, std::nullopt}),
        makePreset("chill", "Chill", "Slower pace, gentle drift, soft OLED glow.",
                   {0.65, 8.0, 3.2, 0.94, 0.92, 0.12, 0.018, 0.012, 0.04, true, ColorMode::vyrn,
                    BackgroundMode::pureBlack, true, 0.45}),
        makePreset("lively", "Lively", "Faster morphs, playful tilt & bright glow.",
                   {1.55, 2.5, 1.3, 1.06, 1.12, 0.28, 0.045, 0.035, 0.08, true, ColorMode::vyrn,
                    BackgroundMode::pureBlack, true, 0.55}),
        makePreset("orvel", "Orvel", "Signature orange & amber on dark charcoal.",
                   {1.0, 4.5, 2.0, 1.0, 1.05, 0.18, 0.03, 0.02, 0.05, true, ColorMode::orvel,
                    BackgroundMode::orvelCharcoal, false, std::nullopt}),
    };
    return list;
}

// Fields that no preset writes, such as the pool or the HUD, cannot spoil a match. The defaults
// give "classic"; with speed changed to 1.1 the result is empty, since each preset would set
// another speed.
std::optional<std::string> VyrnSettings::matchingPresetID() const {
    for (const auto& preset : presets()) {
        VyrnSettings copy = *this;
        preset.apply(copy);
        if (copy == *this) return preset.id;
    }
    return std::nullopt;
}

}  // namespace umbrascope

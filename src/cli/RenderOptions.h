#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "settings/VyrnPlaybackState.h"

namespace umbrascope::cli {

enum class ImageFormat { png, svg };

// What umbrascope-render was asked to do.
struct RenderOptions {
    std::optional<std::filesystem::path> settingsFile;
    std::optional<std::filesystem::path> libraryDir;
    std::optional<std::filesystem::path> stateFile;
    std::optional<std::int64_t> creature;
    std::optional<double> clockMs;
    int width = 1920;
    int height = 1080;
    std::uint64_t seed = 1;
    int frames = 1;
    double fps = 60;
    std::optional<ImageFormat> format;  // else from the output's extension
    std::filesystem::path output;  // "-" for standard output
    bool smallPng = false;         // the smallest PNG files rather than the fastest
    bool help = false;
};

struct UsageError {
    std::string message;
};

// Reads the arguments after the program name. Every value is checked here; files are not.
std::variant<RenderOptions, UsageError> parseArguments(std::span<const std::string> args);

std::string helpText();

// The output name of frame `index`: the single %d or %0Nd of the pattern replaced (%% is a
// literal %); the pattern as given for a single frame without a placeholder. Nothing when the
// pattern is unusable for the number of frames.
std::optional<std::string> frameFileName(const std::string& pattern, int index, int frames);

}  // namespace umbrascope::cli

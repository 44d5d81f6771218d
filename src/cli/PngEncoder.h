#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace umbrascope::cli {

// A frame as PNG bytes (8-bit RGB). Fast: the cheap "sub" row filter and zlib's run-length
// matching at level 1, which suit the flat backgrounds and thin strands of a frame. Small: level 9 and the
// filter chosen per row, several times slower for files a fifth or so smaller.
std::optional<std::vector<std::uint8_t>> encodePng(const QImage& image, bool small);

}  // namespace umbrascope::cli

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "settings/VyrnSettings.h"

namespace umbrascope {

// The "Umbrascope" error code of a shape library whose files are no library.
inline constexpr int kLibraryInvalid = 8;

// One creature of the library.
struct VyrnItem {
    std::int64_t index = 0;  // library index: position in the library, 0-based
    std::int64_t id = 0;     // the creature's number
    std::string name;
    RGBColor c1;
    RGBColor c2;
    std::vector<std::int64_t> near;
    bool operator==(const VyrnItem&) const = default;
};

// The immutable shape library: metadata plus the quantised Fourier coefficients.
class VyrnDataset {
public:
    // The creatures taking part in playback, in library order and in number order.
    struct Pool {
        std::vector<int> closest;  // ascending library index
        std::vector<int> dex;      // by ascending id, stable
        // Dense look-ups by library index: position in closest / dex, or -1 when not a member.
        std::vector<int> posClosest;
        std::vector<int> posDex;

        bool contains(std::int64_t index) const {
            return index >= 0 && index < static_cast<std::int64_t>(posClosest.size()) &&
                   posClosest[static_cast<std::size_t>(index)] >= 0;
        }
        std::optional<int> positionInClosest(std::int64_t index) const {
            if (!contains(index)) return std::nullopt;
            return posClosest[static_cast<std::size_t>(index)];
        }
        std::optional<int> positionInDex(std::int64_t index) const {
            if (!contains(index)) return std::nullopt;
            return posDex[static_cast<std::size_t>(index)];
        }
        std::size_t size() const { return closest.size(); }
        bool empty() const { return closest.empty(); }
        bool operator==(const Pool&) const = default;
    };

    // The one library of the process, loaded on first use (thread-safe), never replaced.
    static const VyrnDataset& shared();

    // A library read from "vyrn-meta.json" and "vyrn.bin" in the given folder; the empty
    // library when either is missing, unreadable, invalid or inconsistent.
    static std::shared_ptr<const VyrnDataset> loadFrom(const std::filesystem::path& dir);
    static std::shared_ptr<const VyrnDataset> fromBytes(std::span<const std::uint8_t> meta,
                                                        std::span<const std::uint8_t> coeffs);
    // The same, with the reason when the files are no library.
    static Result<std::shared_ptr<const VyrnDataset>> decode(std::span<const std::uint8_t> meta,
                                                             std::span<const std::uint8_t> coeffs);
    // A library from decoded parts (count = items.size()); empty when inconsistent.
    static std::shared_ptr<const VyrnDataset> fromParts(std::int64_t order, double scale,
                                                        std::vector<VyrnItem> items,
                                                        std::vector<std::int16_t> rawCoeffs);
    static std::shared_ptr<const VyrnDataset> empty();

    // Folder that shared() reads from: the component's own resources when they hold the
    // coefficient file, else the application's.
    static std::filesystem::path locateResourceBundle();

    // The colour rule of the metadata: trim non-alphanumerics, read a hex number, low 24 bits.
    static RGBColor parseColor(std::string_view text);

    Pool buildPool(PoolMode mode, const std::vector<std::int64_t>& generations) const;

    std::int64_t count = 0;
    std::int64_t order = 32;
    std::int64_t stride = 128;
    double scaleDiv = 1000.0;
    std::vector<VyrnItem> items;
    std::vector<std::int16_t> rawCoeffs;

private:
    VyrnDataset() = default;
    bool isConsistent() const;
};

}  // namespace umbrascope

/*
 * Builds the shape library from a JSON metadata document and a block of 16-bit coefficients, and
 * selects the items that take part in playback. Data runs from loadFrom through fromBytes to
 * decode, which checks the members, converts the bytes and lets isConsistent compare the sizes
 * last. decode reports why it refused; fromBytes and loadFrom turn a refusal into the empty
 * library, so shared() has an object to return either way. buildPool relies on the size check when
 * it indexes items up to count.
 */
#include "shapes/VyrnDataset.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/FileIO.h"
#include "platform/Locations.h"
#include "settings/JsonFields.h"
#include "shapes/AlphanumericRanges.h"
#include "shapes/VyrnGeneration.h"

namespace umbrascope {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Why the metadata document is not a library; the caller falls back to the empty one.
Error invalid(std::string_view why) { return Error::umbrascope(kLibraryInvalid, "The shape library is invalid: " + std::string(why) + "."); }

// The pointer aims into the object and is valid only while that document lives unchanged. A null
// value counts as missing.
Result<const json*> member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return invalid(std::string("\u201c") + key + "\u201d is missing");
    return &*it;
}

// Integers follow the documents' rule (JsonFields.h): 3.0 is the integer 3, 3.5 is none.
Result<std::int64_t> integerValue(const json& v) {
    std::int64_t out = 0;
    if (!json_fields::readInteger(v, out)) return invalid("a number is not a 64-bit integer");
    return out;
}

Result<std::int64_t> integerMember(const json& object, const char* key) { return integerValue(*TRY(member(object, key))); }

Result<std::string> stringMember(const json& object, const char* key) {
    const json* v = TRY(member(object, key));
    if (!v->is_string()) return invalid(std::string("\u201c") + key + "\u201d is not a string");
    return v->get<std::string>();
}

// A bad entry refuses the whole library, since decode passes the error on. Only "near" is
// optional: absent or null leaves the list empty. The colours must be strings, but their text is
// read leniently by parseColor.
Result<VyrnItem> decodeItem(const json& entry, std::int64_t index) {
    if (!entry.is_object()) return invalid("an entry is not an object");
    VyrnItem item;
    item.index = index;
    item.id = TRY(integerMember(entry, "id"));
    item.name = TRY(stringMember(entry, "name"));
    item.c1 = VyrnDataset::parseColor(TRY(stringMember(entry, "c1")));
    item.c2 = VyrnDataset::parseColor(TRY(stringMember(entry, "c2")));
    const auto near = entry.find("near");
    if (near != entry.end() && !near->is_null()) {
        if (!near->is_array()) return invalid("\u201cnear\u201d is not an array");
        item.near.reserve(near->size());
        for (const json& n : *near) item.near.push_back(TRY(integerValue(n)));
    }
    return item;
}

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes count as themselves.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken as a single byte, which keeps the reads
    // of s[i + k] below within bounds.
    if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += static_cast<std::size_t>(len);
    return cp;
}

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t c) {
    const auto& ranges = shapes::kAlphanumericRanges;
    // Needs ranges that are sorted and do not overlap: upper_bound finds the first range starting
    // after c, so only the one before it can hold c. When there is none before it, c precedes them
    // all.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t v, const shapes::CodePointRange& r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

// Returns -1 for anything that is not a hex digit, which callers use to end a number.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each pair of bytes is a little-endian two's complement value: 0x18, 0xFC gives 0xFC18, which is
// -1000. An odd last byte is dropped.
std::vector<std::int16_t> readCoefficients(std::span<const std::uint8_t> bytes) {
    std::vector<std::int16_t> values(bytes.size() / 2);
    for (std::size_t v = 0; v < values.size(); ++v) {
        const auto u = static_cast<std::uint16_t>(bytes[2 * v] | (bytes[2 * v + 1] << 8));
        values[v] = static_cast<std::int16_t>(u);
    }
    return values;
}

}  // namespace

// "#FF8800" is trimmed to "FF8800" and gives 255, 136, 0. There is no three-digit shorthand: "FFF"
// is 0x000FFF and gives 0, 15, 255. Text that does not start with a hex digit after trimming gives
// black.
RGBColor VyrnDataset::parseColor(std::string_view text) {
    // Trim: find the first and last alphanumeric code point.
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (isAlphanumeric(nextCodePoint(text, i))) {
            // begin still at text.size() means nothing was found yet; end moves on with each
            // match, to just past its last byte.
            if (begin == text.size()) begin = start;
            end = i;
        }
    }
    const std::string_view s = begin < end ? text.substr(begin, end - begin) : std::string_view{};

    std::size_t pos = 0;
    // The prefix is skipped only when a hex digit follows it; otherwise the leading 0 is read as
    // the number and the x ends it.
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigit(s[2]) >= 0) pos = 2;
    std::uint64_t number = 0;
    bool overflow = false;
    for (; pos < s.size() && hexDigit(s[pos]) >= 0; ++pos) {
        // Tested before the shift: once one of the top four bits is set, another digit would push
        // it out. Such a number saturates, so its low 24 bits read as white.
        if (number > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
        number = (number << 4) | static_cast<std::uint64_t>(hexDigit(s[pos]));
    }
    if (overflow) number = std::numeric_limits<std::uint64_t>::max();
    return {static_cast<double>((number >> 16) & 255), static_cast<double>((number >> 8) & 255),
            static_cast<double>(number & 255)};
}

std::shared_ptr<const VyrnDataset> VyrnDataset::empty() {
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<const VyrnDataset>(new VyrnDataset());
}

bool VyrnDataset::isConsistent() const {
    if (count < 0 || order < 0) return false;
    if (order > std::numeric_limits<std::int64_t>::max() / 4) return false;
    // More entries than count are accepted; buildPool goes by count and leaves the surplus alone.
    if (count > static_cast<std::int64_t>(items.size())) return false;
    // Dividing avoids an overflow of count * stride. With stride 128 and count 2, 255 coefficients
    // give 127 and fail, while 256 give 128 and pass.
    if (count > 0 && stride > static_cast<std::int64_t>(rawCoeffs.size()) / count) return false;
    return true;
}

std::shared_ptr<const VyrnDataset> VyrnDataset::fromParts(std::int64_t order, double scale,
                                                          std::vector<VyrnItem> items,
                                                          std::vector<std::int16_t> rawCoeffs) {
    std::shared_ptr<VyrnDataset> d(new VyrnDataset());
    d->count = static_cast<std::int64_t>(items.size());
    d->order = order;
    // The upper limit keeps order * 4 within 64 bits.
    if (order < 0 || order > std::numeric_limits<std::int64_t>::max() / 4) return empty();
    d->stride = order * 4;
    // The comparison is false for NaN too, so the divisor is positive whatever comes in.
    d->scaleDiv = scale > 0 ? scale : 1000.0;
    // Indices are renumbered to match the positions, whatever the caller had set.
    for (std::size_t i = 0; i < items.size(); ++i) items[i].index = static_cast<std::int64_t>(i);
    d->items = std::move(items);
    d->rawCoeffs = std::move(rawCoeffs);
    if (!d->isConsistent()) return empty();
    return d;
}

Result<std::shared_ptr<const VyrnDataset>> VyrnDataset::decode(std::span<const std::uint8_t> meta,
                                                               std::span<const std::uint8_t> coeffs) {
    const json doc = json::parse(meta.begin(), meta.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return invalid("the metadata is not JSON");
    if (!doc.is_object()) return invalid("the metadata is not an object");
    std::shared_ptr<VyrnDataset> d(new VyrnDataset());
    d->count = TRY(integerMember(doc, "count"));
    d->order = TRY(integerMember(doc, "order"));
    const json* scale = TRY(member(doc, "scale"));
    if (!scale->is_number()) return invalid("\u201cscale\u201d is not a number");
    const json* entries = TRY(member(doc, "items"));
    if (!entries->is_array()) return invalid("\u201citems\u201d is not an array");
    if (d->order < 0 || d->order > std::numeric_limits<std::int64_t>::max() / 4) return invalid("the order is out of range");
    d->stride = d->order * 4;
    const double s = scale->get<double>();
    d->scaleDiv = s > 0 ? s : 1000.0;
    d->items.reserve(entries->size());
    // size() is read before the push, so it is the new entry's 0-based position.
    for (const json& entry : *entries) d->items.push_back(TRY(decodeItem(entry, static_cast<std::int64_t>(d->items.size()))));
    d->rawCoeffs = readCoefficients(coeffs);
    if (!d->isConsistent()) return invalid("the count, the entries and the coefficients disagree");
    return std::shared_ptr<const VyrnDataset>(std::move(d));
}

std::shared_ptr<const VyrnDataset> VyrnDataset::fromBytes(std::span<const std::uint8_t> meta,
                                                          std::span<const std::uint8_t> coeffs) {
    auto decoded = decode(meta, coeffs);
    return decoded ? std::move(*decoded) : empty();
}

std::shared_ptr<const VyrnDataset> VyrnDataset::loadFrom(const fs::path& dir) {
    const auto meta = platform::readFile(dir / "vyrn-meta.json");
    if (!meta) return empty();
    const auto coeffs = platform::readFile(dir / "vyrn.bin");
    if (!coeffs) return empty();
    return fromBytes(*meta, *coeffs);
}

fs::path VyrnDataset::locateResourceBundle() {
    const fs::path own = platform::componentResourceDir();
    std::error_code ec;
    // With the error_code overload a path that cannot be examined counts as no file instead of
    // throwing.
    if (!own.empty() && fs::is_regular_file(own / "vyrn.bin", ec)) return own;
    return platform::applicationResourceDir();
}

const VyrnDataset& VyrnDataset::shared() {
    // The static pointer keeps the library alive, so the returned reference stays valid after the
    // call.
    static const std::shared_ptr<const VyrnDataset> library = loadFrom(locateResourceBundle());
    return *library;
}

// Three items with ids 25, 4 and 7, all taken, give closest 0, 1, 2 and dex 1, 2, 0; posDex then
// holds 2, 0, 1.
VyrnDataset::Pool VyrnDataset::buildPool(PoolMode mode, const std::vector<std::int64_t>& generations) const {
    Pool pool;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    // Indexed by generation number, 1 to 9; slot 0 is never looked up. An empty list selects every
    // generation, and numbers out of range are ignored.
    bool wanted[10] = {};
    if (generations.empty()) {
        std::fill(std::begin(wanted), std::end(wanted), true);
    } else {
        for (const std::int64_t g : generations)
            if (g >= 1 && g <= 9) wanted[g] = true;
    }

    pool.closest.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t id = items[i].id;
        bool take = true;
        if (mode == PoolMode::popular) take = popularDexIDSet().contains(id);
        else if (mode == PoolMode::generations) take = wanted[VyrnGeneration::generationOf(id)];
        if (take) pool.closest.push_back(static_cast<int>(i));
    }
    // A filter that matches nothing falls back to the whole library, so the pool is empty only
    // when the library is.
    if (pool.closest.empty())
        for (std::size_t i = 0; i < n; ++i) pool.closest.push_back(static_cast<int>(i));

    pool.dex = pool.closest;
    std::stable_sort(pool.dex.begin(), pool.dex.end(),
                     [this](int a, int b) { return items[static_cast<std::size_t>(a)].id < items[static_cast<std::size_t>(b)].id; });
    pool.posClosest.assign(n, -1);
    pool.posDex.assign(n, -1);
    // dex is a permutation of closest, so one loop fills both look-ups; items left out keep -1.
    for (std::size_t k = 0; k < pool.closest.size(); ++k) {
        pool.posClosest[static_cast<std::size_t>(pool.closest[k])] = static_cast<int>(k);
        pool.posDex[static_cast<std::size_t>(pool.dex[k])] = static_cast<int>(k);
    }
    return pool;
}

}  // namespace umbrascope

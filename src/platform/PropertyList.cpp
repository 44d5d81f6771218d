/*
 * Converts property lists between bytes and PlistValue trees, with libplist doing the actual
 * decoding and encoding. Reading goes from parsePropertyList through a scan of binary input to
 * fromNode, which copies the library's tree recursively and refuses what could not be written back
 * unchanged. Writing goes through toNode and the library's encoder, and binaryPropertyList then
 * parses its own output and compares it with the input before handing it out. Failures come back
 * as one of three error codes, and callers depend on the difference: PlistPreferenceStore treats
 * unreadable content as an empty store but passes the other errors on.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace umbrascope::platform {

namespace {

// Frees a whole tree from its root, so only a root may be held this way. Children obtained from a
// dictionary or array still belong to their parent, and wrapping one would free it twice.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
// Owns a libplist node tree.
using Node = std::unique_ptr<void, NodeDeleter>;

// For the buffers, keys and iterators that the library allocates and leaves to its caller to free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Deeper nesting than any store holds; the limit keeps the recursion below off the stack's end.
constexpr int kMaxDepth = 256;

Error unreadable(const std::filesystem::path& origin, std::string_view why) {
    // This code has consequences: readDictionary in the preference store takes it to mean that
    // nothing can be lost, so the next synchronize() replaces the file. Use it only for input that
    // is no property list at all.
    return Error::umbrascope(kPropertyListUnreadable,
                             "The property list \u201c" + origin.string() + "\u201d cannot be read: " + std::string(why) + ".");
}

// A property list that parsed but holds what cannot be kept exactly as it is.
Error unsupported(const std::filesystem::path& origin, std::string_view why) {
    // Unlike the unreadable code, this one makes synchronize() stop before writing, so a file with
    // content we cannot represent stays as it is on disk.
    return Error::umbrascope(kPropertyListUnsupported, "The property list \u201c" + origin.string() +
                                                           "\u201d holds what cannot be kept unchanged: " +
                                                           std::string(why) + ".");
}

Error unwritable(const std::filesystem::path& origin, std::string_view why) {
    // In PlistPreferenceStore::synchronize() this ends the call before the file is touched and
    // before the pending changes are cleared, so they remain for a later attempt.
    return Error::umbrascope(kPropertyListUnwritable,
                             "The property list \u201c" + origin.string() + "\u201d cannot be written: " + std::string(why) + ".");
}

// --- What the library is handed -----------------------------------------------------------

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    // The first byte ends up most significant: 0x01 0x02 gives 0x0102, or 258. There is no bounds
    // check here, so callers must make sure that at + size stays inside bytes, and a size above 8
    // would shift the leading bytes out.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | bytes[at + i];
    return v;
}

// The library asserts (and so aborts the process) when asked for a string or key that holds a
// NUL character, which a binary property list can encode. This walks the object table and
// finds such strings before the library sees them. Structural damage is left for the library
// to reject; only what it would accept and then choke on matters here.
bool binaryHoldsNulString(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) return false;
    const std::size_t trailer = bytes.size() - kTrailer;
    // The trailer is the last 32 bytes: byte 6 holds the width of an offset table entry, bytes 8
    // to 15 the number of objects, and bytes 24 to 31 the position of the offset table.
    const std::size_t offsetSize = bytes[trailer + 6];
    const std::uint64_t objects = bigEndian(bytes, trailer + 8, 8);
    const std::uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table >= trailer) return false;
    // The object count comes from the file, so it is cut to what fits between the table and the
    // trailer. With the trailer at 100, the table at 80 and 2-byte offsets, at most 10 entries are
    // looked at whatever the file claims, and no read passes the trailer.
    const std::uint64_t count = std::min<std::uint64_t>(objects, (trailer - table) / offsetSize);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = bigEndian(bytes, static_cast<std::size_t>(table + i * offsetSize), offsetSize);
        if (at >= trailer) continue;
        const std::uint8_t marker = bytes[at];
        const unsigned type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;  // ASCII and UTF-16 strings (keys are strings too)
        std::uint64_t length = marker & 0x0f;
        std::size_t start = static_cast<std::size_t>(at) + 1;
        // A low nibble of 15 means that the length follows as an integer object, whose own low
        // nibble is the power of two of its size in bytes. For 0x5f 0x10 0x14 the integer is one
        // byte wide, the length is 20, and the characters start three bytes after the marker.
        if (length == 0x0f) {
            if (start >= trailer || (bytes[start] >> 4) != 0x1) continue;
            const std::size_t intSize = std::size_t{1} << (bytes[start] & 0x0f);
            if (intSize > 8 || start + 1 + intSize > trailer) continue;
            length = bigEndian(bytes, start + 1, intSize);
            start += 1 + intSize;
        }
        const std::size_t unit = type == 0x6 ? 2 : 1;
        // Dividing the space that is left, rather than multiplying the length, keeps a huge length
        // from overflowing. The earlier checks guarantee start <= trailer, so the subtraction
        // cannot wrap.
        if (length > (trailer - start) / unit) continue;
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t p = start + k * unit;
            // A UTF-16 unit is NUL only when both its bytes are zero; the letter A is 0x00 0x41
            // and must pass.
            if (bytes[p] == 0 && (unit == 1 || bytes[p + 1] == 0)) return true;
        }
    }
    return false;
}

// Our strings go to the library as C strings: a NUL would cut them, and the binary writer
// garbles what is not UTF-8.
bool isWritableText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isUtf8(text);
}

// --- What the library gives back ----------------------------------------------------------

Result<PlistValue> fromNode(plist_t node, int depth, const std::filesystem::path& origin);

// Copies the text, so the result does not depend on the library's memory. The null check has to
// come first, because the view is built from the pointer.
Result<std::string> checkedText(const char* text, std::size_t length, const std::filesystem::path& origin) {
    if (!text) return unsupported(origin, "a string has no value");
    const std::string_view view(text, length);
    if (view.find('\0') != std::string_view::npos) return unsupported(origin, "a string holds a NUL character");
    if (!isUtf8(view)) return unsupported(origin, "a string is not UTF-8 (damaged, or in a foreign encoding)");
    return std::string(view);
}

// The library holds a negative number and an unsigned one of 2^63 or more as the same 64 bits
// and tells them apart only by a flag its getters do not show; its XML form does show it.
bool isLargeUnsigned(plist_t node, std::uint64_t bits) {
    // Below 2^63 the signed and unsigned readings agree, so the costly trip through XML is
    // skipped. Above it, 64 set bits print as -1 when signed and as 18446744073709551615 when
    // unsigned, and the minus sign decides. If no XML is produced, the value counts as signed.
    if (bits < (std::uint64_t{1} << 63)) return false;
    const Node copy(plist_copy(node));
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(copy.get(), &raw, &length);
    const std::unique_ptr<char, FreeDeleter> xml(raw);
    return xml && std::string_view(xml.get(), length).find("<integer>-") == std::string_view::npos;
}

// The public constructor always makes the signed kind; the XML reader makes the other.
Node largeUnsigned(std::uint64_t bits) {
    // The result is null when the reader produces no node; toNode checks for that.
    const std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(bits) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    return Node(node);
}

// Entries keep the order in which the library yields them, which readsBackAs relies on when it
// compares dictionaries position by position. The first entry that cannot be kept fails the whole
// dictionary, since leaving it out would lose it at the next write.
Result<PlistValue> fromDict(plist_t node, int depth, const std::filesystem::path& origin) {
    PlistDict dict;
    std::unordered_set<std::string> seen;
    plist_dict_iter raw = nullptr;
    plist_dict_new_iter(node, &raw);
    const std::unique_ptr<void, FreeDeleter> iter(raw);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter.get(), &rawKey, &value);
        // The key is a fresh allocation on each round and is owned here, while the value still
        // belongs to the tree and must not be freed.
        const std::unique_ptr<char, FreeDeleter> key(rawKey);
        if (!value) break;
        // Keys arrive as C strings without a length, so a NUL inside one could not be noticed at
        // this point; for binary input binaryHoldsNulString has already looked. A missing key is
        // passed on as null and refused.
        auto text = checkedText(key.get(), key ? std::strlen(key.get()) : 0, origin);
        if (!text) return std::move(text).error();
        auto child = fromNode(value, depth + 1, origin);
        if (!child) return std::move(child).error();
        // The set takes its own copy of the key, which is why the text can still be moved into the
        // dictionary below.
        if (!seen.insert(*text).second) return unsupported(origin, "a dictionary holds a key twice");
        dict.emplace_back(std::move(*text), std::move(*child));
    }
    return PlistValue(std::move(dict));
}

Result<PlistValue> fromNode(plist_t node, int depth, const std::filesystem::path& origin) {
    // The root has depth 0, so values up to 256 levels beneath it are accepted. toNode applies the
    // same limit, so nesting that can be read can also be written.
    if (depth > kMaxDepth) return unsupported(origin, "nested too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return PlistValue(PlistInteger{v, isLargeUnsigned(node, v)});
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            // The pointer leads into the node itself and is not ours to free; checkedText makes
            // the copy.
            const char* text = plist_get_string_ptr(node, &length);
            auto checked = checkedText(text, static_cast<std::size_t>(length), origin);
            if (!checked) return std::move(checked).error();
            return PlistValue(PlistString{std::move(*checked)});
        }
        case PLIST_ARRAY: {
            PlistArray array;
            const std::uint32_t n = plist_array_get_size(node);
            array.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                auto child = fromNode(plist_array_get_item(node, i), depth + 1, origin);
                if (!child) return std::move(child).error();
                array.push_back(std::move(*child));
            }
            return PlistValue(std::move(array));
        }
        case PLIST_DICT:
            return fromDict(node, depth, origin);
        case PLIST_DATE: {
            PlistDate date;
            plist_get_date_val(node, &date.seconds, &date.microseconds);
            return PlistValue(date);
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* data = plist_get_data_ptr(node, &length);
            // A null pointer with length 0 is an ordinary empty value, and the empty range built
            // from it below is valid.
            if (!data && length > 0) return unsupported(origin, "a data value has no bytes");
            const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
            return PlistValue(PlistData(begin, begin + length));
        }
        case PLIST_UID: {
            std::uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return PlistValue(PlistUid{v});
        }
        default:
            // An error rather than a skipped value: dropping it silently would erase it from the
            // file at the next write.
            return unsupported(origin, "a value of an unknown kind");
    }
}

// --- Our values into the library ------------------------------------------------------------

Result<Node> toNode(const PlistValue& value, int depth, const std::filesystem::path& origin) {
    // Builds a new tree owned by the returned Node. When a nested value fails, the early return
    // destroys the partly built parent along with the children already attached to it.
    if (depth > kMaxDepth) return unwritable(origin, "nested too deeply");
    const auto& v = value.variant();
    if (const auto* b = std::get_if<bool>(&v)) return Node(plist_new_bool(*b ? 1 : 0));
    if (const auto* i = std::get_if<PlistInteger>(&v)) {
        // Only unsigned values of 2^63 or more need the detour through XML. Everything else,
        // negative numbers included, goes to plist_new_uint as its plain 64 bits.
        if (i->isUnsigned && i->bits >= (std::uint64_t{1} << 63)) {
            Node node = largeUnsigned(i->bits);
            if (!node) return unwritable(origin, "an integer could not be encoded");
            return node;
        }
        return Node(plist_new_uint(i->bits));
    }
    if (const auto* d = std::get_if<double>(&v)) return Node(plist_new_real(*d));
    if (const auto* s = std::get_if<PlistString>(&v)) {
        if (!isWritableText(s->text)) return unwritable(origin, "a string is not UTF-8 without NUL characters");
        return Node(plist_new_string(s->text.c_str()));
    }
    if (const auto* date = std::get_if<PlistDate>(&v)) return Node(plist_new_date(date->seconds, date->microseconds));
    if (const auto* data = std::get_if<PlistData>(&v)) {
        // An empty vector may return a null data pointer, so the library is given a valid address
        // together with length 0.
        static const char kEmpty = 0;
        return Node(plist_new_data(data->empty() ? &kEmpty : reinterpret_cast<const char*>(data->data()),
                                   data->size()));
    }
    if (const auto* uid = std::get_if<PlistUid>(&v)) return Node(plist_new_uid(uid->value));
    if (const auto* array = std::get_if<PlistArray>(&v)) {
        if (array->size() > std::numeric_limits<std::uint32_t>::max()) return unwritable(origin, "an array is too long");
        Node node(plist_new_array());
        for (const auto& item : *array) {
            auto child = toNode(item, depth + 1, origin);
            if (!child) return std::move(child).error();
            // The parent takes ownership of the child, hence release(); keeping it in the Node as
            // well would free it twice.
            plist_array_append_item(node.get(), child->release());
        }
        return node;
    }
    const auto& dict = std::get<PlistDict>(v);
    Node node(plist_new_dict());
    for (const auto& [key, item] : dict) {
        if (!isWritableText(key)) return unwritable(origin, "a key is not UTF-8 without NUL characters");
        auto child = toNode(item, depth + 1, origin);
        if (!child) return std::move(child).error();
        // Setting a key again replaces its earlier value, so a PlistDict with a repeated key would
        // lose an entry here. The size check in readsBackAs then makes the write fail instead of
        // passing the loss on.
        plist_dict_set_item(node.get(), key.c_str(), child->release());
    }
    return node;
}

// Whether what was encoded reads back as what was meant. Exact, except that the library keeps
// dates as seconds and microseconds but encodes them as one double, which can come back a
// microsecond off.
bool readsBackAs(const PlistValue& back, const PlistValue& meant) {
    // Once the kinds are known to match, the as<>() results for back below cannot be null.
    if (back.variant().index() != meant.variant().index()) return false;
    if (const auto* d = meant.as<PlistDate>()) {
        const auto* b = back.as<PlistDate>();
        // Both dates become whole microseconds, so a difference across a second boundary counts
        // correctly: 10 s 0 µs against 9 s 999999 µs gives 10000000 - 9999999 = 1 and is accepted.
        // Widening to 64 bits first keeps the product from overflowing.
        const std::int64_t us = std::int64_t{d->seconds} * 1'000'000 + d->microseconds;
        const std::int64_t bus = std::int64_t{b->seconds} * 1'000'000 + b->microseconds;
        return us - bus <= 1 && bus - us <= 1;
    }
    if (const auto* a = meant.as<PlistArray>()) {
        // Containers are compared item by item through this function rather than with ==, so that
        // the tolerance for dates also reaches dates nested inside them.
        const auto& b = *back.as<PlistArray>();
        if (a->size() != b.size()) return false;
        for (std::size_t i = 0; i < a->size(); ++i)
            if (!readsBackAs(b[i], (*a)[i])) return false;
        return true;
    }
    if (const auto* a = meant.as<PlistDict>()) {
        const auto& b = *back.as<PlistDict>();
        if (a->size() != b.size()) return false;
        for (std::size_t i = 0; i < a->size(); ++i)
            if (b[i].first != (*a)[i].first || !readsBackAs(b[i].second, (*a)[i].second)) return false;
        return true;
    }
    return back == meant;
}

}  // namespace

// --- PlistValue ---------------------------------------------------------------------------

PlistValue* PlistValue::find(std::string_view key) {
    // A linear search that returns the first match, or null both when the key is absent and when
    // this value is no dictionary.
    auto* dict = as<PlistDict>();
    if (!dict) return nullptr;
    for (auto& [k, v] : *dict)
        if (k == key) return &v;
    return nullptr;
}

// Casting const away is harmless here because the other overload changes nothing, and its result
// becomes const again on return.
const PlistValue* PlistValue::find(std::string_view key) const { return const_cast<PlistValue*>(this)->find(key); }

// An existing key keeps its position and only its value changes; a new key goes to the end, so the
// other entries stay in order. On a value that is not a dictionary the call has no effect and
// reports nothing.
void PlistValue::set(std::string key, PlistValue value) {
    auto* dict = as<PlistDict>();
    if (!dict) return;
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    dict->emplace_back(std::move(key), std::move(value));
}

bool PlistValue::operator==(const PlistValue& other) const {
    if (v_.index() != other.v_.index()) return false;
    // Doubles are compared by their bits: a NaN equals an identical NaN, and 0.0 differs from
    // -0.0. With the ordinary comparison a list holding a NaN would fail the read-back check and
    // could not be written.
    if (const auto* d = as<double>()) return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(*other.as<double>());
    return v_ == other.v_;
}

// Strict check that also refuses overlong forms, surrogates and code points above 0x10ffff. Empty
// text passes, and so does a NUL character, which is why callers that cannot take one test for it
// separately.
bool isUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        // 0xc0 and 0xc1 are left out because they could only begin overlong forms, and anything
        // above 0xf4 would exceed 0x10ffff.
        if (c >= 0xc2 && c <= 0xdf) extra = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) extra = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) extra = 3, cp = c & 0x07;
        else return false;
        // Checked before the loop so that a sequence cut off at the end of the text is refused
        // without reading past it.
        if (n - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // For 0xe2 0x82 0xac the code point grows from 2 to 130 to 8364 (0x20ac), which is at
        // least 0x800 and passes. 0xe0 0x80 0x80 comes to 0 and is refused as overlong, and 0xed
        // 0xa0 0x80 comes to 0xd800, a surrogate.
        const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

Result<PlistValue> parsePropertyList(std::span<const std::uint8_t> bytes, const std::filesystem::path& origin) {
    if (bytes.empty()) return unreadable(origin, "it is empty");
    // The library takes a 32-bit length, so a larger input would be silently cut by the cast
    // below.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return unreadable(origin, "it is too large");
    constexpr std::string_view kBinaryMagic = "bplist00";
    const bool binary = bytes.size() >= kBinaryMagic.size() &&
                        std::memcmp(bytes.data(), kBinaryMagic.data(), kBinaryMagic.size()) == 0;
    // Has to run before plist_from_memory. It reports the list as unsupported, not unreadable, so
    // that a preference store leaves the file in place.
    if (binary && binaryHoldsNulString(bytes)) return unsupported(origin, "a string holds a NUL character");
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    const Node root(raw);
    if (!root) return unreadable(origin, "it is not a property list");
    return fromNode(root.get(), 0, origin);
}

Result<std::vector<std::uint8_t>> binaryPropertyList(const PlistValue& root, const std::filesystem::path& origin) {
    auto node = toNode(root, 0, origin);
    if (!node) return std::move(node).error();
    char* raw = nullptr;
    std::uint32_t length = 0;
    // The outcome is judged by the buffer alone: raw stays null if the encoder produces nothing,
    // and the check below catches that.
    plist_to_bin(node->get(), &raw, &length);
    const std::unique_ptr<char, FreeDeleter> out(raw);
    if (!out) return unwritable(origin, "the encoder failed");
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(raw), reinterpret_cast<std::uint8_t*>(raw) + length);
    // The encoder has garbled values before (text it took for another encoding); what does not
    // read back as exactly what was meant is never written.
    const auto again = parsePropertyList(bytes, origin);
    if (!again || !readsBackAs(*again, root)) return unwritable(origin, "the encoded form does not read back the same");
    return bytes;
}

Result<std::vector<std::uint8_t>> binaryDataDictionary(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries, const std::filesystem::path& origin) {
    PlistValue dict;
    // When a key appears more than once in entries, set() lets the last value win, at the position
    // of the first. The calls take effect only because a default-constructed PlistValue is a
    // dictionary; on another kind set() would do nothing.
    for (const auto& [key, value] : entries) dict.set(key, PlistData(value));
    return binaryPropertyList(dict, origin);
}

}  // namespace umbrascope::platform

#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace umbrascope {

// One row per case, in picker order. Specialised next to each enumeration.
template <class E>
struct EnumCase {
    E value;
    std::string_view raw;
    std::string_view label;
};

template <class E>
struct EnumTraits;  // provides: static constexpr std::array<EnumCase<E>, N> cases;

template <class E>
constexpr auto allCases() {
    std::array<E, EnumTraits<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumTraits<E>::cases[i].value;
    return out;
}

template <class E>
constexpr std::string_view rawValue(E e) {
    for (const auto& c : EnumTraits<E>::cases)
        if (c.value == e) return c.raw;
    return {};
}

// Exact, case-sensitive match of a raw value; anything else is no case.
template <class E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
    for (const auto& c : EnumTraits<E>::cases)
        if (c.raw == raw) return c.value;
    return std::nullopt;
}

template <class E>
constexpr std::string_view label(E e) {
    for (const auto& c : EnumTraits<E>::cases)
        if (c.value == e) return c.label;
    return {};
}

}  // namespace umbrascope

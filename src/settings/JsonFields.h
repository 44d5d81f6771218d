#pragma once

// Typed readers for the members of the JSON documents. Each leaves `out` untouched and
// returns false for a value of the wrong kind.

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace umbrascope::json_fields {

inline bool readNumber(const nlohmann::json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}

inline bool readBool(const nlohmann::json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

// A signed integer that fits T. JSON has one number type: 3.0 is the integer 3, 3.5 is not.
template <class T>
bool readInteger(const nlohmann::json& v, T& out) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (v.is_number_unsigned()) {
        const auto x = v.get<std::uint64_t>();
        if (x > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<T>(x);
        return true;
    }
    if (v.is_number_integer()) {
        const auto x = v.get<std::int64_t>();
        if (x < lo || x > hi) return false;
        out = static_cast<T>(x);
        return true;
    }
    if (v.is_number_float()) {
        // -lo is a power of two, exact as a double, unlike hi.
        const double d = v.get<double>();
        if (d != std::trunc(d) || d < static_cast<double>(lo) || d >= -static_cast<double>(lo)) return false;
        out = static_cast<T>(d);
        return true;
    }
    return false;
}

}  // namespace umbrascope::json_fields

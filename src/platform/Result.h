#pragma once

// The one way the core reports failure: a function that can fail returns Result<T>, which
// holds either its value or an Error. Nothing throws across a module boundary, and errno is
// captured where the failing call returns, never read later.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace umbrascope {

// A failure with a domain, a numeric code and a description that is shown verbatim.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;

    // A failed system call: errnum is the errno it left; `what` says what was attempted
    // ("Could not write"), and the description names the path and the system's reason.
    static Error posix(int errnum, std::string_view what, const std::filesystem::path& path) {
        std::string d(what);
        d += " \u201c";
        d += path.string();
        d += "\u201d: ";
        d += std::generic_category().message(errnum);
        d += '.';
        return {std::string(kPosixDomain), errnum, std::move(d)};
    }

    // One of the program's own failures.
    static Error umbrascope(int code, std::string description) {
        return {std::string(kUmbrascopeDomain), code, std::move(description)};
    }

    static constexpr std::string_view kPosixDomain = "POSIX";
    static constexpr std::string_view kUmbrascopeDomain = "Umbrascope";
};

// The value of a call that succeeded, or the Error of one that did not.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool hasValue() const { return v_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T valueOr(U&& fallback) const& {
        return hasValue() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

// Success with no value, or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }

    const Error& error() const& { return error_; }
    Error&& error() && { return std::move(error_); }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace umbrascope

// Evaluates a Result expression; on failure returns its Error from the enclosing function
// (which must return a Result), else yields the value (nothing for Result<void>).
#define TRY(expr)                                                                      \
    __extension__({                                                                    \
        auto umbrascopeTryResult_ = (expr);                                            \
        if (!umbrascopeTryResult_) return std::move(umbrascopeTryResult_).error();     \
        ::umbrascope::detail::tryValue(std::move(umbrascopeTryResult_));               \
    })

namespace umbrascope::detail {
template <class T>
T tryValue(Result<T>&& r) {
    return std::move(r).value();
}
inline void tryValue(Result<void>&&) {}
}  // namespace umbrascope::detail

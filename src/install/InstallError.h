#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace umbrascope {

// A failure that reaches the user: a domain, a numeric code and a description shown verbatim.
class InstallError : public std::exception {
public:
    InstallError(std::string domain, int code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    // A file-system failure, carrying the system's own code and message.
    static InstallError fromSystem(std::error_code ec, const std::string& what,
                                   const std::filesystem::path& path) {
        return {"POSIX", ec.value(), what + " \u201c" + path.string() + "\u201d: " + ec.message() + "."};
    }

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    int code_;
    std::string description_;
};

// The program's own error domain and codes.
inline constexpr const char* umbrascopeErrorDomain = "Umbrascope";
enum class InstallErrorCode : int {
    moduleNotFound = 1,
    wallpaperStoreUnreadable = 2,
    registrationFailed = 3,
};

}  // namespace umbrascope

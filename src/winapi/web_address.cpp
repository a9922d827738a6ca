#include "winapi/web_address.h"

#include <cctype>

namespace kov {

bool IsOpenableWebAddress(const std::string& address) {
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return false;
    }
    const std::size_t colon = address.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return false;
    // The authority ends at the path, query or fragment; the host is what is left of it
    // after any user part and port.
    const std::size_t start = colon + 3;
    const std::size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    const std::size_t port = authority.rfind(':');
    if (port != std::string::npos && authority.find(']') == std::string::npos)
        authority = authority.substr(0, port);
    return !authority.empty();
}

}  // namespace kov

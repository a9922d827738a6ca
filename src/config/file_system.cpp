/*
 * Converts between UTF-8 byte strings and filesystem paths by way of std::u8string, copying the
 * bytes unchanged in both directions.
 */
#include "config/file_system.h"

namespace kov {

std::filesystem::path ToFsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromFsPath(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace kov

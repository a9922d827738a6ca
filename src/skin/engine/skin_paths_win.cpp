/*
 * Windows path rules, where "/" and "\" both separate, and a path is absolute when it starts with
 * a separator or with a drive letter, a colon and a separator.
 */
#include "skin/engine/skin_paths.h"

namespace kov::vantle {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsAbsolutePath(const std::string& path) {
    // "\\server\share\..." and "\..." as well as "C:\..." and "C:/...".
    if (!path.empty() && IsSeparator(path.front()))
        return true;
    // So a drive-relative path such as "C:dir" counts as relative.
    return path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

}  // namespace kov::vantle

/*
 * Linux path rules: a path is absolute only when it starts with "/", and "/" is the only
 * separator.
 */
#include "skin/engine/skin_paths.h"

namespace kov::vantle {

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::size_t LastSeparator(const std::string& path) {
    return path.rfind('/');
}

}  // namespace kov::vantle

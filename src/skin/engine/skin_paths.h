// File paths as the platform writes them, for the parts of the engine that take paths apart:
// "/" on Linux; "\" and "/" both, and drive letters, on Windows.
#pragma once

#include <cstddef>
#include <string>

namespace kov::vantle {

// Whether the path starts at a root (not at the skin folder).
bool IsAbsolutePath(const std::string& path);
// The position of the path's last separator, or npos.
std::size_t LastSeparator(const std::string& path);

}  // namespace kov::vantle

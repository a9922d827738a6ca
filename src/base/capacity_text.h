// Byte counts as the result pages, the share texts and the checker write them (powers of
// 1024).
#pragma once

#include <cstdint>
#include <string>

namespace kov {

// Two decimals and a unit: "7.27 GB", "500.00 MB", "1.00 KB", "1000 B".
std::string FormatCapacity(std::int64_t bytes);
// A whole number glued to its unit: "8GB", "512MB", "1024KB", "0B".
std::string FormatWholeCapacity(std::int64_t bytes);
// The first standard drive size (2 MB .. 512 GB, powers of two) strictly above bytes.
// False, and *standard untouched, when there is none (512 GB or more).
bool StandardCapacityAbove(std::uint64_t bytes, std::uint64_t* standard);

}  // namespace kov

// What a check runs against: the volume's path and letter, its size as reported, and the
// file system's geometry that spaces the samples. The drive list fills it from a drive record.
#pragma once

#include <cstdint>
#include <string>

namespace kov {

struct CheckTarget {
    std::string devicePath;
    char letter = 0;
    std::uint64_t nominalBytes = 0;
    std::uint32_t totalClusters = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
};

}  // namespace kov

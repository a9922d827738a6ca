// One removable volume as the program sees it: letter, names, sizes, cluster geometry
// and the device's own strings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/check_target.h"

namespace kov {

struct UDiskInfo {
    char letter = 0;         // stable slot id 'A'..'Z'
    std::string root;        // mount point of the volume ("" when not mounted)
    std::string label;       // volume label (UTF-8)
    std::string fileSystem;  // file-system name, e.g. "vfat", "ext4"
    std::uint32_t serialNumber = 0;
    std::uint32_t maxComponentLength = 0;
    std::uint32_t fileSystemFlags = 0;
    std::uint64_t totalBytes = 0;  // nominal capacity used by the check and the result pages
    std::uint64_t freeBytes = 0;
    std::uint32_t freeClusters = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t totalClusters = 0;
    std::string vendor;    // possibly empty
    std::string product;   // possibly empty
    std::string revision;  // possibly empty

    // Where the volume is read and written: a block device, an image file, or "sim:..."
    std::string device;

    // A drive record is what a check runs against.
    operator CheckTarget() const {
        return {device, letter, totalBytes, totalClusters, bytesPerSector, sectorsPerCluster};
    }
};

}  // namespace kov

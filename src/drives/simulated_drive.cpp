/*
 * Builds the drive record of a simulated "sim:" drive from its parsed description: its label,
 * vendor, product and nominal size, a fixed "vfat" file system, and, unless the description asks
 * for none, the geometry of a FAT32 stick with every cluster free.
 */
#include "drives/simulated_drive.h"

#include <algorithm>
#include <cstring>

#include "engine/sim_drive.h"

namespace kov {

std::optional<UDiskInfo> SimulatedDriveInfo(const std::string& volumePath, std::string* error) {
    if (!IsSimulatedPath(volumePath)) {
        if (error) *error = volumePath + ": not a simulated drive";
        return std::nullopt;
    }
    auto model = SimModel::Parse(volumePath.substr(std::strlen(kSimPrefix)), error);
    if (!model) return std::nullopt;
    UDiskInfo info;
    info.device = volumePath;
    info.label = model->label;
    info.fileSystem = "vfat";
    info.vendor = model->vendor;
    info.product = model->product;
    info.revision = kSimRevision;
    info.totalBytes = model->reported;
    // Like a FAT32 stick: 512-byte sectors, 32 KiB clusters (4 KiB on small drives).
    std::uint32_t cluster = model->reported >= 256ull * 1048576 ? 32768 : 4096;
    if (!model->noGeometry) {
        info.bytesPerSector = kSimSector;
        info.sectorsPerCluster = cluster / kSimSector;
        std::uint64_t clusters = model->reported / cluster;
        // Whole clusters only, capped at UINT32_MAX: 1 GiB gives 32768 clusters, and freeBytes,
        // taken from the capped count, is 1 GiB.
        info.totalClusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, UINT32_MAX));
        info.freeClusters = info.totalClusters;
        info.freeBytes = static_cast<std::uint64_t>(info.freeClusters) * cluster;
    }
    return info;
}

}  // namespace kov

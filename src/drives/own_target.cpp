/*
 * Turns a target served by a registered, prefixed volume kind into a drive record. Both functions
 * find the kind through OwnKindOf. DescribeOwnTarget then asks the kind's describe hook for its
 * facts and copies them field by field, with the target itself as the device.
 */
#include "drives/own_target.h"

#include "engine/volume_kinds.h"

namespace kov {

bool IsOwnTarget(const std::string& target) {
    return OwnKindOf(target) != nullptr;
}

std::optional<UDiskInfo> DescribeOwnTarget(const std::string& target, std::string* error) {
    const VolumeKind* kind = OwnKindOf(target);
    // A kind without a describe hook is refused the same way as no kind at all.
    if (!kind || !kind->describe) {
        if (error)
            *error = target + ": not a simulated drive";
        return std::nullopt;
    }
    std::optional<VolumeFacts> facts = kind->describe(target, error);
    if (!facts)
        return std::nullopt;
    UDiskInfo info;
    info.device = target;
    info.label = facts->label;
    info.fileSystem = facts->fileSystem;
    info.vendor = facts->vendor;
    info.product = facts->product;
    info.revision = facts->revision;
    info.totalBytes = facts->totalBytes;
    info.freeBytes = facts->freeBytes;
    info.totalClusters = facts->totalClusters;
    info.freeClusters = facts->freeClusters;
    info.bytesPerSector = facts->bytesPerSector;
    info.sectorsPerCluster = facts->sectorsPerCluster;
    return info;
}

}  // namespace kov

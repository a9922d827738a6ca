// What a volume is: its device, where it is mounted, its file system and label, its sizes
// and cluster geometry, and the device's own strings. Used by drive discovery and by the
// command-line checker to describe a volume named by the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drives/udisk_info.h"

namespace kov {

// The extent of a file system as its own superblock tells it.
struct FileSystemExtent {
    std::uint64_t bytes = 0;         // size of the file system
    std::uint32_t clusterBytes = 0;  // its allocation unit (block or cluster)
};

// Reads the size of a file system of the given type (a libblkid TYPE) from the first bytes of
// its volume; head should hold at least 4096 bytes. Knows ext2, ext3, ext4, vfat and exfat;
// nullopt for another type or a superblock that does not make sense.
std::optional<FileSystemExtent> ParseFileSystemExtent(std::string_view type,
                                                      const unsigned char* head,
                                                      std::size_t length);

// The block device (a /dev path) whose file system is visible at the mount point path;
// nullopt with *error set when path is not a mount point or is not mounted from a block
// device.
std::optional<std::string> BlockDeviceMountedAt(const std::string& path, std::string* error);

// Fills the sizes and cluster geometry of a mounted volume (info->root) as statvfs of its mount
// point gives them, with the cluster being the file system's fragment size. False with *error
// when the mount point cannot be read, the cluster is no whole number of sectors, or the count of
// clusters does not fit the record's 32 bits.
bool MountedVolumeGeometry(UDiskInfo* info, std::uint32_t sectorBytes, std::string* error);

// Describes the volume named by target: a block device, the mount point of one, or a file
// holding a volume image. A mounted file system gives its sizes and geometry as statvfs
// reports them; an unmounted one the size its superblock gives, with free space unknown (0).
// A volume whose file system is not one ParseFileSystemExtent knows, or that holds none
// (fileSystem is then empty), is described by the whole size of its device or file.
// nullopt with a readable *error when there is no such volume or its cluster count does not
// fit 32 bits.
std::optional<UDiskInfo> ProbeVolume(const std::string& target, std::string* error);

}  // namespace kov

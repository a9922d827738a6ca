// The sizes and cluster geometry of a volume as the drive record holds them, and what a
// volume's first bytes say about its file system. Portable: the Linux probe reads the bytes
// with libblkid's help, the Windows probe of an image file with nothing but these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drives/udisk_info.h"

namespace kov {

// Fills the size and geometry fields of info from a count of clusters of clusterBytes each,
// on sectors of sectorBytes. False with *error when the cluster is not a whole number of
// sectors, or when the count of clusters does not fit the record's 32 bits (wrapping would
// make the check test a fraction of the volume).
bool SetVolumeGeometry(UDiskInfo* info, std::uint64_t clusters, std::uint32_t clusterBytes,
                       std::uint64_t freeClusters, std::uint32_t sectorBytes, std::string* error);

// The geometry of a volume whose file system is not mounted, from its first bytes (head) and
// the whole size of its device or file: the size and cluster its own superblock gives when
// info->fileSystem is a type ParseFileSystemExtent knows (never more than the device), else
// the whole device in clusters of 4 KiB (or of the sector, when that is larger). Free space
// is unknown and left 0.
bool SetUnmountedGeometry(UDiskInfo* info, const unsigned char* head, std::size_t length,
                          std::uint64_t wholeBytes, std::uint32_t sectorBytes, std::string* error);

// The file system whose signature a volume's first bytes carry (at least 4096 of them), named
// as libblkid names it: "ext2", "ext3", "ext4", "vfat", "exfat" or "ntfs"; "" for none of these.
std::string SniffFileSystemType(const unsigned char* head, std::size_t length);

}  // namespace kov

/*
 * Reads a file system's size and cluster size from the first bytes of its volume (ext2/3/4, FAT,
 * exFAT), tells the type from signatures, and stores the resulting geometry in a UDiskInfo.
 * ParseFileSystemExtent dispatches on the type name to one parser per family. Each parser checks
 * length before it reads and rejects implausible fields. SetUnmountedGeometry bounds the parsed
 * size by the device size and passes it to SetVolumeGeometry, which checks sector and cluster
 * sizes and the 32-bit cluster count before it writes anything. All on-disk fields are
 * little-endian.
 */
#include "drives/volume_geometry.h"

#include <cstring>
#include <limits>

#include "drives/volume_probe.h"

namespace kov {

namespace {

// Bytes {0x53, 0xEF} give 0xEF53.
std::uint32_t Le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

// Each byte is widened first, so the top byte shifted by 24 stays unsigned.
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Le64(const unsigned char* p) {
    return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// Zero is excluded; 4096 passes, while 4097 & 4096 is nonzero and fails.
bool IsPowerOfTwo(std::uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

std::optional<FileSystemExtent> ExtExtent(const unsigned char* head, std::size_t length) {
    // The superblock sits 1024 bytes into the volume whatever the block size.
    constexpr std::size_t kSuper = 1024;
    // The length must reach 0x15C past the superblock, so the high block count at 0x150 can be
    // read.
    if (length < kSuper + 0x15C)
        return std::nullopt;
    const unsigned char* sb = head + kSuper;
    if (Le16(sb + 0x38) != 0xEF53)
        return std::nullopt;
    std::uint32_t logBlock = Le32(sb + 0x18);
    if (logBlock > 6)
        return std::nullopt;  // blocks are 1 KiB .. 64 KiB
    // Example: logBlock 2 gives 4096-byte blocks.
    std::uint32_t blockBytes = 1024u << logBlock;
    std::uint64_t blocks = Le32(sb + 0x04);
    constexpr std::uint32_t kIncompat64Bit = 0x80;
    // With the 64-bit feature the high half of the block count is added: 262144 blocks of 4096
    // bytes make 1 GiB.
    if (Le32(sb + 0x60) & kIncompat64Bit)
        blocks |= static_cast<std::uint64_t>(Le32(sb + 0x150)) << 32;
    // The division guard rejects counts whose byte size would overflow 64 bits; the cluster size
    // is the block size.
    if (blocks == 0 || blocks > std::numeric_limits<std::uint64_t>::max() / blockBytes) {
        return std::nullopt;
    }
    return FileSystemExtent{blocks * blockBytes, blockBytes};
}

std::optional<FileSystemExtent> FatExtent(const unsigned char* head, std::size_t length) {
    if (length < 512)
        return std::nullopt;
    std::uint32_t sectorBytes = Le16(head + 0x0B);
    // A sectors-per-cluster of 0 fails IsPowerOfTwo, so the cluster size below is never 0.
    std::uint32_t sectorsPerCluster = head[0x0D];
    if (sectorBytes < 512 || sectorBytes > 4096 || !IsPowerOfTwo(sectorBytes) ||
        !IsPowerOfTwo(sectorsPerCluster)) {
        return std::nullopt;
    }
    std::uint64_t sectors = Le16(head + 0x13);
    // A 16-bit total of 0 means the 32-bit total at 0x20 holds the count; both 0 is rejected.
    if (sectors == 0)
        sectors = Le32(head + 0x20);
    if (sectors == 0)
        return std::nullopt;
    // Example: 512-byte sectors and 8 per cluster give 4096-byte clusters.
    return FileSystemExtent{sectors * sectorBytes, sectorBytes * sectorsPerCluster};
}

std::optional<FileSystemExtent> ExfatExtent(const unsigned char* head, std::size_t length) {
    if (length < 512 || std::memcmp(head + 3, "EXFAT   ", 8) != 0)
        return std::nullopt;
    std::uint64_t sectors = Le64(head + 0x48);
    // Both fields are log2 values: sectorShift 9 and clusterShift 3 give 512-byte sectors and
    // 4096-byte clusters.
    unsigned sectorShift = head[0x6C];
    unsigned clusterShift = head[0x6D];
    // The format allows sectors of 512 B .. 4 KiB and clusters up to 32 MiB.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25) {
        return std::nullopt;
    }
    // The shift guard rejects a sector count whose byte size would overflow.
    if (sectors == 0 || sectors > (std::numeric_limits<std::uint64_t>::max() >> sectorShift)) {
        return std::nullopt;
    }
    return FileSystemExtent{sectors << sectorShift, 1u << (sectorShift + clusterShift)};
}

// The bound is checked first, so a buffer too short for the text gives false.
bool Has(const unsigned char* head, std::size_t length, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return at + n <= length && std::memcmp(head + at, text, n) == 0;
}

// The ext family as libblkid tells it apart: ext2 has no journal and no feature beyond
// ext2's, ext3 a journal and nothing beyond ext3's, anything else is ext4.
std::string ExtType(const unsigned char* sb) {
    constexpr std::uint32_t kCompatHasJournal = 0x4;
    constexpr std::uint32_t kRoCompatExt3 = 0x1 | 0x2 | 0x4;  // sparse super, large file, btree dir
    constexpr std::uint32_t kIncompatExt2 = 0x2 | 0x10;       // filetype, meta_bg
    constexpr std::uint32_t kIncompatExt3 = kIncompatExt2 | 0x4;  // and recover
    const std::uint32_t compat = Le32(sb + 0x5C);
    const std::uint32_t incompat = Le32(sb + 0x60);
    const std::uint32_t roCompat = Le32(sb + 0x64);
    const bool journal = (compat & kCompatHasJournal) != 0;
    // Example: a journal with incompat flags 0x2 | 0x4 is ext3; any incompat flag outside
    // kIncompatExt3 makes it ext4, journal or not.
    if (!journal && (roCompat & ~kRoCompatExt3) == 0 && (incompat & ~kIncompatExt2) == 0)
        return "ext2";
    if (journal && (roCompat & ~kRoCompatExt3) == 0 && (incompat & ~kIncompatExt3) == 0)
        return "ext3";
    return "ext4";
}

}  // namespace

// A null buffer or any other type, ntfs included, gives nullopt.
std::optional<FileSystemExtent> ParseFileSystemExtent(std::string_view type,
                                                      const unsigned char* head,
                                                      std::size_t length) {
    if (head == nullptr)
        return std::nullopt;
    if (type == "ext2" || type == "ext3" || type == "ext4")
        return ExtExtent(head, length);
    if (type == "vfat")
        return FatExtent(head, length);
    if (type == "exfat")
        return ExfatExtent(head, length);
    return std::nullopt;
}

bool SetVolumeGeometry(UDiskInfo* info, std::uint64_t clusters, std::uint32_t clusterBytes,
                       std::uint64_t freeClusters, std::uint32_t sectorBytes, std::string* error) {
    // The cluster must be a whole number of sectors: 4096 over 512 gives 8 sectors per cluster,
    // while 1536 over 1024 is refused.
    if (sectorBytes == 0 || clusterBytes < sectorBytes || clusterBytes % sectorBytes != 0) {
        *error = "cluster size " + std::to_string(clusterBytes) +
                 " is not a multiple of the sector size " + std::to_string(sectorBytes);
        return false;
    }
    if (clusters > std::numeric_limits<std::uint32_t>::max()) {
        *error = info->device + " is too large: " + std::to_string(clusters) + " clusters of " +
                 std::to_string(clusterBytes) + " bytes exceed the 32-bit cluster count";
        return false;
    }
    info->bytesPerSector = sectorBytes;
    info->sectorsPerCluster = clusterBytes / sectorBytes;
    info->totalClusters = static_cast<std::uint32_t>(clusters);
    info->freeClusters = static_cast<std::uint32_t>(freeClusters);
    // Byte totals are worked out in 64 bits from the unnarrowed count.
    info->totalBytes = clusters * clusterBytes;
    info->freeBytes = freeClusters * clusterBytes;
    return true;
}

// Without a parsed extent the whole device is used with 4096-byte clusters, or the sector size if
// larger; the free count is always 0.
bool SetUnmountedGeometry(UDiskInfo* info, const unsigned char* head, std::size_t length,
                          std::uint64_t wholeBytes, std::uint32_t sectorBytes, std::string* error) {
    std::optional<FileSystemExtent> extent;
    if (head != nullptr && length > 0)
        extent = ParseFileSystemExtent(info->fileSystem, head, length);
    std::uint64_t bytes = wholeBytes;
    std::uint32_t clusterBytes = sectorBytes > 4096 ? sectorBytes : 4096;
    if (extent) {
        // A file system never reaches past its device; a larger claim is damage, not size.
        bytes = extent->bytes < wholeBytes ? extent->bytes : wholeBytes;
        if (extent->clusterBytes >= sectorBytes && extent->clusterBytes % sectorBytes == 0)
            clusterBytes = extent->clusterBytes;
    }
    return SetVolumeGeometry(info, bytes / clusterBytes, clusterBytes, 0, sectorBytes, error);
}

std::string SniffFileSystemType(const unsigned char* head, std::size_t length) {
    if (head == nullptr)
        return {};
    // The names at offset 3 are checked before the ext magic and the FAT labels.
    if (Has(head, length, 3, "EXFAT   "))
        return "exfat";
    if (Has(head, length, 3, "NTFS    "))
        return "ntfs";
    constexpr std::size_t kExtSuper = 1024;
    // 0x68 bytes of superblock cover the feature words ExtType reads up to 0x64.
    if (length >= kExtSuper + 0x68 && Le16(head + kExtSuper + 0x38) == 0xEF53)
        return ExtType(head + kExtSuper);
    // A FAT boot sector: the signature at its end and the type its formatter wrote in the
    // extended boot record (FAT12/16 at 0x36, FAT32 at 0x52).
    const bool signature = length >= 512 && head[510] == 0x55 && head[511] == 0xAA;
    if (signature && (Has(head, length, 0x36, "FAT12   ") || Has(head, length, 0x36, "FAT16   ") ||
                      Has(head, length, 0x36, "FAT     ") || Has(head, length, 0x52, "FAT32   ")))
        return "vfat";
    // No known signature gives "".
    return {};
}

}  // namespace kov

// Drive discovery on Windows, the part that decides: which letters the system's drive mask
// holds, which drive gets listed, and the record made of what GetDriveTypeW,
// GetVolumeInformationW, GetDiskFreeSpaceExW and GetDiskFreeSpaceW answered. Portable, so
// that it is tested everywhere; udisk_info_list_win.cpp makes the calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drives/udisk_info.h"

namespace kov {

// What the system said about one drive letter; strings already UTF-8.
struct WinDriveFacts {
    char letter = 0;
    bool removable = false;          // GetDriveTypeW answered DRIVE_REMOVABLE
    bool volumeInformation = false;  // GetVolumeInformationW succeeded
    std::string label;
    std::string fileSystem;
    std::uint32_t serialNumber = 0;
    std::uint32_t maxComponentLength = 0;
    std::uint32_t fileSystemFlags = 0;
    bool totals = false;  // GetDiskFreeSpaceExW succeeded
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // all free bytes, not only the caller's
    bool clusters = false;        // GetDiskFreeSpaceW succeeded
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t freeClusters = 0;
    std::uint32_t totalClusters = 0;
};

// The letters whose bits GetLogicalDrives set (bit 0 is A), A to Z.
std::vector<char> LettersOfDriveMask(std::uint32_t mask);

// The record of a drive: letter, root ("E:\"), volume device ("\\.\E:"), label and file
// system, the sizes (0 when GetDiskFreeSpaceExW failed) and the cluster geometry (zeros when
// GetDiskFreeSpaceW failed: the check then ends with "no geometry"). nullopt when the drive
// has no readable file system (no medium, an unformatted card), and with listedOnly also when
// it is not removable: fixed disks and network drives are never listed, whatever their bus.
// The device strings are the caller's to add.
std::optional<UDiskInfo> WinDriveRecord(const WinDriveFacts& facts, bool listedOnly);

// Asks the system about one drive letter: the drive type, the volume information and both
// free-space calls, without the system's "insert a disk" box for an empty drive. *code is the
// error of GetVolumeInformationW when it failed. Windows only (volume_probe_win.cpp).
WinDriveFacts QueryDriveFacts(char letter, std::uint32_t* code);

// Letters for simulated drives: the lowest from D up that no real drive of the mask holds, as
// many as asked while there are free ones.
std::vector<char> FreeLettersForSimulatedDrives(std::uint32_t mask, std::size_t count);

}  // namespace kov

/*
 * Turns what Windows reported about drive letters into drive records: the letter mask becomes
 * letters, the facts about one letter become a UDiskInfo or nothing, and letters that no real
 * drive holds are handed out to simulated drives.
 */
#include "drives/win_drive_record.h"

#include "engine/win_volume_parse.h"

namespace kov {

std::vector<char> LettersOfDriveMask(std::uint32_t mask) {
    std::vector<char> letters;
    // Only bits 0 to 25 are read; higher bits of the mask are ignored.
    for (int i = 0; i < 26; ++i) {
        if (mask & (std::uint32_t{1} << i))
            letters.push_back(static_cast<char>('A' + i));
    }
    return letters;
}

std::optional<UDiskInfo> WinDriveRecord(const WinDriveFacts& facts, bool listedOnly) {
    if (facts.letter < 'A' || facts.letter > 'Z')
        return std::nullopt;
    if (listedOnly && !facts.removable)
        return std::nullopt;
    if (!facts.volumeInformation)
        return std::nullopt;
    UDiskInfo info;
    info.letter = facts.letter;
    info.root = DriveRootPath(facts.letter);
    info.device = VolumeDevicePath(facts.letter);
    info.label = facts.label;
    info.fileSystem = facts.fileSystem;
    info.serialNumber = facts.serialNumber;
    info.maxComponentLength = facts.maxComponentLength;
    info.fileSystemFlags = facts.fileSystemFlags;
    // Sizes and cluster fields are copied only when their own call succeeded; otherwise UDiskInfo
    // keeps its defaults.
    if (facts.totals) {
        info.totalBytes = facts.totalBytes;
        info.freeBytes = facts.freeBytes;
    }
    if (facts.clusters) {
        info.sectorsPerCluster = facts.sectorsPerCluster;
        info.bytesPerSector = facts.bytesPerSector;
        info.freeClusters = facts.freeClusters;
        info.totalClusters = facts.totalClusters;
    }
    return info;
}

std::vector<char> FreeLettersForSimulatedDrives(std::uint32_t mask, std::size_t count) {
    std::vector<char> letters;
    // The search starts at D. For example, mask 0x0C (C and D taken) with count 2 gives E and F,
    // and fewer letters come back when Z is reached first.
    for (char letter = 'D'; letter <= 'Z' && letters.size() < count; ++letter) {
        if (!(mask & (std::uint32_t{1} << (letter - 'A'))))
            letters.push_back(letter);
    }
    return letters;
}

}  // namespace kov

// What Windows drive discovery makes of the system's answers, on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/win_drive_record.h"

namespace kov {
namespace {

// Bit i stands for the letter 'A' + i. 0x2000014 has bits 2, 4 and 25 set, giving C, E and Z. In
// 0xFC000001 bits 26 to 31 lie past Z and are dropped, which leaves only A. 0x3FFFFFF sets bits 0
// to 25, all 26 letters.
TEST(LettersOfDriveMask, BitZeroIsA) {
    EXPECT_EQ(LettersOfDriveMask(0), std::vector<char>{});
    EXPECT_EQ(LettersOfDriveMask(0x2000014), (std::vector<char>{'C', 'E', 'Z'}));
    EXPECT_EQ(LettersOfDriveMask(0xFC000001), std::vector<char>{'A'}) << "bits past Z";
    EXPECT_EQ(LettersOfDriveMask(0x3FFFFFF).size(), 26u);
}

// Builds the facts of a removable drive where every system query succeeded, so each test changes
// only the field it needs. The figures agree with each other: 1890560 clusters of 8 × 512 bytes
// come to 7743733760 bytes, and 1890552 free clusters to 7743700992.
WinDriveFacts Stick(char letter) {
    WinDriveFacts f;
    f.letter = letter;
    f.removable = true;
    f.volumeInformation = true;
    f.label = "\xE9\x89\xB4\xE5\xAE\x9A";  // a Chinese label
    f.fileSystem = "FAT32";
    f.serialNumber = 0x1234ABCD;
    f.maxComponentLength = 255;
    f.fileSystemFlags = 0x20006;
    f.totals = true;
    f.totalBytes = 7743733760ull;
    f.freeBytes = 7743700992ull;
    f.clusters = true;
    f.sectorsPerCluster = 8;
    f.bytesPerSector = 512;
    f.freeClusters = 1890552;
    f.totalClusters = 1890560;
    return f;
}

TEST(WinDriveRecord, ARemovableDriveWithAFileSystem) {
    // The second argument true asks for the drive list, where only removable drives are kept.
    auto info = WinDriveRecord(Stick('F'), true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->letter, 'F');
    EXPECT_EQ(info->root, "F:\\");
    EXPECT_EQ(info->device, "\\\\.\\F:");
    EXPECT_EQ(info->label, "\xE9\x89\xB4\xE5\xAE\x9A");
    EXPECT_EQ(info->fileSystem, "FAT32");
    EXPECT_EQ(info->serialNumber, 0x1234ABCDu);
    EXPECT_EQ(info->maxComponentLength, 255u);
    EXPECT_EQ(info->fileSystemFlags, 0x20006u);
    EXPECT_EQ(info->totalBytes, 7743733760ull);
    EXPECT_EQ(info->freeBytes, 7743700992ull);
    EXPECT_EQ(info->sectorsPerCluster, 8u);
    EXPECT_EQ(info->bytesPerSector, 512u);
    EXPECT_EQ(info->freeClusters, 1890552u);
    EXPECT_EQ(info->totalClusters, 1890560u);
    // Nothing in the facts names a vendor, so the record leaves it empty.
    EXPECT_EQ(info->vendor, "");
}

TEST(WinDriveRecord, WhichDrivesAreListed) {
    // listed is the result with the second argument true, probeable the result with false. A fixed
    // disk can still be probed but is not listed. Both results need volume information and a
    // letter from A to Z; '[' is the character just after 'Z'.
    struct Case {
        const char* name;
        void (*change)(WinDriveFacts&);
        bool listed;     // in the drive list
        bool probeable;  // named by the user on the command line
    };
    const Case cases[] = {
        {"RemovableStick", [](WinDriveFacts&) {}, true, true},
        {"FixedDisk", [](WinDriveFacts& f) { f.removable = false; }, false, true},
        {"EmptyCardReader", [](WinDriveFacts& f) { f.volumeInformation = false; }, false, false},
        {"NoLetter", [](WinDriveFacts& f) { f.letter = 0; }, false, false},
        {"NotALetter", [](WinDriveFacts& f) { f.letter = '['; }, false, false},
    };
    for (const Case& c : cases) {
        WinDriveFacts f = Stick('E');
        c.change(f);
        EXPECT_EQ(WinDriveRecord(f, true).has_value(), c.listed) << c.name;
        EXPECT_EQ(WinDriveRecord(f, false).has_value(), c.probeable) << c.name;
    }
}

TEST(WinDriveRecord, FailedSizeCallsLeaveZeros) {
    // GetDiskFreeSpaceW failed: zeros, so that the check ends with "no geometry".
    WinDriveFacts f = Stick('E');
    // A failed cluster query zeroes only the four cluster fields and keeps the byte totals.
    f.clusters = false;
    auto info = WinDriveRecord(f, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->totalClusters, 0u);
    EXPECT_EQ(info->sectorsPerCluster, 0u);
    EXPECT_EQ(info->bytesPerSector, 0u);
    EXPECT_EQ(info->freeClusters, 0u);
    EXPECT_EQ(info->totalBytes, 7743733760ull);
    f = Stick('E');
    // A failed totals query zeroes only the byte totals and keeps the cluster figures.
    f.totals = false;
    info = WinDriveRecord(f, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->totalBytes, 0u);
    EXPECT_EQ(info->freeBytes, 0u);
    EXPECT_EQ(info->totalClusters, 1890560u);
}

TEST(FreeLettersForSimulatedDrives, TakeTheLowestFreeFromD) {
    // C: and Z: are Wine's own drives; E: is a stick.
    const std::uint32_t mask = (1u << 2) | (1u << 4) | (1u << 25);
    EXPECT_EQ(FreeLettersForSimulatedDrives(mask, 3), (std::vector<char>{'D', 'F', 'G'}));
    EXPECT_EQ(FreeLettersForSimulatedDrives(mask, 0), std::vector<char>{});
    EXPECT_EQ(FreeLettersForSimulatedDrives(0x3FFFFFF, 2), std::vector<char>{}) << "all taken";
    EXPECT_EQ(FreeLettersForSimulatedDrives(0x1FFFFFF, 5), std::vector<char>{'Z'});
}

}  // namespace
}  // namespace kov

// Sizes and geometry of a volume, and file systems told by their first bytes, on every
// platform. The recorded heads come from real mkfs runs; the Linux probe's answers for them
// are recorded beside, so the portable code must give what libblkid and the superblock gave.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "drives/volume_geometry.h"

namespace kov {
namespace {

const std::string kHeads = std::string(KOV_TEST_DATA_DIR) + "/fs_heads/";

std::vector<unsigned char> ReadHead(const std::string& name) {
    std::ifstream in(kHeads + name + ".head", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct Recorded {
    std::string name, type;
    std::uint64_t wholeBytes = 0, totalBytes = 0;
    std::uint32_t bytesPerSector = 0, sectorsPerCluster = 0, totalClusters = 0;
};

std::vector<Recorded> ReadProbes() {
    std::ifstream in(kHeads + "probes.txt");
    std::vector<Recorded> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Recorded r;
        fields >> r.name >> r.type >> r.wholeBytes >> r.totalBytes >> r.bytesPerSector >>
            r.sectorsPerCluster >> r.totalClusters;
        if (fields)
            rows.push_back(r);
    }
    return rows;
}

TEST(SniffFileSystemType, NamesWhatLibblkidNamedForEveryRecordedImage) {
    const std::vector<Recorded> probes = ReadProbes();
    ASSERT_EQ(probes.size(), 10u) << "tests/data/fs_heads/probes.txt";
    for (const Recorded& r : probes) {
        const std::vector<unsigned char> head = ReadHead(r.name);
        ASSERT_EQ(head.size(), 4096u) << r.name;
        const bool known = r.type == "ext2" || r.type == "ext3" || r.type == "ext4" ||
                           r.type == "vfat" || r.type == "exfat";
        EXPECT_EQ(SniffFileSystemType(head.data(), head.size()), known ? r.type : "") << r.name;
    }
}

TEST(SniffFileSystemType, DamagedOrShortHeadsAreNothing) {
    std::vector<unsigned char> fat = ReadHead("fat32");
    ASSERT_EQ(fat.size(), 4096u);
    fat[510] = 0;  // no boot sector signature
    EXPECT_EQ(SniffFileSystemType(fat.data(), fat.size()), "");
    std::vector<unsigned char> ext = ReadHead("ext4");
    EXPECT_EQ(SniffFileSystemType(ext.data(), 1100), "") << "cut before the feature flags";
    EXPECT_EQ(SniffFileSystemType(ext.data(), 0), "");
    EXPECT_EQ(SniffFileSystemType(nullptr, 4096), "");
    std::vector<unsigned char> zeros(4096, 0);
    EXPECT_EQ(SniffFileSystemType(zeros.data(), zeros.size()), "");
    std::vector<unsigned char> ntfs(4096, 0);
    std::copy_n("NTFS    ", 8, ntfs.begin() + 3);
    EXPECT_EQ(SniffFileSystemType(ntfs.data(), ntfs.size()), "ntfs");
}

// An image probed on Windows gets the geometry the Linux probe gave the same image.
TEST(SetUnmountedGeometry, GivesTheLinuxProbesAnswerForEveryRecordedImage) {
    for (const Recorded& r : ReadProbes()) {
        const std::vector<unsigned char> head = ReadHead(r.name);
        UDiskInfo info;
        info.fileSystem = SniffFileSystemType(head.data(), head.size());
        std::string error;
        ASSERT_TRUE(
            SetUnmountedGeometry(&info, head.data(), head.size(), r.wholeBytes, 512, &error))
            << r.name << ": " << error;
        EXPECT_EQ(info.totalBytes, r.totalBytes) << r.name;
        EXPECT_EQ(info.bytesPerSector, r.bytesPerSector) << r.name;
        EXPECT_EQ(info.sectorsPerCluster, r.sectorsPerCluster) << r.name;
        EXPECT_EQ(info.totalClusters, r.totalClusters) << r.name;
        EXPECT_EQ(info.freeBytes, 0u) << r.name;
    }
}

TEST(SetUnmountedGeometry, NeverReachesPastTheDevice) {
    // The ext4 image's file system claims 64 MiB; on a device of 40 MiB that is damage.
    const std::vector<unsigned char> head = ReadHead("ext4");
    UDiskInfo info;
    info.fileSystem = "ext4";
    std::string error;
    ASSERT_TRUE(SetUnmountedGeometry(&info, head.data(), head.size(), 40u << 20, 512, &error));
    EXPECT_EQ(info.totalBytes, 40u << 20);
    // No file system: the whole device in 4 KiB clusters, a cluster cut by the end not counted;
    // a larger sector makes the cluster.
    info = UDiskInfo{};
    ASSERT_TRUE(SetUnmountedGeometry(&info, nullptr, 0, (16u << 20) + 1000, 512, &error));
    EXPECT_EQ(info.totalClusters, (16u << 20) / 4096);
    EXPECT_EQ(info.totalBytes, 16u << 20);
    info = UDiskInfo{};
    ASSERT_TRUE(SetUnmountedGeometry(&info, nullptr, 0, 1u << 20, 8192, &error));
    EXPECT_EQ(info.sectorsPerCluster, 1u);
    EXPECT_EQ(info.bytesPerSector, 8192u);
}

TEST(SetVolumeGeometry, RefusesWhatTheRecordCannotHold) {
    UDiskInfo info;
    info.device = "\\\\.\\E:";
    std::string error;
    EXPECT_FALSE(SetVolumeGeometry(&info, 100, 4096, 0, 3000, &error));
    EXPECT_NE(error.find("not a multiple of the sector size"), std::string::npos) << error;
    EXPECT_FALSE(SetVolumeGeometry(&info, 1ull << 32, 4096, 0, 512, &error));
    EXPECT_NE(error.find("\\\\.\\E: is too large"), std::string::npos) << error;
    ASSERT_TRUE(SetVolumeGeometry(&info, (1ull << 32) - 1, 4096, 7, 512, &error));
    EXPECT_EQ(info.totalClusters, 0xFFFFFFFFu);
    EXPECT_EQ(info.totalBytes, ((1ull << 32) - 1) * 4096);
    EXPECT_EQ(info.freeBytes, 7u * 4096);
    EXPECT_EQ(info.sectorsPerCluster, 8u);
}

}  // namespace
}  // namespace kov

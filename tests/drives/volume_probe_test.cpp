/*
 * Tests for the volume probe: ParseFileSystemExtent reading a file system's size and cluster size
 * from its first bytes, ProbeVolume turning an image file, a block device or a mount point into a
 * UDiskInfo, and BlockDeviceMountedAt following the mount table. Real images come from the
 * installed mkfs tools, and a test skips when its tool is absent. Hand-built heads from
 * Ext4Superblock, FatBoot and ExfatBoot write single fields at their offsets through PutLe, which
 * reaches damaged or huge cases that mkfs would not produce. The loop-device tests attach a fresh
 * ext4 image in SetUp and skip where loop devices cannot be used.
 */
#include "drives/volume_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/loop_device.h"

namespace kov {
namespace {

using test::LoopDevice;
using test::TempDir;

// Reads the whole file and keeps at most the first bytes, so a shorter file gives a shorter head.
std::vector<unsigned char> Head(const std::string& path, std::size_t bytes = 4096) {
    std::string text = test::ReadWholeFile(path).substr(0, bytes);
    return std::vector<unsigned char>(text.begin(), text.end());
}

bool HaveMkfs(const std::string& type) {
    return test::HaveProgram("mkfs." + type);
}

// Stores value little-endian, lowest byte first: PutLe(&h, 1080, 0xEF53, 2) puts 0x53 at 1080 and
// 0xEF at 1081. Nothing checks bounds, so at + bytes must lie within the vector.
void PutLe(std::vector<unsigned char>* data, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        (*data)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An image formatted by the system's own mkfs, then grown: the size found must be the file
// system's, not the file's.
struct MkfsCase {
    const char* name;
    const char* type;
    std::vector<std::string> options;
    std::vector<std::string> after;  // arguments after the image (a block count)
    // Size of the file before mkfs runs; the test later grows it by 32 MiB.
    std::uint64_t imageBytes;
    // Expected extent in bytes, which mkfs's block-count argument can make smaller than
    // imageBytes.
    std::uint64_t fsBytes;
    // Expected cluster size: the block size for ext4, the sector size times sectors per cluster
    // for vfat, and the -c value for exfat.
    std::uint32_t clusterBytes;
};

class ExtentOfRealImagesTest : public ::testing::TestWithParam<MkfsCase> {};

TEST_P(ExtentOfRealImagesTest, ComesFromTheSuperblock) {
    const MkfsCase& c = GetParam();
    if (!HaveMkfs(c.type))
        GTEST_SKIP() << "mkfs." << c.type << " is not installed";
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "volume.img";
    ASSERT_TRUE(test::CreateImage(image, c.imageBytes));
    // The argument order is the tool name, the ext4 flags, the case's options, the image, and then
    // any block count.
    std::vector<std::string> argv{"mkfs." + std::string(c.type)};
    // -q and -F keep mkfs.ext4 quiet and stop it from asking before it formats a regular file.
    if (std::string(c.type) == "ext4")
        argv.insert(argv.end(), {"-q", "-F"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(image);
    argv.insert(argv.end(), c.after.begin(), c.after.end());
    std::string output;
    ASSERT_EQ(test::RunProgram(argv, &output), 0) << output;
    // Growing the file after mkfs makes it larger than its file system. For
    // Ext4SmallerThanItsImage the file reaches 96 MiB while the expected extent stays 12000 × 4096
    // = 49,152,000 bytes, so a parser that took the file's size would fail.
    ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(c.imageBytes + (32 << 20))), 0);

    std::vector<unsigned char> head = Head(image);
    auto extent = ParseFileSystemExtent(c.type, head.data(), head.size());
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->bytes, c.fsBytes);
    EXPECT_EQ(extent->clusterBytes, c.clusterBytes);
}

// The vfat block count is in 1 KiB units, so 40000 gives 40,960,000 bytes, and -s 8 with 512-byte
// sectors makes 4096-byte clusters. The exfat option -c 64K gives 65536-byte clusters over the
// whole 64 MiB.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtentOfRealImagesTest,
    ::testing::Values(
        MkfsCase{"Ext4SmallerThanItsImage",
                 "ext4",
                 {"-b", "4096"},
                 {"12000"},
                 64 << 20,
                 12000ull * 4096,
                 4096},
        MkfsCase{"Ext4OneKilobyteBlocks", "ext4", {"-b", "1024"}, {}, 32 << 20, 32 << 20, 1024},
        MkfsCase{"VfatSmallerThanItsImage",
                 "vfat",
                 {"-s", "8"},
                 {"40000"},
                 64 << 20,
                 40000ull * 1024,
                 4096},
        MkfsCase{"Exfat", "exfat", {"-c", "64K"}, {}, 64 << 20, 64 << 20, 65536}),
    [](const ::testing::TestParamInfo<MkfsCase>& info) { return std::string(info.param.name); });

// Builds a 4096-byte head with the superblock at offset 1024. logBlock is the block size as a
// shift over 1 KiB, so 2 gives 4096. The magic goes at 0x38, the incompatible-feature flags at
// 0x60, and the upper half of the block count at 0x150.
std::vector<unsigned char> Ext4Superblock(std::uint32_t logBlock, std::uint32_t blocksLo,
                                          std::uint32_t incompat, std::uint32_t blocksHi) {
    std::vector<unsigned char> head(4096, 0);
    PutLe(&head, 1024 + 0x04, blocksLo, 4);
    PutLe(&head, 1024 + 0x18, logBlock, 4);
    PutLe(&head, 1024 + 0x38, 0xEF53, 2);
    PutLe(&head, 1024 + 0x60, incompat, 4);
    PutLe(&head, 1024 + 0x150, blocksHi, 4);
    return head;
}

TEST(ParseFileSystemExtent, Ext4HighBlockCountCountsOnlyWith64BitFeature) {
    // Feature flag 0x80 with a high half of 1 makes (2^32 + 100) blocks, which at 4096 bytes each
    // is about 16 TiB.
    auto big = Ext4Superblock(2, 100, 0x80, 1);
    auto extent = ParseFileSystemExtent("ext4", big.data(), big.size());
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->bytes, ((1ull << 32) + 100) * 4096);
    EXPECT_EQ(extent->clusterBytes, 4096u);

    // The same high half with no feature flag is ignored, leaving 100 × 4096 bytes. The head is
    // parsed as ext3 here, so that type name reads the same layout.
    auto small = Ext4Superblock(2, 100, 0, 1);
    extent = ParseFileSystemExtent("ext3", small.data(), small.size());
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->bytes, 100u * 4096);
}

struct DamagedCase {
    const char* name;
    const char* type;
    std::vector<unsigned char> head;
};

// A 512-byte FAT boot sector with the sector size at 0x0B, sectors per cluster at 0x0D, and the
// 16-bit and 32-bit sector counts at 0x13 and 0x20. No signature is written at 510, and
// FatSixteenBitSectorCount shows the extent parser accepts the head without one.
std::vector<unsigned char> FatBoot(std::uint32_t sectorBytes, std::uint32_t perCluster,
                                   std::uint32_t sectors16, std::uint32_t sectors32) {
    std::vector<unsigned char> head(512, 0);
    PutLe(&head, 0x0B, sectorBytes, 2);
    head[0x0D] = static_cast<unsigned char>(perCluster);
    PutLe(&head, 0x13, sectors16, 2);
    PutLe(&head, 0x20, sectors32, 4);
    return head;
}

// An exFAT boot sector with its name at 3, a 64-bit sector count at 0x48, and the sector and
// cluster sizes as shifts at 0x6C and 0x6D.
std::vector<unsigned char> ExfatBoot(std::uint64_t sectors, unsigned sectorShift,
                                     unsigned clusterShift) {
    std::vector<unsigned char> head(512, 0);
    std::memcpy(head.data() + 3, "EXFAT   ", 8);
    PutLe(&head, 0x48, sectors, 8);
    head[0x6C] = static_cast<unsigned char>(sectorShift);
    head[0x6D] = static_cast<unsigned char>(clusterShift);
    return head;
}

// Takes the head by value, so the vector it shortens is a copy.
std::vector<unsigned char> Truncated(std::vector<unsigned char> head, std::size_t length) {
    head.resize(length);
    return head;
}

class DamagedSuperblockTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSuperblockTest, GivesNoExtent) {
    const DamagedCase& c = GetParam();
    EXPECT_FALSE(ParseFileSystemExtent(c.type, c.head.data(), c.head.size()));
}

// Each head fails one check. For Ext4HugeBlocks a shift of 7 would make 128 KiB blocks.
// ExfatSectorTooLarge asks for 8192-byte sectors, and ExfatClusterTooLarge asks for 2^(9+17) = 64
// MiB clusters. UnknownType passes a valid ext4 head under the name xfs, which shows the type name
// alone picks the parser.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSuperblockTest,
    ::testing::Values(
        DamagedCase{"Ext4WrongMagic", "ext4",
                    [] {
                        auto h = Ext4Superblock(2, 100, 0, 0);
                        h[1024 + 0x38] = 0;
                        return h;
                    }()},
        DamagedCase{"Ext4HugeBlocks", "ext4", Ext4Superblock(7, 100, 0, 0)},
        DamagedCase{"Ext4NoBlocks", "ext4", Ext4Superblock(2, 0, 0, 0)},
        DamagedCase{"Ext4Truncated", "ext4", Truncated(Ext4Superblock(2, 100, 0, 0), 1100)},
        DamagedCase{"FatOddSectorSize", "vfat", FatBoot(300, 8, 0, 80000)},
        DamagedCase{"FatClusterNotPowerOfTwo", "vfat", FatBoot(512, 6, 0, 80000)},
        DamagedCase{"FatNoSectors", "vfat", FatBoot(512, 8, 0, 0)},
        DamagedCase{"FatTruncated", "vfat", Truncated(FatBoot(512, 8, 0, 80000), 100)},
        DamagedCase{"ExfatWrongName", "exfat",
                    [] {
                        auto h = ExfatBoot(131072, 9, 7);
                        h[3] = 'N';
                        return h;
                    }()},
        DamagedCase{"ExfatSectorTooLarge", "exfat", ExfatBoot(131072, 13, 0)},
        DamagedCase{"ExfatClusterTooLarge", "exfat", ExfatBoot(131072, 9, 17)},
        DamagedCase{"ExfatNoSectors", "exfat", ExfatBoot(0, 9, 7)},
        DamagedCase{"UnknownType", "xfs", Ext4Superblock(2, 100, 0, 0)}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(ParseFileSystemExtent, FatSixteenBitSectorCount) {
    // A nonzero 16-bit count wins over the 32-bit one: 30000 × 2048 = 61,440,000 bytes, with
    // clusters of 2 × 2048 = 4096 bytes.
    auto head = FatBoot(2048, 2, 30000, 999);
    auto extent = ParseFileSystemExtent("vfat", head.data(), head.size());
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->bytes, 30000u * 2048);
    EXPECT_EQ(extent->clusterBytes, 4096u);
}

struct ErrorCase {
    const char* name;
    std::string target;  // "@" stands for a fresh temporary folder
    const char* expect;  // part of the error text
};

class ProbeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProbeErrorTest, ExplainsWhatIsWrong) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // Each error is checked for its cause and also for naming the path it was given.
    std::string target = GetParam().target == "@" ? dir.Path() : GetParam().target;
    std::string error;
    EXPECT_FALSE(ProbeVolume(target, &error));
    EXPECT_NE(error.find(GetParam().expect), std::string::npos) << error;
    EXPECT_NE(error.find(target), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProbeErrorTest,
    ::testing::Values(ErrorCase{"MissingPath", "/dev/kov-no-such-volume", "cannot find"},
                      ErrorCase{"CharacterDevice", "/dev/null", "neither a block device"},
                      ErrorCase{"FolderThatIsNoMountPoint", "@", "is not a mount point"},
                      ErrorCase{"MountOfNoBlockDevice", "/proc", "not a block device"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(ProbeVolume, UnformattedImageIsTakenWhole) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "blank.img";
    // The 1000 bytes beyond 16 MiB are less than a 4096-byte cluster, so 4096 clusters and exactly
    // 16 MiB are expected.
    ASSERT_TRUE(test::CreateImage(image, (16 << 20) + 1000));
    std::string error;
    auto info = ProbeVolume(image, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->device, image);
    EXPECT_EQ(info->fileSystem, "");
    EXPECT_EQ(info->label, "");
    EXPECT_EQ(info->bytesPerSector, 512u);
    EXPECT_EQ(info->sectorsPerCluster, 8u);
    EXPECT_EQ(info->totalClusters, (16u << 20) / 4096) << "a cluster cut by the end was counted";
    EXPECT_EQ(info->totalBytes, 16u << 20);
}

// Swap is recognised by type and label but has no parsed extent, so the whole 24 MiB file counts
// as 6144 clusters of 4096 bytes.
TEST(ProbeVolume, TypeWithoutAKnownSizeIsTakenWhole) {
    if (!test::HaveProgram("mkswap"))
        GTEST_SKIP() << "mkswap is not installed";
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "swap.img";
    ASSERT_TRUE(test::CreateImage(image, 24 << 20));
    std::string output;
    ASSERT_EQ(test::RunProgram({"mkswap", "-L", "KOVSWAP", image}, &output), 0) << output;
    std::string error;
    auto info = ProbeVolume(image, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->fileSystem, "swap");
    EXPECT_EQ(info->label, "KOVSWAP");
    EXPECT_EQ(info->totalClusters, (24u << 20) / 4096);
    EXPECT_EQ(info->totalBytes, 24u << 20);
}

TEST(ProbeVolume, UnmountedExt4ImageGivesItsOwnSize) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "stick.img";
    ASSERT_TRUE(test::CreateImage(image, 64 << 20));
    std::string output;
    ASSERT_EQ(
        test::RunProgram({"mkfs.ext4", "-q", "-F", "-b", "4096", "-L", "KOVSTICK", image, "12000"},
                         &output),
        0)
        << output;

    // The image is unmounted, so it has no root and no free counts, and a plain file has no
    // vendor, product or revision.
    std::string error;
    auto info = ProbeVolume(image, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->device, image);
    EXPECT_EQ(info->root, "");
    EXPECT_EQ(info->fileSystem, "ext4");
    EXPECT_EQ(info->label, "KOVSTICK");
    EXPECT_EQ(info->bytesPerSector, 512u);
    EXPECT_EQ(info->sectorsPerCluster, 8u);
    EXPECT_EQ(info->totalClusters, 12000u);
    EXPECT_EQ(info->totalBytes, 12000ull * 4096);
    EXPECT_EQ(info->freeClusters, 0u);
    EXPECT_EQ(info->freeBytes, 0u);
    EXPECT_EQ(info->vendor + info->product + info->revision, "");
}

TEST(ProbeVolume, UnmountedVfatAndExfatImages) {
    struct Case {
        const char* type;
        std::vector<std::string> argv;
        std::uint64_t bytes;
        std::uint32_t sectorsPerCluster;
    };
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "stick.img";
    // Both cases reuse one path; CreateImage runs again for each tool, and the test skips only
    // when neither tool ran.
    int probed = 0;
    for (const Case& c :
         {Case{
              "vfat", {"mkfs.vfat", "-s", "8", "-n", "KOVFAT", image, "40000"}, 40000ull * 1024, 8},
          Case{"exfat", {"mkfs.exfat", "-c", "64K", "-L", "KOVFAT", image}, 64ull << 20, 128}}) {
        if (!HaveMkfs(c.type))
            continue;
        ASSERT_TRUE(test::CreateImage(image, 64 << 20));
        std::string output;
        ASSERT_EQ(test::RunProgram(c.argv, &output), 0) << output;
        std::string error;
        auto info = ProbeVolume(image, &error);
        ASSERT_TRUE(info) << c.type << ": " << error;
        EXPECT_EQ(info->fileSystem, c.type);
        EXPECT_EQ(info->label, "KOVFAT");
        EXPECT_EQ(info->bytesPerSector, 512u);
        EXPECT_EQ(info->sectorsPerCluster, c.sectorsPerCluster) << c.type;
        EXPECT_EQ(info->totalBytes, c.bytes) << c.type;
        // The total must be a whole number of clusters: for exfat, 128 sectors of 512 bytes make
        // the 64 KiB cluster.
        EXPECT_EQ(std::uint64_t(info->totalClusters) * info->sectorsPerCluster * 512,
                  info->totalBytes)
            << c.type;
        ++probed;
    }
    if (probed == 0)
        GTEST_SKIP() << "neither mkfs.vfat nor mkfs.exfat is installed";
}

TEST(ProbeVolume, ClusterCountBeyond32BitsIsRefused) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // An ext4 superblock of 2^32 + 8192 one-kilobyte blocks at the start of a sparse 5 TiB
    // image: wrapping the count would describe an 8 MiB volume.
    std::string small = dir / "small.img";
    // The 8 MiB file system has 8192 one-kilobyte blocks and the 64-bit feature, so the high half
    // written below counts.
    ASSERT_TRUE(test::CreateImage(small, 8 << 20));
    std::string output;
    ASSERT_EQ(
        test::RunProgram(
            {"mkfs.ext4", "-q", "-F", "-b", "1024", "-O", "64bit,^metadata_csum", small}, &output),
        0)
        << output;
    std::vector<unsigned char> head = Head(small);
    // With the high half set to 1, the count becomes 2^32 + 8192 blocks.
    PutLe(&head, 1024 + 0x150, 1, 4);
    std::string image = dir / "huge.img";
    // The sparse file must be at least as large as the file system it claims, (2^32 + 8192) KiB,
    // or so the size would be clamped to the device instead of being refused.
    if (!test::CreateImage(image, 5ull << 40))
        GTEST_SKIP() << "no room for a sparse 5 TiB file";
    int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ::close(fd);

    std::string error;
    EXPECT_FALSE(ProbeVolume(image, &error));
    EXPECT_NE(error.find("32-bit cluster count"), std::string::npos) << error;
}

class ProbeLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
        std::string image = m_dir / "stick.img";
        ASSERT_TRUE(test::CreateImage(image, 64 << 20));
        std::string output;
        // The 64 MiB image gets 4096-byte blocks and a label that the mounted and unmounted tests
        // both check.
        ASSERT_TRUE(test::MakeFileSystem("ext4", image, {"-b", "4096", "-L", "KOVLOOP"}, &output))
            << output;
        m_loop = LoopDevice::Attach(image, false, &output);
        ASSERT_NE(m_loop, nullptr) << output;
    }
    TempDir m_dir;
    std::unique_ptr<LoopDevice> m_loop;
};

TEST_F(ProbeLoopTest, MountedVolumeByMountPointOrDeviceGivesStatvfsGeometry) {
    // The space in the folder name checks that a mount point containing a space is still resolved.
    std::string mountPoint = m_dir / "usb stick";
    std::string error;
    ASSERT_TRUE(m_loop->Mount(mountPoint, "", &error)) << error;
    ASSERT_TRUE(test::WriteWholeFile(mountPoint + "/file.bin", std::string(3 << 20, 'x')));
    ::sync();
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &vfs), 0);

    // A mount point, the same path with a trailing slash, and the device must all resolve to one
    // device and root.
    for (const std::string& target : {mountPoint, mountPoint + "/", m_loop->Path()}) {
        auto info = ProbeVolume(target, &error);
        ASSERT_TRUE(info) << target << ": " << error;
        EXPECT_EQ(info->device, m_loop->Path()) << target;
        EXPECT_EQ(info->root, mountPoint) << target;
        EXPECT_EQ(info->fileSystem, "ext4");
        EXPECT_EQ(info->label, "KOVLOOP");
        EXPECT_EQ(info->bytesPerSector, 512u);
        EXPECT_EQ(info->sectorsPerCluster, vfs.f_frsize / 512);
        EXPECT_EQ(info->totalClusters, vfs.f_blocks);
        EXPECT_EQ(info->freeClusters, vfs.f_bfree);
        EXPECT_EQ(info->totalBytes, std::uint64_t(vfs.f_blocks) * vfs.f_frsize);
        EXPECT_EQ(info->freeBytes, std::uint64_t(vfs.f_bfree) * vfs.f_frsize);
        // Free space must fall by more than the 3 MiB written, which shows the file's blocks are
        // counted as used.
        EXPECT_LT(info->freeBytes, info->totalBytes - (3u << 20)) << "the written file is not used";
    }
}

// Unmounted, the device gives its superblock's size: 64 MiB in 16384 clusters of 4096 bytes.
TEST_F(ProbeLoopTest, UnmountedDeviceGivesItsSuperblockSize) {
    std::string error;
    auto info = ProbeVolume(m_loop->Path(), &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->device, m_loop->Path());
    EXPECT_EQ(info->root, "");
    EXPECT_EQ(info->fileSystem, "ext4");
    EXPECT_EQ(info->bytesPerSector, 512u);
    EXPECT_EQ(info->sectorsPerCluster, 8u);
    EXPECT_EQ(info->totalClusters, (64u << 20) / 4096);
    EXPECT_EQ(info->totalBytes, 64u << 20);
}

TEST_F(ProbeLoopTest, BlockDeviceMountedAtFollowsTheMountTable) {
    std::string mountPoint = m_dir / "mnt";
    std::string error;
    ASSERT_TRUE(m_loop->Mount(mountPoint, "ro", &error)) << error;
    auto device = BlockDeviceMountedAt(mountPoint, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(*device, m_loop->Path());

    // The temporary folder holds the mount but is not one itself, and /proc is a mount backed by
    // no block device; each has its own error.
    EXPECT_FALSE(BlockDeviceMountedAt(m_dir.Path(), &error));
    EXPECT_NE(error.find("not a mount point"), std::string::npos) << error;
    EXPECT_FALSE(BlockDeviceMountedAt("/proc", &error));
    EXPECT_NE(error.find("not a block device"), std::string::npos) << error;
}

}  // namespace
}  // namespace kov

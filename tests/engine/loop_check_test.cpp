// Whole checks on real block devices: loop devices over image files, through the kernel's
// block layer, with the volume mounted or not, as a user's stick would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "drives/volume_probe.h"
#include "engine/journal.h"
#include "engine/sample_plan.h"
#include "engine/udisk_check.h"
#include "sim/sim_store.h"
#include "support/check_runner.h"
#include "support/fake_block_device.h"
#include "support/loop_device.h"

namespace kov {
namespace {

using test::LoopDevice;
using test::MountInfoLinesOf;
using test::RunToEnd;
using test::TempDir;

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// FNV-1a of every byte of a device or file, read through the page cache after a flush.
std::uint64_t WholeDigest(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<unsigned char> buf(1 << 20);
    std::uint64_t h = 1469598103934665603ull;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            h = (h ^ buf[static_cast<std::size_t>(i)]) * 1099511628211ull;
    }
    ::close(fd);
    return h;
}

class LoopCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
        ::setenv(kStateDirEnv, (m_dir / "journals").c_str(), 1);
    }
    void TearDown() override { ::unsetenv(kStateDirEnv); }

    // An ext4 volume with a few files, mounted with options of its own.
    std::unique_ptr<LoopDevice> MountedVolume(const std::string& mountPoint) {
        const std::string image = m_dir / "volume.img";
        EXPECT_TRUE(test::CreateImage(image, 160 * kMiB));
        std::string out;
        EXPECT_TRUE(test::MakeFileSystem("ext4", image, {"-L", "KOV STICK"}, &out)) << out;
        auto loop = LoopDevice::Attach(image, false, &out);
        EXPECT_TRUE(loop) << out;
        if (!loop)
            return nullptr;
        EXPECT_TRUE(loop->Mount(mountPoint, "noatime,nodev", &out)) << out;
        m_files = {{"report.txt", RandomBytes(70000, 1)},
                   {"photo.jpg", RandomBytes(3 << 20, 2)},
                   {"big.bin", RandomBytes(40 << 20, 3)}};
        for (const auto& [name, content] : m_files)
            EXPECT_TRUE(test::WriteWholeFile(mountPoint + "/" + name, content));
        ::sync();
        return loop;
    }

    void ExpectFilesIntact(const std::string& mountPoint) {
        for (const auto& [name, content] : m_files)
            EXPECT_TRUE(test::ReadWholeFile(mountPoint + "/" + name) == content) << name;
    }

    UDiskInfo Probe(const std::string& target) {
        std::string error;
        auto info = ProbeVolume(target, &error);
        EXPECT_TRUE(info.has_value()) << error;
        if (!info)
            return {};
        info->letter = 'E';
        return *info;
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_files;
};

TEST_F(LoopCheck, MountedVolumeInUseIsNotTouched) {
    const std::string mountPoint = m_dir / "stick";
    auto loop = MountedVolume(mountPoint);
    ASSERT_TRUE(loop);
    const auto before = MountInfoLinesOf(loop->Path());
    UDiskInfo info = Probe(mountPoint);
    int held = ::open((mountPoint + "/report.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    CUDiskCheck check;
    auto record = RunToEnd(check, info);
    ::close(held);
    EXPECT_EQ(check.m_result, CHECK_LOCK_FAILED);
    EXPECT_EQ(check.m_bytesWritten, 0u);
    EXPECT_EQ(record.doneMessages, 1);
    EXPECT_EQ(MountInfoLinesOf(loop->Path()), before) << "the volume must stay mounted as it was";
    ExpectFilesIntact(mountPoint);
}

TEST_F(LoopCheck, MountedVolumeIsCheckedAndMountedAgainWhereItWas) {
    const std::string mountPoint = m_dir / "stick with space";
    auto loop = MountedVolume(mountPoint);
    ASSERT_TRUE(loop);
    const auto before = MountInfoLinesOf(loop->Path());
    UDiskInfo info = Probe(mountPoint);
    EXPECT_EQ(info.root, mountPoint);
    EXPECT_EQ(info.label, "KOV STICK");
    CUDiskCheck check;
    auto record = RunToEnd(check, info);
    EXPECT_EQ(check.m_result, CHECK_OK);
    EXPECT_EQ(check.m_shrunk, 0);
    EXPECT_GT(check.m_realBytes, 0.8 * static_cast<double>(info.totalBytes));
    EXPECT_EQ(check.m_unrestored, 0u);
    EXPECT_EQ(MountInfoLinesOf(loop->Path()), before);
    ExpectFilesIntact(mountPoint);
    // The file system itself is consistent after its blocks were changed and put back.
    std::string out;
    ASSERT_EQ(test::RunProgram({"umount", mountPoint}, &out), 0) << out;
    EXPECT_EQ(test::RunProgram({"e2fsck", "-fn", loop->Path()}, &out), 0) << out;
}

TEST_F(LoopCheck, UnmountedDeviceEndsByteIdentical) {
    const std::string image = m_dir / "raw.img";
    ASSERT_TRUE(test::WriteWholeFile(image, RandomBytes(48 << 20, 7)));
    std::string out;
    auto loop = LoopDevice::Attach(image, false, &out);
    ASSERT_TRUE(loop) << out;
    const std::uint64_t before = WholeDigest(loop->Path());
    UDiskInfo info = Probe(loop->Path());
    EXPECT_EQ(info.totalBytes, 48 * kMiB);
    CUDiskCheck check;
    RunToEnd(check, info);
    EXPECT_EQ(check.m_result, CHECK_OK);
    EXPECT_EQ(check.m_realBytes, 48 * kMiB);  // the last sample tests the device's last block
    loop.reset();
    EXPECT_EQ(WholeDigest(image), before);
}

TEST_F(LoopCheck, ReadOnlyDeviceIsWriteProtected) {
    const std::string image = m_dir / "ro.img";
    ASSERT_TRUE(test::WriteWholeFile(image, RandomBytes(16 << 20, 8)));
    const std::uint64_t before = WholeDigest(image);
    std::string out;
    auto loop = LoopDevice::Attach(image, true, &out);
    ASSERT_TRUE(loop) << out;
    UDiskInfo info = Probe(loop->Path());
    CUDiskCheck check;
    RunToEnd(check, info);
    EXPECT_EQ(check.m_result, CHECK_WRITE_PROTECTED);
    loop.reset();
    EXPECT_EQ(WholeDigest(image), before);
}

// A counterfeit stick through the real block layer: a loop device (direct I/O) over a
// FUSE-served file that loses what is written past its real memory, repeats its addresses,
// or keeps its latest lost writes in a cache and reads them back, whatever tells that cache
// what to keep (the size of a request, its content) and wherever the real memory lies.
TEST_F(LoopCheck, CounterfeitBlockDeviceIsJudgedShrunkWithItsDataIntact) {
    struct Case {
        const char* model;
        std::uint64_t reported;
        std::uint64_t real;
        std::uint64_t wrap;
        bool fresh = false;  // zeros everywhere, as sold
    } cases[] = {
        {"reported=64M,real=16M,module=16M", 64 * kMiB, 15 * kMiB, 16 * kMiB},
        {"reported=64M,real=16M,limbo=ones", 64 * kMiB, 15 * kMiB, 0},
        // 40 MiB spacing: 25 samples in the real 1 GiB.
        {"reported=8G,real=1G,cache=1M", 8 * kGiB, 1000 * kMiB, 0},
        {"reported=8G,real=1G,cache=60M,limbo=ones", 8 * kGiB, 1000 * kMiB, 0},
        {"reported=8G,real=1G,module=2G,cache=24M", 8 * kGiB, 1000 * kMiB, 2 * kGiB},
        // 10 MiB spacing: 25 samples in the real 256 MiB.
        {"reported=1G,real=256M,cache=64M,cache_max_io=64K", kGiB, 250 * kMiB, 0},
        {"reported=1G,real=256M,cache=16M,cache_skip=zero", kGiB, 250 * kMiB, 0, true},
        {"reported=1G,real=256M,real_at=end,cache=1M", kGiB, 0, 0},
        {"reported=1G,real=256M,real_at=end", kGiB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::string why;
        bool environment = false;
        auto dev = test::FakeBlockDevice::Start(c.model, {}, &why, &environment);
        if (!dev) {
            if (environment)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        auto store = SimStore::Open(
            *SimModel::Parse(std::string(c.model) + ",file=" + dev->Backing(), nullptr), nullptr);
        // Whole fill for small drives; the first 4 KiB of every MiB (where every sample, alias
        // and rewritten chunk boundary lies) for large ones.
        if (!c.fresh) {
            ASSERT_TRUE(store->FillPhysical(21, store->Model().real > 256 * kMiB ? kMiB : 0));
        }
        const std::uint64_t before = store->PhysicalDigest();
        UDiskInfo info = Probe(dev->Device());
        EXPECT_EQ(info.totalBytes, c.reported);
        CUDiskCheck check;
        RunToEnd(check, info);
        EXPECT_EQ(check.m_result, CHECK_OK);
        EXPECT_EQ(check.m_shrunk, 1);
        EXPECT_EQ(check.m_realBytes, c.real);
        EXPECT_EQ(check.m_wrapModule, c.wrap);
        EXPECT_EQ(store->PhysicalDigest(), before);
    }
}

}  // namespace
}  // namespace kov

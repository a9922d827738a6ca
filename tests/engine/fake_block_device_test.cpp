// The fake-drive rig through the real block layer: a loop device over fakedrive must show the
// simulated drive's address model to O_DIRECT I/O, keep its data in the backing file at the
// physical offsets, pass injected faults up as I/O errors, and go away completely.
#include "support/fake_block_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace kov::test {
namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::uint64_t kMiB = 1ull << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBlock = std::unique_ptr<unsigned char, FreeDeleter>;

AlignedBlock NewBlock() {
    void* p = std::aligned_alloc(kBlock, kBlock);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, kBlock);
    return AlignedBlock(static_cast<unsigned char*>(p));
}

AlignedBlock RandomBlock(std::uint32_t seed) {
    AlignedBlock b = NewBlock();
    std::mt19937 gen(seed);
    for (std::size_t i = 0; i < kBlock; ++i)
        b.get()[i] = static_cast<unsigned char>(gen());
    return b;
}

// A descriptor that closes itself: a failed assertion must not leave the loop device open,
// or its teardown would wait for the descriptor.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool WriteBlock(int fd, std::uint64_t offset, const unsigned char* data) {
    return ::pwrite(fd, data, kBlock, static_cast<off_t>(offset)) == static_cast<ssize_t>(kBlock);
}

bool ReadBlock(int fd, std::uint64_t offset, unsigned char* data) {
    return ::pread(fd, data, kBlock, static_cast<off_t>(offset)) == static_cast<ssize_t>(kBlock);
}

// The backing file read with ordinary I/O, apart from the rig.
std::vector<unsigned char> BackingBytes(const std::string& path, std::uint64_t offset) {
    std::vector<unsigned char> out(kBlock, 0xEE);
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0 || ::pread(f.fd, out.data(), kBlock, static_cast<off_t>(offset)) !=
                        static_cast<ssize_t>(kBlock))
        out.clear();
    return out;
}

bool SameBlock(const unsigned char* a, const unsigned char* b) {
    return std::memcmp(a, b, kBlock) == 0;
}

class FakeBlockDeviceTest : public ::testing::Test {
protected:
    // Starts the rig into m_dev; skips when the machine cannot host it, fails when the rig
    // is broken. The test returns when m_dev stays empty. With exactMode the test needs the
    // loop mode it asked for (the rig falls back to a buffered loop where the kernel refuses
    // direct I/O over the FUSE file).
    void Attach(const std::string& model, bool loopDirectIo = true, bool exactMode = false) {
        FakeBlockDeviceOptions options;
        options.loopDirectIo = loopDirectIo;
        std::string why;
        bool environment = false;
        m_dev = FakeBlockDevice::Start(model, options, &why, &environment);
        if (m_dev && exactMode && m_dev->LoopDirectIo() != loopDirectIo) {
            m_dev.reset();
            GTEST_SKIP() << "this kernel refuses loop direct I/O over a FUSE file";
        }
        if (m_dev)
            return;
        if (environment)
            GTEST_SKIP() << why;
        ADD_FAILURE() << why;
    }

    // Opens the loop device as the checker does: read-write, past every cache.
    int OpenDirect() {
        int fd = ::open(m_dev->Device().c_str(), O_RDWR | O_DIRECT | O_CLOEXEC);
        EXPECT_GE(fd, 0) << m_dev->Device() << ": " << std::strerror(errno);
        return fd;
    }

    std::optional<FakeBlockDevice> m_dev;
};

// ---------------------------------------------------------------------------------------------
// Address model, with the loop device in either mode: direct I/O to the FUSE file, or buffered
// (then the FUSE file's own direct I/O still keeps the page cache out of the model's way).

class LoopModeTest : public FakeBlockDeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoopModeTest, DeviceHasTheReportedSize) {
    Attach("reported=64M,real=16M,module=16M", GetParam(), true);
    if (!m_dev)
        return;
    Fd fd(OpenDirect());
    ASSERT_GE(fd.fd, 0);
    std::uint64_t size = 0;
    ASSERT_EQ(::ioctl(fd.fd, BLKGETSIZE64, &size), 0);
    EXPECT_EQ(size, 64 * kMiB);
    struct stat st {};
    ASSERT_EQ(::stat(m_dev->Image().c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), 64 * kMiB);
}

TEST_P(LoopModeTest, WrapAroundShowsOneCellAtEveryModule) {
    Attach("reported=64M,real=16M,module=16M", GetParam(), true);
    if (!m_dev)
        return;
    Fd fd(OpenDirect());
    ASSERT_GE(fd.fd, 0);
    const std::uint64_t module = m_dev->Model().module;
    ASSERT_EQ(module, 16 * kMiB);
    struct Case {
        std::uint64_t writeAt;  // logical
        std::uint64_t physical;
    };
    const Case cases[] = {
        {0, 0},
        {module + 8192, 8192},
        {3 * module + 5 * kMiB, 5 * kMiB},
        {4 * module - kBlock, module - kBlock},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE("write at " + std::to_string(c.writeAt));
        AlignedBlock data = RandomBlock(seed++);
        ASSERT_TRUE(WriteBlock(fd.fd, c.writeAt, data.get())) << std::strerror(errno);
        for (std::uint64_t k = 0; k < 4; ++k) {
            AlignedBlock back = NewBlock();
            ASSERT_TRUE(ReadBlock(fd.fd, c.physical + k * module, back.get()));
            EXPECT_TRUE(SameBlock(back.get(), data.get())) << "alias " << k;
        }
        std::vector<unsigned char> cell = BackingBytes(m_dev->Backing(), c.physical);
        ASSERT_EQ(cell.size(), kBlock);
        EXPECT_TRUE(SameBlock(cell.data(), data.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Loop, LoopModeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "DirectIo" : "Buffered"; });

// ---------------------------------------------------------------------------------------------
// Limbo: cells beyond the real capacity lose what is written there and read the model's fill;
// cells below it keep their data.

struct LimboCase {
    const char* name;
    const char* model;
    unsigned char fill;
};

class LimboTest : public FakeBlockDeviceTest, public ::testing::WithParamInterface<LimboCase> {};

TEST_P(LimboTest, LostWritesReadTheFillAndRealCellsKeepData) {
    Attach(GetParam().model);
    if (!m_dev)
        return;
    Fd fd(OpenDirect());
    ASSERT_GE(fd.fd, 0);
    const std::uint64_t real = m_dev->Model().real;
    ASSERT_EQ(real, 16 * kMiB);

    AlignedBlock kept = RandomBlock(11);
    AlignedBlock lost = RandomBlock(12);
    ASSERT_TRUE(WriteBlock(fd.fd, 8 * kMiB, kept.get()));
    ASSERT_TRUE(WriteBlock(fd.fd, 32 * kMiB, lost.get()));
    ASSERT_TRUE(WriteBlock(fd.fd, real, lost.get()));
    ASSERT_EQ(::fsync(fd.fd), 0);

    AlignedBlock back = NewBlock();
    ASSERT_TRUE(ReadBlock(fd.fd, 8 * kMiB, back.get()));
    EXPECT_TRUE(SameBlock(back.get(), kept.get()));
    std::vector<unsigned char> fill(kBlock, GetParam().fill);
    for (std::uint64_t at : {real, 32 * kMiB, 64 * kMiB - kBlock}) {
        ASSERT_TRUE(ReadBlock(fd.fd, at, back.get()));
        EXPECT_TRUE(SameBlock(back.get(), fill.data())) << "at " << at;
    }
    std::vector<unsigned char> cell = BackingBytes(m_dev->Backing(), 8 * kMiB);
    ASSERT_EQ(cell.size(), kBlock);
    EXPECT_TRUE(SameBlock(cell.data(), kept.get()));
    // Nothing written to limbo lands in the backing file, which holds the real cells only.
    struct stat st {};
    ASSERT_EQ(::stat(m_dev->Backing().c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), real);
}

INSTANTIATE_TEST_SUITE_P(Fill, LimboTest,
                         ::testing::Values(LimboCase{"Zeros", "reported=64M,real=16M", 0x00},
                                           LimboCase{"Ones", "reported=64M,real=16M,limbo=ones",
                                                     0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Injected faults reach the program as I/O errors of the block device, request by request.

struct FaultCase {
    const char* name;
    const char* model;
    // Operations in order: 'w' write, 'r' read; and whether each one succeeds.
    const char* ops;
    const char* succeeds;
};

class FaultTest : public FakeBlockDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FailedRequestsAreIoErrors) {
    const FaultCase& c = GetParam();
    Attach(c.model);
    if (!m_dev)
        return;
    Fd fd(OpenDirect());
    ASSERT_GE(fd.fd, 0);
    AlignedBlock data = RandomBlock(21);
    const std::size_t n = std::strlen(c.ops);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("operation " + std::to_string(i + 1));
        const std::uint64_t at = (i + 1) * kMiB;
        errno = 0;
        bool ok =
            c.ops[i] == 'w' ? WriteBlock(fd.fd, at, data.get()) : ReadBlock(fd.fd, at, data.get());
        EXPECT_EQ(ok, c.succeeds[i] == '1');
        if (!ok) {
            EXPECT_EQ(errno, EIO);
        }
    }
    fd.Close();
    ASSERT_TRUE(m_dev->Stop());
    std::size_t failures = 0;
    for (std::size_t i = 0; i < n; ++i)
        failures += c.succeeds[i] == '0';
    EXPECT_EQ(m_dev->Stats()->failedRequests, failures);
}

INSTANTIATE_TEST_SUITE_P(
    Model, FaultTest,
    ::testing::Values(FaultCase{"SecondWrite", "reported=16M,fail_write=2", "wwwr", "1011"},
                      FaultCase{"FirstRead", "reported=16M,fail_read=1", "rrw", "011"},
                      FaultCase{"Vanished", "reported=16M,vanish=3", "wrwr", "1100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeBlockDeviceTest, WriteProtectedDriveAttachesReadOnly) {
    Attach("reported=16M,ro");
    if (!m_dev)
        return;
    Fd ro(::open(m_dev->Device().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(ro.fd, 0);
    int readOnly = 0;
    ASSERT_EQ(::ioctl(ro.fd, BLKROGET, &readOnly), 0);
    EXPECT_EQ(readOnly, 1);
    // The device may refuse a read-write open, or accept it and refuse the write.
    Fd rw(::open(m_dev->Device().c_str(), O_RDWR | O_DIRECT | O_CLOEXEC));
    if (rw.fd >= 0) {
        AlignedBlock data = RandomBlock(31);
        EXPECT_FALSE(WriteBlock(rw.fd, 0, data.get()));
    }
    std::vector<unsigned char> cell = BackingBytes(m_dev->Backing(), 0);
    ASSERT_EQ(cell.size(), kBlock);
    EXPECT_EQ(cell, std::vector<unsigned char>(kBlock, 0));
}

// ---------------------------------------------------------------------------------------------
// Counters and teardown.

TEST_F(FakeBlockDeviceTest, CountsEveryRequestTheDriveSees) {
    Attach("reported=64M,real=16M,module=16M");
    if (!m_dev)
        return;
    {
        Fd fd(OpenDirect());
        ASSERT_GE(fd.fd, 0);
        AlignedBlock data = RandomBlock(41);
        for (std::uint64_t at : {std::uint64_t{0}, 3 * kMiB, 20 * kMiB})
            ASSERT_TRUE(WriteBlock(fd.fd, at, data.get()));
        for (std::uint64_t at : {kMiB, 40 * kMiB})
            ASSERT_TRUE(ReadBlock(fd.fd, at, data.get()));
        ASSERT_EQ(::fsync(fd.fd), 0);
    }
    std::string error;
    ASSERT_TRUE(m_dev->Stop(&error)) << error;
    ASSERT_TRUE(m_dev->Stats().has_value());
    const FakeDriveStats& s = *m_dev->Stats();
    EXPECT_EQ(s.writeRequests, 3u);
    EXPECT_EQ(s.bytesWritten, 3 * kBlock);
    EXPECT_EQ(s.readRequests, 2u);
    EXPECT_EQ(s.bytesRead, 2 * kBlock);
    EXPECT_EQ(s.failedRequests, 0u);
}

TEST_F(FakeBlockDeviceTest, StopReleasesLoopMountDaemonAndFolder) {
    Attach("reported=16M");
    if (!m_dev)
        return;
    const std::string device = m_dev->Device();
    const std::string image = m_dev->Image();
    const std::string mountDir = m_dev->MountDir();
    const pid_t pid = m_dev->DaemonPid();
    ASSERT_GT(pid, 0);
    const std::string backingFile =
        "/sys/block/" + device.substr(std::strlen("/dev/")) + "/loop/backing_file";
    ASSERT_EQ(fake_block_device_detail::Trim(fake_block_device_detail::ReadText(backingFile)),
              image);

    std::string error;
    ASSERT_TRUE(m_dev->Stop(&error)) << error;
    // Another test may attach the same loop device at once; ours must not be its file.
    EXPECT_NE(fake_block_device_detail::Trim(fake_block_device_detail::ReadText(backingFile)),
              image);
    EXPECT_FALSE(fake_block_device_detail::IsMounted(mountDir));
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped: the pid no longer names our daemon
    struct stat st {};
    EXPECT_NE(::stat(mountDir.c_str(), &st), 0);
    EXPECT_TRUE(m_dev->Stop());  // again: harmless
}

// Background mode: the command returns once the mount is ready, and the daemon leaves with
// the mount.
TEST(FakeDriveTool, BackgroundModeReturnsWithTheMountReady) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is missing";
    const std::string binary = KOV_BIN_DIR "/fakedrive";
    if (::access(binary.c_str(), X_OK) != 0)
        GTEST_SKIP() << binary << " is not built";
    std::string dir = "/tmp/kov-fakedrive-bg-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string mnt = dir + "/mnt", stats = dir + "/stats", backing = dir + "/b.img";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    std::string out;
    int rc = fake_block_device_detail::Run(
        {binary}, {"--model", "reported=32M,real=8M", "--backing", backing, "--stats", stats, mnt},
        &out);
    ASSERT_EQ(rc, 0) << out;
    struct stat st {};
    EXPECT_EQ(::stat((mnt + "/disk.img").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), 32 * kMiB);
    ASSERT_EQ(::umount2(mnt.c_str(), 0), 0) << std::strerror(errno);
    // The daemon writes its counters as it leaves.
    for (int i = 0; i < 500 && ::access(stats.c_str(), F_OK) != 0; ++i)
        ::usleep(10000);
    auto parsed = fake_block_device_detail::ParseStats(fake_block_device_detail::ReadText(stats));
    EXPECT_TRUE(parsed.has_value());
    for (const std::string& f : {stats, backing})
        ::unlink(f.c_str());
    ::rmdir(mnt.c_str());
    ::rmdir(dir.c_str());
}

// ---------------------------------------------------------------------------------------------
// A controller cache over limbo: the newest writes to missing cells read back through the block
// device until later writes to missing cells push them out; real cells are not involved.

TEST_F(FakeBlockDeviceTest, CacheServesTheNewestLostWritesOnly) {
    Attach("reported=64M,real=16M,cache=64K");
    if (!m_dev)
        return;
    Fd fd(OpenDirect());
    ASSERT_GE(fd.fd, 0);
    AlignedBlock first = RandomBlock(21), back = NewBlock();
    ASSERT_TRUE(WriteBlock(fd.fd, 40 * kMiB, first.get()));
    ASSERT_TRUE(ReadBlock(fd.fd, 40 * kMiB, back.get()));
    EXPECT_TRUE(SameBlock(back.get(), first.get()))
        << "a fresh lost write reads back from the cache";
    // 64 KiB more of lost writes elsewhere: the first one is gone, the newest are kept.
    std::vector<AlignedBlock> later;
    for (int i = 0; i < 16; ++i) {
        later.push_back(RandomBlock(100 + static_cast<std::uint32_t>(i)));
        ASSERT_TRUE(WriteBlock(fd.fd, 50 * kMiB + static_cast<std::uint64_t>(i) * kBlock,
                               later.back().get()));
    }
    ASSERT_TRUE(ReadBlock(fd.fd, 40 * kMiB, back.get()));
    std::vector<unsigned char> zeros(kBlock, 0);
    EXPECT_TRUE(SameBlock(back.get(), zeros.data())) << "pushed out of the cache: lost";
    ASSERT_TRUE(ReadBlock(fd.fd, 50 * kMiB + 15 * kBlock, back.get()));
    EXPECT_TRUE(SameBlock(back.get(), later.back().get()));
    // Writes to real cells take no room in the cache.
    AlignedBlock real = RandomBlock(22);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(
            WriteBlock(fd.fd, 8 * kMiB + static_cast<std::uint64_t>(i) * kBlock, real.get()));
    ASSERT_TRUE(ReadBlock(fd.fd, 50 * kMiB + 15 * kBlock, back.get()));
    EXPECT_TRUE(SameBlock(back.get(), later.back().get()));
    struct stat st {};
    ASSERT_EQ(::stat(m_dev->Backing().c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), 16 * kMiB);
}

TEST(FakeDriveTool, RejectsBadModels) {
    const std::string binary = KOV_BIN_DIR "/fakedrive";
    if (::access(binary.c_str(), X_OK) != 0)
        GTEST_SKIP() << binary << " is not built";
    for (const char* model :
         {"real=2G", "reported=8G,bogus=1", "reported=8X", "reported=8G,cache=1000"}) {
        std::string out;
        EXPECT_EQ(fake_block_device_detail::Run({binary}, {"--model", model, "/nonexistent"}, &out),
                  64)
            << model;
        EXPECT_NE(out.find("fakedrive:"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace kov::test

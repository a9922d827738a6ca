/*
 * Tests the Linux volume backend against real files, loop devices and mounts. They cover opening
 * and refusing paths, direct I/O on image files and block devices, exclusive locks that unmount a
 * volume and remount it as it was, write protection, and sysfs device strings. They also check
 * that one storage is refused when it is reached under another name that is mounted, attached or
 * held by another check. The helpers above the tests read a descriptor's open flags and mount ids
 * from /proc, and make aligned buffers and seeded random content. Tests that need root, ramfs or
 * loop support skip themselves when the machine lacks it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "drives/volume_probe.h"
#include "engine/journal.h"
#include "engine/mountinfo.h"
#include "engine/udisk_check.h"
#include "engine/volume_device.h"
#include "support/check_runner.h"
#include "support/loop_device.h"

namespace kov {
namespace {

// The platform's own volume, its failure as the text a person reads.
std::unique_ptr<VolumeBackend> OpenPlatform(const std::string& path, std::string* error) {
    // OpenPlatformVolume fills a structured error; only its text is kept, so tests can search it
    // for the path and the errno message.
    VolumeError why;
    auto volume = OpenPlatformVolume(path, &why);
    if (!volume)
        *error = why.text;
    // On failure the result is null and error holds the text; on success error is not touched, so
    // a caller reusing the string must clear it first.
    return volume;
}

using test::LoopDevice;
using test::MountInfoLinesOf;
using test::TempDir;

// posix_memalign memory must be released with free, not delete, so the unique_ptr gets this
// deleter.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Buffers for O_DIRECT transfers start on an alignment boundary; the default 4096 also satisfies
// the 512-byte device alignment. Null is returned when posix_memalign fails, for example for an
// alignment that is not a power-of-two multiple of sizeof(void*).
AlignedBuffer Aligned(std::size_t bytes, std::size_t alignment = 4096) {
    void* p = nullptr;
    if (::posix_memalign(&p, alignment, bytes) != 0)
        return nullptr;
    return AlignedBuffer(static_cast<unsigned char*>(p));
}

// Deterministic content: the same seed always gives the same bytes, so different seeds give
// distinguishable files and blocks; each byte is the low 8 bits of one mt19937 output.
std::string RandomBytes(std::size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string text(bytes, '\0');
    for (char& c : text)
        c = static_cast<char>(rng());
    return text;
}

// The open flags of this process's descriptor on path, from /proc/self/fdinfo; -1 if none.
long OpenFlagsOf(const std::string& path) {
    namespace fs = std::filesystem;
    // Errors are swallowed: a failed readlink returns an empty path, which matches no non-empty
    // path, so that entry is skipped.
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) != path)
            continue;
        std::string info =
            test::ReadWholeFile("/proc/self/fdinfo/" + fd.path().filename().string());
        // fdinfo prints the flags in octal after the label; the 6 skips "flags:" and strtol skips
        // the whitespace that follows.
        std::size_t at = info.find("flags:");
        if (at != std::string::npos)
            return std::strtol(info.c_str() + at + 6, nullptr, 8);
    }
    // Also reached when a matching descriptor's fdinfo has no flags line.
    return -1;
}

// The id of the mount visible at path; a mount that was taken away and made again has a new
// one even when everything else about it is the same.
int MountIdAt(const std::string& path) {
    // If the mount table cannot be read, or nothing is mounted at path, the result is -1.
    auto entries = ReadMountInfo(nullptr);
    const MountEntry* entry = entries ? FindMountAt(*entries, path) : nullptr;
    return entry ? entry->mountId : -1;
}

// Files written on a volume, and a check that each still holds its bytes.
class VolumeFiles {
public:
    // sync flushes the files to the device, so a later unmount and remount is compared against
    // data already on the storage. It returns false at the first failed write; files not yet
    // reached stay listed in m_files.
    bool Write(const std::string& root) {
        std::filesystem::create_directories(root + "/docs");
        std::filesystem::create_directories(root + "/photos");
        // 70000 bytes is not a multiple of any block size, and 4097 is one byte past a 4096 block,
        // so partial last blocks are exercised.
        m_files = {{"docs/report.txt", RandomBytes(70000, 1)},
                   {"photos/a.jpg", RandomBytes(1 << 20, 2)},
                   {"top.bin", RandomBytes(4097, 3)}};
        for (const auto& [name, content] : m_files) {
            if (!test::WriteWholeFile(root + "/" + name, content))
                return false;
        }
        ::sync();
        return true;
    }
    // EXPECT rather than ASSERT, so every damaged file is reported, each named by its relative
    // path.
    void ExpectIntact(const std::string& root) const {
        for (const auto& [name, content] : m_files) {
            EXPECT_EQ(test::ReadWholeFile(root + "/" + name), content) << name;
        }
    }

private:
    // Relative path under the volume root, mapped to the exact content written there.
    std::map<std::string, std::string> m_files;
};

// The message must name both the path and strerror(ENOENT), so the reader learns what failed and
// why.
TEST(LinuxVolume, OpenOfAMissingPathFails) {
    std::string error;
    EXPECT_EQ(OpenPlatform("/dev/kov-no-such-volume", &error), nullptr);
    EXPECT_NE(error.find("/dev/kov-no-such-volume"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
}

// A directory, a character device and an empty path are all refused; only the /dev/null message is
// checked for its wording.
TEST(LinuxVolume, OpenRefusesWhatIsNoVolume) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string error;
    EXPECT_EQ(OpenPlatform(dir.Path(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(OpenPlatform("/dev/null", &error), nullptr);
    EXPECT_NE(error.find("neither a block device nor a volume image"), std::string::npos) << error;
    // error still holds the /dev/null text here, so only the null result is checked.
    EXPECT_EQ(OpenPlatform("", &error), nullptr);
}

// Image files live in a temporary folder; O_DIRECT semantics are those of a disk file system.
class ImageFileTest : public ::testing::Test {
protected:
    // Records whether the temporary folder sits on a disk file system; on tmpfs or ramfs the
    // alignment test skips, because direct I/O is not enforced there.
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        struct statfs fs {};
        ASSERT_EQ(::statfs(m_dir.Path().c_str(), &fs), 0);
        m_diskFileSystem = fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
        m_image = m_dir / "volume.img";
        // 1 MiB of seed-7 bytes; m_content is the reference that tests patch and compare against
        // the image.
        m_content = RandomBytes(1 << 20, 7);
        ASSERT_TRUE(test::WriteWholeFile(m_image, m_content));
    }
    TempDir m_dir;
    std::string m_image;
    std::string m_content;
    bool m_diskFileSystem = true;
};

// Size must equal the file length and the alignment must be 4096, and the descriptor must really
// carry O_DIRECT.
TEST_F(ImageFileTest, ReadsAndWritesWholeBlocksAtOffsets) {
    std::string error;
    auto volume = OpenPlatform(m_image, &error);
    ASSERT_NE(volume, nullptr) << error;
    EXPECT_EQ(volume->Size(), m_content.size());
    EXPECT_EQ(volume->Alignment(), 4096u);
    EXPECT_NE(OpenFlagsOf(m_image) & O_DIRECT, 0) << "image opened without O_DIRECT";

    auto buffer = Aligned(4096);
    // The block at 64 KiB read through the volume must equal the same slice of the reference.
    ASSERT_TRUE(volume->ReadAt(65536, buffer.get(), 4096));
    EXPECT_EQ(std::memcmp(buffer.get(), m_content.data() + 65536, 4096), 0);

    std::string block = RandomBytes(4096, 8);
    std::memcpy(buffer.get(), block.data(), block.size());
    // A fresh block goes to 512 KiB (1 << 19).
    ASSERT_TRUE(volume->WriteAt(1 << 19, buffer.get(), 4096));
    // The volume is closed before the file is read back through the normal path. The reference is
    // patched at the same offset, so any shifted or extra byte fails the comparison.
    volume.reset();

    std::string after = test::ReadWholeFile(m_image);
    m_content.replace(1 << 19, 4096, block);
    EXPECT_TRUE(after == m_content) << "the write did not land exactly where asked";
}

TEST_F(ImageFileTest, ShortTransferAtTheEndIsAFailure) {
    // 8192 + 512 = 8704 bytes: the block at 4096 is whole, the one at 8192 has only 512 bytes, and
    // the one at 12288 lies entirely past the end. Both of the last two reads must fail.
    ASSERT_EQ(::truncate(m_image.c_str(), 8192 + 512), 0);
    std::string error;
    auto volume = OpenPlatform(m_image, &error);
    ASSERT_NE(volume, nullptr) << error;
    auto buffer = Aligned(4096);
    EXPECT_TRUE(volume->ReadAt(4096, buffer.get(), 4096));
    EXPECT_FALSE(volume->ReadAt(8192, buffer.get(), 4096)) << "512 of 4096 bytes counted as read";
    EXPECT_FALSE(volume->ReadAt(12288, buffer.get(), 4096)) << "a read past the end succeeded";
}

// With O_DIRECT on a disk file system, a buffer one byte off the boundary makes the read fail,
// while the aligned start of the same allocation succeeds.
TEST_F(ImageFileTest, UnalignedBufferIsRefusedBecauseCachesAreBypassed) {
    if (!m_diskFileSystem)
        GTEST_SKIP() << "temporary folder is on tmpfs/ramfs, which has no real direct I/O";
    // A null error pointer is accepted when the text is not needed.
    auto volume = OpenPlatformVolume(m_image, nullptr);
    ASSERT_NE(volume, nullptr);
    auto buffer = Aligned(8192);
    EXPECT_FALSE(volume->ReadAt(0, buffer.get() + 1, 4096));
    EXPECT_TRUE(volume->ReadAt(0, buffer.get(), 4096));
}

// Two handles on one image: the lock belongs to a handle. Locking again while holding it succeeds,
// a second Unlock does nothing, and destroying a locked handle frees the lock.
TEST_F(ImageFileTest, LockIsExclusiveUntilUnlocked) {
    auto first = OpenPlatformVolume(m_image, nullptr);
    auto second = OpenPlatformVolume(m_image, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->Lock());
    EXPECT_TRUE(first->Lock()) << "locking again must keep the lock";
    EXPECT_FALSE(second->Lock());
    first->Unlock();
    first->Unlock();
    EXPECT_TRUE(second->Lock());
    // second holds the lock at this point, so only the destructor can have released it.
    second.reset();
    EXPECT_TRUE(first->Lock()) << "closing a locked volume must release it";
}

// ramfs refuses O_DIRECT. The backend must still open the image, and the test requires O_DSYNC in
// its flags, so each write reaches storage before WriteAt returns.
TEST(LinuxVolume, ImageOnAFileSystemWithoutDirectIoUsesSynchronousWrites) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a ramfs";
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // Mounting needs root and ramfs support; a refusal skips rather than fails.
    if (::mount("kovramfs", dir.Path().c_str(), "ramfs", 0, nullptr) != 0) {
        GTEST_SKIP() << "cannot mount ramfs: " << std::strerror(errno);
    }
    // A scoped lazy unmount runs on every exit, including a failed ASSERT, so the ramfs never
    // stays mounted over the temporary folder.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.Path()};

    std::string image = dir / "volume.img";
    ASSERT_TRUE(test::WriteWholeFile(image, std::string(65536, 'k')));
    // Confirms the precondition: ramfs rejects O_DIRECT outright, so the fallback is what gets
    // tested.
    ASSERT_LT(::open(image.c_str(), O_RDWR | O_DIRECT), 0) << "ramfs accepted O_DIRECT";

    std::string error;
    auto volume = OpenPlatform(image, &error);
    ASSERT_NE(volume, nullptr) << error;
    long flags = OpenFlagsOf(image);
    EXPECT_NE(flags & O_DSYNC, 0) << "fallback without synchronous writes";
    auto buffer = Aligned(4096);
    std::memset(buffer.get(), 'z', 4096);
    // Write, clear, then read back: the 'z' bytes can only come from the round trip through the
    // fallback descriptor.
    ASSERT_TRUE(volume->WriteAt(8192, buffer.get(), 4096));
    std::memset(buffer.get(), 0, 4096);
    ASSERT_TRUE(volume->ReadAt(8192, buffer.get(), 4096));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 4096), std::string(4096, 'z'));
}

// A writable image, a missing path, a character device and an empty path all answer false; a
// failed lookup does not count as protected.
TEST(LinuxVolume, WriteProtectionOfFilesAndMissingPaths) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "volume.img";
    ASSERT_TRUE(test::CreateImage(image, 1 << 20));
    EXPECT_FALSE(PlatformIsWriteProtected(image));
    EXPECT_FALSE(PlatformIsWriteProtected(dir / "missing.img"));
    EXPECT_FALSE(PlatformIsWriteProtected("/dev/null"));
    EXPECT_FALSE(PlatformIsWriteProtected(""));
}

// Vendor, product and revision are concatenated, so one comparison proves all three empty.
TEST(LinuxVolume, FilesHaveNoDeviceStrings) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string image = dir / "volume.img";
    ASSERT_TRUE(test::CreateImage(image, 1 << 20));
    for (const std::string& path : {image, dir / "missing.img"}) {
        StorageStrings s = PlatformQueryStorageStrings(path);
        EXPECT_EQ(s.vendor + s.product + s.revision, "") << path;
    }
}

// Every whole disk of this machine that has sysfs strings gives those strings, cut.
TEST(LinuxVolume, DeviceStringsOfTheMachinesDisks) {
    namespace fs = std::filesystem;
    // Counts the disks compared, so a machine with none skips instead of passing vacuously.
    int seen = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/block", ec)) {
        std::string name = entry.path().filename().string();
        std::string device = entry.path().string() + "/device";
        // Partitions have a "partition" entry and are skipped, as are whole disks without a sysfs
        // vendor file.
        if (fs::exists(entry.path() / "partition") || !fs::exists(device + "/vendor"))
            continue;
        if (!fs::exists("/dev/" + name))
            continue;
        StorageStrings s = PlatformQueryStorageStrings("/dev/" + name);
        // The expected value is read straight from sysfs and trimmed with the same helper, so this
        // checks where each string comes from.
        EXPECT_EQ(s.vendor, TrimSysfsString(test::ReadWholeFile(device + "/vendor"))) << name;
        EXPECT_EQ(s.product, TrimSysfsString(test::ReadWholeFile(device + "/model"))) << name;
        EXPECT_EQ(s.revision, TrimSysfsString(test::ReadWholeFile(device + "/rev"))) << name;
        ++seen;
    }
    if (seen == 0)
        GTEST_SKIP() << "no disk with sysfs vendor strings on this machine";
}

// A loop device over an ext4 image, mounted at a folder whose name has a space.
class LoopVolumeTest : public ::testing::Test {
protected:
    // Skips without loop support. It then builds a 64 MiB ext4 image labelled KOVLOCK, attaches it
    // read-write, and picks a mount folder with a space, which mountinfo shows escaped, so a
    // remount has to reproduce that path.
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
        m_image = m_dir / "stick.img";
        ASSERT_TRUE(test::CreateImage(m_image, 64 << 20));
        std::string output;
        ASSERT_TRUE(test::MakeFileSystem("ext4", m_image, {"-L", "KOVLOCK"}, &output)) << output;
        m_loop = LoopDevice::Attach(m_image, false, &output);
        ASSERT_NE(m_loop, nullptr) << output;
        m_mountPoint = m_dir / "usb stick";
    }

    // The mountinfo lines of the mounted device are saved in m_before; later snapshots must equal
    // them, proving a remount restored the same folder and options.
    void MountWithFiles() {
        std::string error;
        ASSERT_TRUE(m_loop->Mount(m_mountPoint, kOptions, &error)) << error;
        ASSERT_TRUE(m_files.Write(m_mountPoint));
        m_before = MountInfoLinesOf(m_loop->Path());
        ASSERT_FALSE(m_before.empty());
    }

    // Options that differ from the defaults, so a remount that dropped any of them would change
    // the mountinfo lines.
    static constexpr const char* kOptions = "noatime,nodev,nosuid,commit=7,errors=remount-ro";
    TempDir m_dir;
    std::string m_image;
    std::unique_ptr<LoopDevice> m_loop;
    std::string m_mountPoint;
    VolumeFiles m_files;
    std::vector<std::string> m_before;
};

// A loop device reports its byte size, 512-byte alignment and O_DIRECT. It is not write-protected
// and has no device strings.
TEST_F(LoopVolumeTest, BlockDeviceSizeAndAlignment) {
    std::string error;
    auto volume = OpenPlatform(m_loop->Path(), &error);
    ASSERT_NE(volume, nullptr) << error;
    EXPECT_EQ(volume->Size(), 64u << 20);
    EXPECT_EQ(volume->Alignment(), 512u);
    EXPECT_NE(OpenFlagsOf(m_loop->Path()) & O_DIRECT, 0) << "device opened without O_DIRECT";
    EXPECT_FALSE(PlatformIsWriteProtected(m_loop->Path()));
    StorageStrings s = PlatformQueryStorageStrings(m_loop->Path());
    EXPECT_EQ(s.vendor + s.product + s.revision, "") << "a loop device has no device strings";
}

// An open file keeps the mount busy, so Lock fails; the mount, its lines and the files must be
// exactly as before.
TEST_F(LoopVolumeTest, LockFailsWhileAFileIsOpenAndTheVolumeStaysMounted) {
    MountWithFiles();
    int open = ::open((m_mountPoint + "/docs/report.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    // Taken before the lock attempt: an unmount followed by a remount would change this id even
    // with identical lines.
    int mountId = MountIdAt(m_mountPoint);
    std::string error;
    auto volume = OpenPlatform(m_loop->Path(), &error);
    ASSERT_NE(volume, nullptr) << error;
    EXPECT_FALSE(volume->Lock());
    // Not even detached and mounted again: the program's open file stays on the visible mount.
    EXPECT_EQ(MountIdAt(m_mountPoint), mountId);
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), m_before);
    m_files.ExpectIntact(m_mountPoint);

    ::close(open);
    // The same handle locks once the file is closed, and Unlock puts the mount back as it was.
    EXPECT_TRUE(volume->Lock()) << "a failed lock must leave the volume lockable";
    volume->Unlock();
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), m_before);
}

TEST_F(LoopVolumeTest, LockUnmountsAndUnlockRemountsWhereItWasWithTheSameOptions) {
    MountWithFiles();
    auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
    ASSERT_NE(volume, nullptr);
    // A successful Lock unmounts every mount of the device.
    ASSERT_TRUE(volume->Lock());
    EXPECT_TRUE(MountInfoLinesOf(m_loop->Path()).empty()) << "still mounted while locked";
    // O_EXCL on a block device fails while the device is held exclusively, so this shows the lock
    // keeps other programs out.
    int other = ::open(m_loop->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    EXPECT_LT(other, 0) << "another program could claim the locked device";
    if (other >= 0)
        ::close(other);

    // I/O goes through the exclusive descriptor: the ext4 superblock magic is there.
    auto buffer = Aligned(4096);
    ASSERT_TRUE(volume->ReadAt(0, buffer.get(), 4096));
    // The ext superblock starts at byte 1024 and its magic field is at offset 0x38, stored
    // little-endian.
    EXPECT_EQ(buffer.get()[1024 + 0x38], 0x53);
    EXPECT_EQ(buffer.get()[1024 + 0x39], 0xEF);
    // Writes the same bytes back, so the locked descriptor accepts a write without changing the
    // file system.
    ASSERT_TRUE(volume->WriteAt(0, buffer.get(), 4096));

    // Unlock must remount at the same folder with the same options, and every file must still read
    // back.
    volume->Unlock();
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), m_before);
    m_files.ExpectIntact(m_mountPoint);
}

TEST_F(LoopVolumeTest, BindMountsComeBackShowingTheirFolder) {
    MountWithFiles();
    std::string bind = m_dir / "photos";
    std::string error;
    ASSERT_TRUE(m_loop->BindMount(m_mountPoint + "/photos", bind, &error)) << error;
    std::vector<std::string> before = MountInfoLinesOf(m_loop->Path());
    // The bind adds a second mountinfo line for the device, so two lines must come back.
    ASSERT_EQ(before.size(), 2u);

    auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(volume->Lock());
    EXPECT_TRUE(MountInfoLinesOf(m_loop->Path()).empty());
    volume->Unlock();

    // Both lines must return, and the bind must show the photos folder rather than the volume
    // root.
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), before);
    EXPECT_EQ(test::ReadWholeFile(bind + "/a.jpg"),
              test::ReadWholeFile(m_mountPoint + "/photos/a.jpg"));
    m_files.ExpectIntact(m_mountPoint);
}

TEST_F(LoopVolumeTest, FailedLockRemountsWhatItHadAlreadyUnmounted) {
    MountWithFiles();
    std::string bind = m_dir / "photos";
    std::string error;
    ASSERT_TRUE(m_loop->BindMount(m_mountPoint + "/photos", bind, &error)) << error;
    // Lock takes the mounts down one by one: here the bind goes first, then the busy main mount
    // fails. The failed Lock must remount the bind it already removed.
    std::vector<std::string> before = MountInfoLinesOf(m_loop->Path());
    // The bind mount (newest) is free and goes first; the main mount is busy.
    int open = ::open((m_mountPoint + "/docs/report.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);

    auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->Lock());
    ::close(open);
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), before);
    EXPECT_EQ(test::ReadWholeFile(bind + "/a.jpg"),
              test::ReadWholeFile(m_mountPoint + "/photos/a.jpg"));
}

// Read-only binds of a read-write volume share its superblock, which a second mount of the
// device with other flags cannot have: they come back as binds, on every ending of the lock.
TEST_F(LoopVolumeTest, ReadOnlyBindsComeBackOnEveryEnding) {
    // Refused: an open file makes Lock fail. Unlocked: Lock then Unlock. Closed: Lock, then the
    // handle is destroyed.
    enum class Ending { Refused, Unlocked, Closed };
    struct Case {
        const char* name;
        const char* folder;  // of the volume, bound read-only elsewhere
        Ending ending;
    } cases[] = {
        {"the whole volume, lock refused by an open file", "", Ending::Refused},
        {"a folder, lock refused by an open file", "/photos", Ending::Refused},
        {"the whole volume, locked and unlocked", "", Ending::Unlocked},
        {"a folder, locked and unlocked", "/photos", Ending::Unlocked},
        {"the whole volume, closed while locked", "", Ending::Closed},
    };
    MountWithFiles();
    // All cases share one mount; each one makes its own bind and unmounts it at the end, so the
    // next case again starts from two lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bind = m_dir / "ro-view";
        std::string error;
        ASSERT_TRUE(m_loop->BindMount(m_mountPoint + c.folder, bind, &error)) << error;
        std::string out;
        // A separate remount makes only the bind read-only; the volume itself stays read-write.
        ASSERT_EQ(test::RunProgram({"mount", "-o", "remount,bind,ro", bind}, &out), 0) << out;
        const std::vector<std::string> before = MountInfoLinesOf(m_loop->Path());
        ASSERT_EQ(before.size(), 2u);

        auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
        ASSERT_NE(volume, nullptr);
        if (c.ending == Ending::Refused) {
            const int open =
                ::open((m_mountPoint + "/docs/report.txt").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(open, 0);
            EXPECT_FALSE(volume->Lock());
            ::close(open);
        } else {
            ASSERT_TRUE(volume->Lock());
            EXPECT_TRUE(MountInfoLinesOf(m_loop->Path()).empty());
            if (c.ending == Ending::Unlocked)
                volume->Unlock();
        }
        // reset ends every case; for Closed it is the step under test.
        volume.reset();
        EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), before);
        // For the whole volume, bind/a.jpg must be missing and bind/photos/a.jpg present; for the
        // /photos bind it is the reverse. Each EXPECT_NE compares presence with the opposite of
        // the case's flag.
        EXPECT_NE(::access((bind + "/a.jpg").c_str(), F_OK) == 0, c.folder[0] == '\0');
        EXPECT_NE(::access((bind + "/photos/a.jpg").c_str(), F_OK) == 0, c.folder[0] != '\0');
        // W_OK fails with EROFS on a read-only mount even for root, so -1 shows the bind came back
        // read-only.
        EXPECT_EQ(::access(bind.c_str(), W_OK), -1) << "the bind is no longer read-only";
        m_files.ExpectIntact(m_mountPoint);
        // Removes this case's bind so the next case can make its own at the same folder.
        ASSERT_EQ(::umount2(bind.c_str(), 0), 0) << std::strerror(errno);
    }
}

// An O_EXCL open alone, with nothing mounted, makes Lock fail. Once it closes, Lock succeeds.
// After Unlock, a new O_EXCL open must succeed, showing the volume gave up its exclusive hold.
TEST_F(LoopVolumeTest, LockFailsWhileAnotherProgramClaimsTheDevice) {
    int claim = ::open(m_loop->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(claim, 0) << std::strerror(errno);
    auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->Lock());
    ::close(claim);
    EXPECT_TRUE(volume->Lock());
    volume->Unlock();
    claim = ::open(m_loop->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    EXPECT_GE(claim, 0) << "unlock did not give the device back";
    if (claim >= 0)
        ::close(claim);
}

// Destroying a locked handle must remount exactly as Unlock would.
TEST_F(LoopVolumeTest, ClosingALockedVolumeRemountsIt) {
    MountWithFiles();
    auto volume = OpenPlatformVolume(m_loop->Path(), nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(volume->Lock());
    volume.reset();
    EXPECT_EQ(MountInfoLinesOf(m_loop->Path()), m_before);
    m_files.ExpectIntact(m_mountPoint);
}

// A second, read-only loop over the same image is protected, while the read-write one stays
// unprotected.
TEST_F(LoopVolumeTest, ReadOnlyLoopIsWriteProtected) {
    std::string error;
    auto readOnly = LoopDevice::Attach(m_image, true, &error);
    ASSERT_NE(readOnly, nullptr) << error;
    EXPECT_TRUE(PlatformIsWriteProtected(readOnly->Path()));
    EXPECT_FALSE(PlatformIsWriteProtected(m_loop->Path()));
}

// An image file takes its protection from the file system holding it: writable on the read-write
// mount, protected once that mount is remounted read-only.
TEST_F(LoopVolumeTest, ImageOnAReadOnlyFileSystemIsWriteProtected) {
    std::string error;
    ASSERT_TRUE(m_loop->Mount(m_mountPoint, "", &error)) << error;
    std::string inner = m_mountPoint + "/inner.img";
    ASSERT_TRUE(test::CreateImage(inner, 1 << 20));
    EXPECT_FALSE(PlatformIsWriteProtected(inner));
    ASSERT_EQ(::mount(nullptr, m_mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    EXPECT_TRUE(PlatformIsWriteProtected(inner));
}

// One storage, one check. The same blocks are reached as a file, as the loop device over it,
// as a second loop device over the same file, or as a loop device over that loop device (at any
// depth, from any offset); a check of one name while another name is mounted, attached or
// checked would write under a live file system or under another check. Each case is refused as
// the drive being in use, before anything is written; the same storage alone is checked.
class StorageExclusion : public ::testing::Test {
protected:
    // Journals go to a fresh folder through kStateDirEnv, so each case can check that none is left
    // behind.
    void SetUp() override {
        const std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
        m_journals = m_dir / "journals";
        ::setenv(kStateDirEnv, m_journals.c_str(), 1);
    }
    // Everything is taken down before the variable is cleared.
    void TearDown() override {
        TakeDown();
        ::unsetenv(kStateDirEnv);
    }

    // A loop device over path (from byte offset on), mounted at a folder of its own when
    // mountOptions is given; its device node ("" when it could not be made).
    std::string Loop(const std::string& path, const char* mountOptions = nullptr,
                     std::uint64_t offset = 0) {
        // EXPECT rather than ASSERT, because this returns a value. The empty string tells the
        // arrange lambdas that an attach failed, and they pass it on.
        std::string error;
        auto loop = LoopDevice::Attach(path, false, &error, offset);
        EXPECT_TRUE(loop) << error;
        if (!loop)
            return {};
        if (mountOptions) {
            // Named mnt<N> after the number of loops already made, so each mounted loop gets its
            // own folder; m_mountPoint keeps the latest for KeepWriting.
            const std::string point = m_dir / ("mnt" + std::to_string(m_loops.size()));
            EXPECT_TRUE(loop->Mount(point, mountOptions, &error)) << error;
            m_mountPoint = point;
        }
        // m_loops owns every device, so the returned node stays valid until TakeDown.
        m_loops.push_back(std::move(loop));
        return m_loops.back()->Path();
    }

    // Someone keeps writing files to the last mount while the check runs.
    void KeepWriting() {
        // The flag is set before the thread starts, so its loop runs. The mount point is copied
        // into the lambda, so later Loop calls do not move it. Eight names are rewritten in turn
        // with fresh bytes and synced, so the image keeps changing on disk.
        m_writing = true;
        m_writer = std::thread([this, point = m_mountPoint] {
            for (int i = 0; m_writing; ++i) {
                test::WriteWholeFile(point + "/w" + std::to_string(i % 8), RandomBytes(65536, i));
                ::sync();
            }
        });
    }

    // The writer is stopped and joined first, so nothing writes to a mount being taken down; then
    // the other check's hold is dropped, then the loops are detached.
    void TakeDown() {
        m_writing = false;
        if (m_writer.joinable())
            m_writer.join();
        m_holder.reset();
        while (!m_loops.empty())  // newest first: a loop device over another one goes first
            m_loops.pop_back();
    }

    TempDir m_dir;
    std::string m_journals;
    std::vector<std::unique_ptr<LoopDevice>> m_loops;
    std::string m_mountPoint;
    std::unique_ptr<CUDiskDevice> m_holder;  // another check's hold on a volume
    // Atomic because the writer thread reads it while the test thread clears it.
    std::atomic<bool> m_writing{false};
    std::thread m_writer;
};

// Each case gets a fresh ext4 image and its digest, arranges what holds the storage, probes the
// target, runs a whole check, takes everything down, then judges the result.
TEST_F(StorageExclusion, OneStorageIsCheckedUnderOneNameAtATime) {
    const std::string image = m_dir / "v.img";
    std::uint64_t digest = 0;
    // std::hash is only compared within one run, to tell whether the image bytes changed.
    auto digestOf = [](const std::string& path) {
        std::string bytes = test::ReadWholeFile(path);
        return std::hash<std::string>{}(bytes);
    };
    struct Case {
        const char* name;
        std::function<std::string()> arrange;  // what holds the storage; answers the target
        const char* refusal;                   // in the reason given; nullptr: checked
        bool quiet = true;                     // nothing but the check writes to the image
        bool wholeImageFs = true;              // the image holds its file system from byte 0
    } cases[] = {
        {"a file behind a mounted loop device",
         [&] {
             Loop(image, "ro");
             return image;
         },
         "backing file of loop device"},
        {"a file behind a loop device that is mounted and written to",
         [&] {
             Loop(image, "rw");
             KeepWriting();
             return image;
         },
         "backing file of loop device", false},
        {"a file behind an attached loop device",
         [&] {
             Loop(image);
             return image;
         },
         "backing file of loop device"},
        {"a second loop device over a file that a mounted one uses",
         [&] {
             Loop(image, "ro");
             return Loop(image);
         },
         "is also attached as loop device"},
        {"a loop device over a file that another check holds",
         [&] {
             // m_holder opens and locks the image file itself, as another running check would.
             m_holder = std::make_unique<CUDiskDevice>();
             EXPECT_TRUE(m_holder->Open(image) && m_holder->Lock()) << m_holder->LastError();
             return Loop(image);
         },
         "in use by another check"},
        {"a loop device over a mounted device",
         [&] {
             const std::string below = Loop(image, "ro");
             // An empty path from a failed first attach is passed through, and the ASSERT on
             // target reports it.
             return below.empty() ? below : Loop(below);
         },
         "is mounted at"},
        // Chains: what lies two or more links down is mounted, attached elsewhere or checked.
        {"a loop device over a loop device over a file that a third one uses, mounted and "
         "written to",
         [&] {
             const std::string below = Loop(image);
             Loop(image, "rw");
             KeepWriting();
             return below.empty() ? below : Loop(below);
         },
         "is also attached as loop device", false},
        {"four loop devices deep over a file that another mounted loop device uses",
         [&] {
             std::string link = Loop(image);
             for (int depth = 0; depth < 3 && !link.empty(); ++depth)
                 link = Loop(link);
             Loop(image, "ro");
             return link;
         },
         "is also attached as loop device"},
        {"a loop device over a loop device over a mounted device",
         [&] {
             const std::string mounted = Loop(image, "ro");
             const std::string middle = mounted.empty() ? mounted : Loop(mounted);
             return middle.empty() ? middle : Loop(middle);
         },
         "is mounted at"},
        {"a loop device over a loop device from an offset of a file that another check holds",
         [&] {
             m_holder = std::make_unique<CUDiskDevice>();
             EXPECT_TRUE(m_holder->Open(image) && m_holder->Lock()) << m_holder->LastError();
             // The middle loop starts 1 MiB into the file. The new ext4 made on the top device
             // rewrites part of the image and does not start at byte 0, hence quiet and
             // wholeImageFs are both false.
             const std::string offset = Loop(image, nullptr, 1 << 20);
             const std::string top = offset.empty() ? offset : Loop(offset);
             std::string out;
             EXPECT_TRUE(top.empty() || test::MakeFileSystem("ext4", top, {"-L", "DEEP"}, &out))
                 << out;
             return top;
         },
         "in use by another check", false, false},
        {"a loop device over a loop device alone",
         [&] {
             const std::string below = Loop(image);
             return below.empty() ? below : Loop(below);
         },
         nullptr},
        {"a device behind another loop device",
         [&] {
             const std::string below = Loop(image);
             // The target is the lower device while a second loop sits on it; empty if either
             // attach failed.
             return below.empty() || Loop(below).empty() ? std::string() : below;
         },
         "backing device of loop device"},
        {"a loop device alone", [&] { return Loop(image); }, nullptr},
        {"a file alone", [&] { return image; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recreated each case, so writes from an earlier case cannot carry over.
        ASSERT_TRUE(test::CreateImage(image, 64 << 20));
        std::string out;
        ASSERT_TRUE(test::MakeFileSystem("ext4", image, {"-L", "ONE"}, &out)) << out;
        digest = digestOf(image);
        const std::string target = c.arrange();
        ASSERT_FALSE(target.empty()) << "no loop device";

        std::string error;
        auto info = ProbeVolume(target, &error);
        ASSERT_TRUE(info) << error;
        info->letter = 'E';
        CUDiskCheck check;
        test::RunToEnd(check, *info);
        // Taken down before judging, so the digest and e2fsck see the file with no loop, mount or
        // writer on it.
        TakeDown();
        // A refused case must fail at the lock, with "in use" and the case's reason in the
        // message, having written nothing. An allowed case must succeed, write, and leave nothing
        // unrestored.
        if (c.refusal) {
            EXPECT_EQ(check.m_result, CHECK_LOCK_FAILED) << check.m_deviceError;
            EXPECT_NE(check.m_deviceError.find("in use"), std::string::npos) << check.m_deviceError;
            EXPECT_NE(check.m_deviceError.find(c.refusal), std::string::npos)
                << check.m_deviceError;
            EXPECT_EQ(check.m_bytesWritten, 0u);
        } else {
            EXPECT_EQ(check.m_result, CHECK_OK) << check.m_deviceError;
            EXPECT_GT(check.m_bytesWritten, 0u);
            EXPECT_EQ(check.m_unrestored, 0u);
        }
        // Refused or checked, every case must leave no journal behind.
        EXPECT_TRUE(ListJournals(m_journals).empty());
        if (c.quiet) {
            // Where only the check touches the image, its bytes are unchanged: a refusal wrote
            // nothing, and a check must have restored all it wrote.
            EXPECT_EQ(digestOf(image), digest) << "the image changed";
        }
        std::string fsck;
        if (c.wholeImageFs) {
            // -fn forces a full check and changes nothing; the file system must still be
            // consistent.
            EXPECT_EQ(test::RunProgram({"e2fsck", "-fn", image}, &fsck), 0) << fsck;
        }
    }
}

}  // namespace
}  // namespace kov

// Volumes on Linux: a block device (partition or whole disk) or a regular file that holds a
// volume image.
//
// Exclusive use works like this: every mount of the device is unmounted without force (so
// the kernel refuses while any file on it is open), then the device is opened a second time
// with O_EXCL, which fails while anyone else holds it exclusively or still has it mounted.
// Giving the volume back closes that descriptor and mounts the file system again wherever it
// was, with the options it had.
//
// A check owns its storage, not a name. The same blocks are reached through a loop device
// and through the file (or device) behind it, through a second loop device over that file,
// and through a loop device over that loop device, at any depth; mounts and O_EXCL see only
// the name they are given, and a loop device neither locks nor claims what is behind it. So
// before anything else the lock follows the chain of loop devices under the volume to the
// bottom and looks at every attached loop device: storage that backs one outside the chain is
// refused, and so is a chain with a link that is mounted. It then holds what it writes by
// identity: a file by a lock on its inode (flock), a block device by O_EXCL, and so every link
// of the chain below the volume as well. Two checks, or a check and a recovery, of one storage
// under two names therefore exclude each other.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/loop_devices.h"
#include "engine/mountinfo.h"
#include "engine/open_linux.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// Flags that belong to one mount rather than to the file system; a bind mount takes only
// these when it is remounted.
constexpr unsigned long kPerMountFlags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME |
                                         MS_NODIRATIME | MS_RELATIME | MS_STRICTATIME |
                                         MS_NOSYMFOLLOW;

std::string ErrnoText(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

class LinuxVolume final : public VolumeBackend {
public:
    static std::unique_ptr<VolumeBackend> Open(const std::string& path, VolumeError* error);
    ~LinuxVolume() override;

    bool Lock() override;
    void Unlock() override;
    std::string LockError() const override { return m_lockError; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override;
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override;
    std::uint64_t Size() const override { return m_size; }
    std::size_t Alignment() const override { return m_alignment; }
    bool Flush() override;

private:
    LinuxVolume() = default;

    int IoDescriptor() const { return m_exclusiveFd >= 0 ? m_exclusiveFd : m_fd; }
    bool ClaimStorage();
    void ReleaseStorage();
    bool UnmountAll();
    void RemountSaved();
    std::string WholeMountNow() const;
    std::string SourceFor(const MountEntry& entry) const;
    void FlushWrites();

    std::string m_path;
    int m_fd = -1;           // opened by Open; serves I/O until the lock
    int m_exclusiveFd = -1;  // the O_EXCL descriptor of a locked block device
    ChainHold m_chainHold;   // holds the storage below a locked loop device
    int m_openFlags = 0;
    bool m_isBlock = false;
    dev_t m_device = 0;
    std::uint64_t m_size = 0;
    std::size_t m_alignment = 4096;
    bool m_locked = false;
    bool m_written = false;
    std::string m_lockError;
    std::vector<MountEntry> m_unmounted;  // in their original mount order
};

std::unique_ptr<VolumeBackend> LinuxVolume::Open(const std::string& path, VolumeError* error) {
    auto fail = [error](std::string text, int err = 0) -> std::unique_ptr<VolumeBackend> {
        if (error) {
            error->kind = err == EACCES || err == EPERM ? VolumeError::Kind::Denied
                                                        : VolumeError::Kind::Other;
            error->text = std::move(text);
        }
        return nullptr;
    };
    if (path.empty())
        return fail("no volume named");

    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return fail(ErrnoText("cannot open", path, errno), errno);
    if (!S_ISBLK(named.st_mode) && !S_ISREG(named.st_mode)) {
        return fail(path + " is neither a block device nor a volume image file");
    }
    int flags = O_RDWR | O_DIRECT | O_CLOEXEC;
    int fd = OpenNoEintr(path, flags);
    if (fd < 0 && errno == EINVAL && S_ISREG(named.st_mode)) {
        // Some file systems (ramfs, a few FUSE ones) refuse O_DIRECT for an image file kept
        // on them. Synchronous writes still reach stable storage before a write returns.
        flags = O_RDWR | O_DSYNC | O_CLOEXEC;
        fd = OpenNoEintr(path, flags);
    }
    if (fd < 0)
        return fail(ErrnoText("cannot open", path, errno), errno);

    std::unique_ptr<LinuxVolume> volume(new LinuxVolume());
    volume->m_path = path;
    volume->m_fd = fd;
    volume->m_openFlags = flags;

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(ErrnoText("cannot stat", path, errno));
    if (S_ISBLK(st.st_mode)) {
        volume->m_isBlock = true;
        volume->m_device = st.st_rdev;
        std::uint64_t bytes = 0;
        int sectorSize = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            return fail(ErrnoText("cannot read the size of", path, errno));
        }
        if (::ioctl(fd, BLKSSZGET, &sectorSize) != 0) {
            return fail(ErrnoText("cannot read the sector size of", path, errno));
        }
        volume->m_size = bytes;
        volume->m_alignment = sectorSize > 512 ? static_cast<std::size_t>(sectorSize) : 512;
    } else if (S_ISREG(st.st_mode)) {
        volume->m_size = static_cast<std::uint64_t>(st.st_size);
        // Covers the logical block size of every file system an image may live on.
        volume->m_alignment = 4096;
    } else {
        return fail(path + " is neither a block device nor a volume image file");
    }
    return volume;
}

LinuxVolume::~LinuxVolume() {
    Unlock();
    FlushWrites();
    if (m_fd >= 0)
        ::close(m_fd);
}

void LinuxVolume::FlushWrites() {
    // O_DIRECT bypasses the page cache but not the drive's own write cache: ask the device to
    // commit what was written before anyone unplugs it.
    if (!m_written)
        return;
    int fd = IoDescriptor();
    if (fd >= 0)
        ::fdatasync(fd);
    m_written = false;
}

bool LinuxVolume::Flush() {
    int fd = IoDescriptor();
    if (fd < 0)
        return false;
    if (::fdatasync(fd) != 0)
        return false;
    m_written = false;
    return true;
}

bool LinuxVolume::Lock() {
    if (m_locked)
        return true;
    m_lockError.clear();
    // Storage reached under another name is refused before any mount is touched.
    if (!ClaimStorage())
        return false;
    if (!m_isBlock) {
        m_locked = true;
        return true;
    }
    if (!UnmountAll()) {
        ReleaseStorage();
        return false;
    }
    int fd = OpenNoEintr(m_path, m_openFlags | O_EXCL);
    if (fd < 0) {
        RemountSaved();
        ReleaseStorage();
        return false;
    }
    m_exclusiveFd = fd;
    m_locked = true;
    return true;
}

bool LinuxVolume::ClaimStorage() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_lockError = ErrnoText("cannot stat", m_path, errno);
        return false;
    }
    const auto chain = FreeStorageChain(IdentityOf(st), m_path, &m_lockError);
    if (!chain)
        return false;
    if (!m_isBlock) {
        // Other checks of this file, and programs that take part in advisory locking, are
        // kept out.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_lockError = m_path + " is in use by another check";
            return false;
        }
    }
    if (!m_chainHold.Take(*chain, m_path, &m_lockError)) {
        if (!m_isBlock)
            ::flock(m_fd, LOCK_UN);
        return false;
    }
    return true;
}

void LinuxVolume::ReleaseStorage() {
    m_chainHold.Release();
    if (!m_isBlock)
        ::flock(m_fd, LOCK_UN);
}

bool LinuxVolume::UnmountAll() {
    auto entries = ReadMountInfo(nullptr);
    if (!entries)
        return false;
    std::vector<MountEntry> mounts = MountsOfDevice(*entries, major(m_device), minor(m_device));
    // Newest first: a later bind mount of the same file system, or anything stacked on top,
    // has to go before the mount below it.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        // No MNT_FORCE, no MNT_DETACH: EBUSY is exactly "a program uses the volume".
        if (::umount2(it->mountPoint.c_str(), 0) != 0) {
            RemountSaved();
            return false;
        }
        m_unmounted.insert(m_unmounted.begin(), *it);
    }
    return true;
}

std::string LinuxVolume::SourceFor(const MountEntry& entry) const {
    // The recorded source is what the user's mount named, so it is kept when it still is this
    // device; otherwise the path the volume was opened with stands in.
    struct stat st {};
    if (::stat(entry.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == m_device) {
        return entry.source;
    }
    return m_path;
}

std::string LinuxVolume::WholeMountNow() const {
    // The newest mount that shows the whole file system: one the lock never took down (a
    // refused lock) or one made again already.
    auto entries = ReadMountInfo(nullptr);
    if (!entries)
        return {};
    const std::vector<MountEntry> mounts =
        MountsOfDevice(*entries, major(m_device), minor(m_device));
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (it->root == "/")
            return it->mountPoint;
    }
    return {};
}

void LinuxVolume::RemountSaved() {
    // A file system has one superblock however often it is mounted: mounting the device a
    // second time with other superblock flags (a read-only bind of a read-write volume) is
    // refused. So the file system is mounted once with its superblock's own flags and options,
    // every other mount is a bind of it, and each mount then gets its own per-mount flags.
    for (const MountEntry& entry : m_unmounted) {
        const MountRequest super = TranslateMountOptions("", entry.superOptions);
        const unsigned long perMount =
            TranslateMountOptions(entry.mountOptions, "").flags & kPerMountFlags;
        const unsigned long superFlags = super.flags & ~kPerMountFlags;
        const unsigned long superReadOnly = super.flags & MS_RDONLY;
        const std::string source = SourceFor(entry);
        const char* data = super.data.empty() ? nullptr : super.data.c_str();
        std::string base = WholeMountNow();
        std::string temporary;
        if (base.empty() && entry.root == "/") {
            if (::mount(source.c_str(), entry.mountPoint.c_str(), entry.fsType.c_str(),
                        superFlags | superReadOnly, data) == 0) {
                ::mount(nullptr, entry.mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | perMount,
                        nullptr);
            }
            continue;
        }
        if (base.empty()) {
            // A bind mount of a folder inside a file system mounted nowhere else: bind that
            // folder from a temporary mount of the whole.
            char folder[] = "/tmp/kov-remount-XXXXXX";
            if (::mkdtemp(folder) == nullptr)
                continue;
            temporary = folder;
            if (::mount(source.c_str(), folder, entry.fsType.c_str(), superFlags | superReadOnly,
                        data) != 0) {
                ::rmdir(folder);
                continue;
            }
            base = temporary;
        }
        const std::string from = entry.root == "/" ? base : base + entry.root;
        if (::mount(from.c_str(), entry.mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            ::mount(nullptr, entry.mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | perMount,
                    nullptr);
        }
        if (!temporary.empty()) {
            ::umount2(temporary.c_str(), MNT_DETACH);
            ::rmdir(temporary.c_str());
        }
    }
    m_unmounted.clear();
}

void LinuxVolume::Unlock() {
    if (!m_locked)
        return;
    FlushWrites();
    if (m_exclusiveFd >= 0) {
        ::close(m_exclusiveFd);
        m_exclusiveFd = -1;
    }
    ReleaseStorage();
    RemountSaved();
    m_locked = false;
}

// One pread/pwrite per request. EINTR (nothing moved yet) is retried; a transfer that moves
// fewer bytes than asked (the end of a file or device, a failing medium) is a failure and is
// not continued: a partial block is never reported as read or written.
bool LinuxVolume::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    ssize_t done;
    do {
        done = ::pread(IoDescriptor(), buffer, length, static_cast<off_t>(offset));
    } while (done < 0 && errno == EINTR);
    return done >= 0 && static_cast<std::size_t>(done) == length;
}

bool LinuxVolume::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    ssize_t done;
    do {
        done = ::pwrite(IoDescriptor(), buffer, length, static_cast<off_t>(offset));
    } while (done < 0 && errno == EINTR);
    if (done > 0)
        m_written = true;
    return done >= 0 && static_cast<std::size_t>(done) == length;
}

}  // namespace

std::unique_ptr<VolumeBackend> OpenPlatformVolume(const std::string& volumePath,
                                                  VolumeError* error) {
    return LinuxVolume::Open(volumePath, error);
}

bool PlatformIsWriteProtected(const std::string& volumePath) {
    struct stat st {};
    if (::stat(volumePath.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode)) {
        // An image on a read-only file system, or a file this user may not write.
        if (::access(volumePath.c_str(), W_OK) == 0)
            return false;
        return errno == EROFS || errno == EACCES || errno == EPERM;
    }
    if (!S_ISBLK(st.st_mode))
        return false;
    // A read-only block device still opens for writing; only BLKROGET tells, or sysfs, which
    // keeps the same flag for a process that may not open the device (a desktop user's).
    int fd = OpenNoEintr(volumePath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return SysfsBlockAttribute(st.st_rdev, "ro") == "1";
    int readOnly = 0;
    bool result = ::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
    ::close(fd);
    return result;
}

StorageStrings PlatformQueryStorageStrings(const std::string& volumePath) {
    struct stat st {};
    if (::stat(volumePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    return ReadSysfsStorageStrings("/sys", major(st.st_rdev), minor(st.st_rdev));
}

}  // namespace kov

/*
 * Describes a volume on Linux from a path the user gives: a directory is mapped through the mount
 * table to the block device mounted there, while a block device or a regular file (an image) is
 * taken as it is. ProbeVolume opens that device once. For a block device it reads the logical
 * sector size and byte size through ioctls and looks for a mount of it that nothing covers. It
 * asks libblkid for the type and label, then fills the geometry from statvfs of that mount or from
 * the device's first 4096 bytes, and finally adds the device's vendor, product and revision
 * strings.
 */
#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "drives/volume_probe.h"

#include "drives/volume_geometry.h"
#include "engine/mountinfo.h"
#include "engine/volume_device.h"

namespace kov {

namespace {

// The node in /dev of block device major:minor: the mount's own source when it is that
// device, else the name the kernel gives it in sysfs.
std::optional<std::string> DeviceNode(const MountEntry& entry) {
    // A candidate node counts only when it is a block device whose st_rdev equals this
    // major:minor, so a source such as a file system name, or a path to some other device, is
    // never returned.
    dev_t wanted = makedev(entry.major, entry.minor);
    struct stat st {};
    if (::stat(entry.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == wanted) {
        return entry.source;
    }
    // A uevent file that cannot be opened leaves the loop without a line, so the result is
    // nullopt.
    std::ifstream uevent("/sys/dev/block/" + std::to_string(entry.major) + ":" +
                         std::to_string(entry.minor) + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        // rfind at position 0 is a prefix test.
        if (line.rfind("DEVNAME=", 0) != 0)
            continue;
        // substr(8) drops the eight characters of "DEVNAME=", so "DEVNAME=sdb1" gives "/dev/sdb1".
        std::string node = "/dev/" + line.substr(8);
        if (::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == wanted) {
            return node;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RealPath(const std::string& path) {
    // realpath with a null buffer returns memory from malloc, hence std::free as the deleter; on
    // failure errno is left for the caller's message.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

struct ProbedFileSystem {
    std::string type;  // empty when no single file system was recognised
    std::string label;
};

// Label and type as libblkid finds them on the device itself. A volume without a file system
// (or with the signatures of several) is still a volume: it is described with an empty type.
std::optional<ProbedFileSystem> ProbeFileSystem(const std::string& device, std::string* error) {
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (probe == nullptr) {
        *error = "cannot probe " + device + ": " + std::strerror(errno);
        return std::nullopt;
    }
    blkid_probe_enable_superblocks(probe, 1);
    // Only the label and the type are asked for; they are the two values read back below.
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    // 0 means exactly one file system was found, 1 means none and -2 means conflicting signatures;
    // any other value is an error.
    int rc = blkid_do_safeprobe(probe);
    // A value the probe did not find, such as the label of an unlabelled file system, comes back
    // as an empty string.
    auto value = [probe](const char* name) {
        const char* data = nullptr;
        std::size_t size = 0;
        if (blkid_probe_lookup_value(probe, name, &data, &size) != 0 || data == nullptr) {
            return std::string();
        }
        return std::string(data);
    };
    std::optional<ProbedFileSystem> result;
    if (rc == 0) {
        result = ProbedFileSystem{value("TYPE"), value("LABEL")};
    } else if (rc == 1 || rc == -2) {
        result = ProbedFileSystem{};
    } else {
        *error = "cannot probe " + device;
    }
    // The probe is freed on every path, after the values have been copied into std::string.
    blkid_free_probe(probe);
    return result;
}

}  // namespace

bool MountedVolumeGeometry(UDiskInfo* info, std::uint32_t sectorBytes, std::string* error) {
    struct statvfs vfs {};
    if (::statvfs(info->root.c_str(), &vfs) != 0) {
        *error = "cannot read the sizes of " + info->root + ": " + std::strerror(errno);
        return false;
    }
    // statvfs counts f_blocks and f_bfree in f_frsize units, so that size is the cluster; f_bsize
    // is used only when f_frsize is 0.
    std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    // A unit wider than 32 bits could not be passed to SetVolumeGeometry without truncation, so it
    // is rejected here.
    if (unit == 0 || unit > std::numeric_limits<std::uint32_t>::max()) {
        *error = info->root + " reports no block size";
        return false;
    }
    return SetVolumeGeometry(info, vfs.f_blocks, static_cast<std::uint32_t>(unit), vfs.f_bfree,
                             sectorBytes, error);
}

namespace {

bool UnmountedGeometry(UDiskInfo* info, int fd, std::uint64_t wholeBytes, std::uint32_t sectorBytes,
                       std::string* error) {
    // 4096 bytes is the amount SniffFileSystemType and ParseFileSystemExtent expect. pread at
    // offset 0 leaves the file position alone; a failed read passes length 0 and a short read
    // passes only the bytes actually read.
    std::vector<unsigned char> head(4096);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    return SetUnmountedGeometry(info, head.data(), got > 0 ? std::size_t(got) : 0, wholeBytes,
                                sectorBytes, error);
}

}  // namespace

std::optional<std::string> BlockDeviceMountedAt(const std::string& path, std::string* error) {
    // A null error is pointed at a local string so that every failure below can write its message
    // unconditionally.
    std::string ignored;
    if (error == nullptr)
        error = &ignored;
    // The resolved path, with symlinks, "." and trailing slashes gone, is what is compared against
    // the mount points.
    auto real = RealPath(path);
    if (!real) {
        *error = "cannot find " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    auto entries = ReadMountInfo(error);
    if (!entries)
        return std::nullopt;
    const MountEntry* entry = FindMountAt(*entries, *real);
    if (entry == nullptr) {
        *error = path + " is not a mount point";
        return std::nullopt;
    }
    auto node = DeviceNode(*entry);
    if (!node) {
        *error = path + " is mounted from " + entry->source + ", which is not a block device";
        return std::nullopt;
    }
    return node;
}

std::optional<UDiskInfo> ProbeVolume(const std::string& target, std::string* error) {
    std::string ignored;
    if (error == nullptr)
        error = &ignored;

    // stat follows symlinks, so a link such as one under /dev/disk is judged by what it points to.
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        *error = "cannot find " + target + ": " + std::strerror(errno);
        return std::nullopt;
    }
    UDiskInfo info;
    if (S_ISDIR(st.st_mode)) {
        auto device = BlockDeviceMountedAt(target, error);
        if (!device)
            return std::nullopt;
        info.device = *device;
    } else if (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) {
        // A regular file is taken as a volume image: it never gets a root below, so it is always
        // measured as unmounted.
        info.device = target;
    } else {
        *error = target + " is neither a block device, a mount point nor a volume image file";
        return std::nullopt;
    }

    // The device is opened read-only; O_CLOEXEC keeps the descriptor out of any child process.
    int fd = ::open(info.device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot open " + info.device + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // From here on, every return, failures included, closes the descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // fstat on the open descriptor, so the type and size describe what was actually opened.
    if (::fstat(fd, &st) != 0) {
        *error = "cannot stat " + info.device + ": " + std::strerror(errno);
        return std::nullopt;
    }
    bool isBlock = S_ISBLK(st.st_mode);
    // 512 is the sector size assumed for image files; a block device replaces it with its logical
    // sector size.
    std::uint32_t sectorBytes = 512;
    std::uint64_t wholeBytes = static_cast<std::uint64_t>(st.st_size);
    if (isBlock) {
        int logical = 0;
        // Both ioctls are needed for a block device: BLKSSZGET gives the logical sector size as an
        // int, and BLKGETSIZE64 replaces wholeBytes with the device's byte count.
        if (::ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0 ||
            ::ioctl(fd, BLKGETSIZE64, &wholeBytes) != 0) {
            *error = "cannot read the geometry of " + info.device + ": " + std::strerror(errno);
            return std::nullopt;
        }
        sectorBytes = static_cast<std::uint32_t>(logical);

        // Where the file system is visible: the first mount of the device that nothing else
        // covers.
        auto entries = ReadMountInfo(error);
        if (!entries)
            return std::nullopt;
        // A device may be mounted at several places; a mount is used only when the entry
        // FindMountAt gives for its mount point is this same device, so statvfs below reads this
        // file system and not one mounted over it.
        for (const MountEntry& entry :
             MountsOfDevice(*entries, major(st.st_rdev), minor(st.st_rdev))) {
            const MountEntry* top = FindMountAt(*entries, entry.mountPoint);
            if (top && top->major == entry.major && top->minor == entry.minor) {
                info.root = entry.mountPoint;
                break;
            }
        }
    }

    auto fileSystem = ProbeFileSystem(info.device, error);
    if (!fileSystem)
        return std::nullopt;
    info.fileSystem = fileSystem->type;
    info.label = fileSystem->label;

    // Without a visible mount the superblock in the head bytes gives the geometry; with one,
    // statvfs does.
    bool ok = info.root.empty() ? UnmountedGeometry(&info, fd, wholeBytes, sectorBytes, error)
                                : MountedVolumeGeometry(&info, sectorBytes, error);
    if (!ok)
        return std::nullopt;

    // The device strings are added only after the geometry succeeded.
    StorageStrings strings = QueryStorageStrings(info.device);
    info.vendor = strings.vendor;
    info.product = strings.product;
    info.revision = strings.revision;
    return info;
}

}  // namespace kov

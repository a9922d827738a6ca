/*
 * Finds which loop devices are attached and what each is attached to, follows a volume down
 * through loop devices to the storage beneath it, and tells whether any of that storage is used
 * elsewhere. AttachedLoops reads /sys/block and asks each loop device for its backing.
 * StorageChainOf turns that list into a chain whose first link is the volume itself. ChainInUse
 * compares the chain with the other loops and with the mount table. ChainHold::Take then keeps the
 * deeper links open, claimed or flocked until Release. FreeStorageChain runs the first three steps
 * on one snapshot of the loops.
 */
#include "engine/loop_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/open_linux.h"

namespace kov {

namespace {

// Major and minor as sysfs names device folders: makedev(7, 0) gives "7:0".
std::string NumbersOf(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The first line of a file without its newline. It is empty when the file cannot be opened, which
// callers treat as absent.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Reads "major:minor" as sysfs dev files hold it: "259:3\n" gives makedev(259, 3). On any other
// shape it returns false and leaves *device unchanged.
bool ParseNumbers(const std::string& text, dev_t* device) {
    unsigned ma = 0, mi = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> ma >> colon >> mi) || colon != ':')
        return false;
    *device = makedev(ma, mi);
    return true;
}

// A device number as loop_info64 gives it (the kernel's huge_encode_dev).
dev_t KernelDevice(std::uint64_t encoded) {
    return makedev(static_cast<unsigned>((encoded & 0xfff00) >> 8),
                   static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00)));
}

// What the loop device at node is attached to, as the kernel says; None when the device
// cannot be opened or is no longer the one sysfs listed.
StorageId KernelBacking(const std::string& node, dev_t device) {
    // O_NONBLOCK keeps the open from waiting on the device. A failed open yields a None identity.
    const int fd = OpenNoEintr(node, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    StorageId backing;
    struct stat st {};
    loop_info64 info{};
    // The fstat check makes sure the node still has the device numbers sysfs listed before its
    // status is trusted.
    if (::fstat(fd, &st) == 0 && st.st_rdev == device &&
        ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
        // A nonzero lo_rdevice is taken as a block device under the loop. Otherwise the file is
        // named by the device and inode of its file system.
        if (info.lo_rdevice != 0)
            backing = {StorageId::Kind::Block, KernelDevice(info.lo_rdevice), 0};
        else
            backing = {StorageId::Kind::File, KernelDevice(info.lo_device),
                       static_cast<ino_t>(info.lo_inode)};
    }
    ::close(fd);
    return backing;
}

}  // namespace

// Block devices are identified by the device they are (st_rdev), regular files by where they live
// (st_dev plus inode). Anything else is None, which Overlap never matches.
StorageId IdentityOf(const struct stat& st) {
    if (S_ISBLK(st.st_mode))
        return {StorageId::Kind::Block, st.st_rdev, 0};
    if (S_ISREG(st.st_mode))
        return {StorageId::Kind::File, st.st_dev, st.st_ino};
    return {};
}

// The first line of one sysfs attribute of the device, such as "size"; empty when it cannot be
// read.
std::string SysfsBlockAttribute(dev_t device, const std::string& name) {
    return ReadLine("/sys/dev/block/" + NumbersOf(device) + "/" + name);
}

// The /dev node named by the DEVNAME line of the device's uevent. It is accepted only when it is a
// block device with the same numbers; otherwise the result is empty and callers fall back to
// another name.
std::string NodeOf(dev_t device) {
    std::ifstream in("/sys/dev/block/" + NumbersOf(device) + "/uevent");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVNAME=", 0) != 0)
            continue;
        std::string node = "/dev/" + line.substr(8);
        struct stat st {};
        if (::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device)
            return node;
    }
    return {};
}

dev_t WholeDiskOf(dev_t device) {
    const std::string dir = "/sys/dev/block/" + NumbersOf(device);
    // Only partitions have a partition attribute, so whole disks and unknown devices come back
    // unchanged.
    if (::access((dir + "/partition").c_str(), F_OK) != 0)
        return device;
    dev_t whole = device;
    // The sysfs device folder is a link, so ".." is taken from its target and names the disk that
    // holds the partition. When that dev file cannot be parsed, the partition itself is returned.
    return ParseNumbers(ReadLine(dir + "/../dev"), &whole) ? whole : device;
}

bool Overlap(const StorageId& a, const StorageId& b) {
    // Storage of different kinds, or of no known kind, never overlaps.
    if (a.kind != b.kind || a.kind == StorageId::Kind::None)
        return false;
    // Files overlap only when both device and inode are equal.
    if (a.kind == StorageId::Kind::File)
        return a == b;
    // A block device overlaps itself and, in either order, the whole disk of a partition. Two
    // different partitions of one disk do not overlap here.
    return a.device == b.device || WholeDiskOf(a.device) == b.device ||
           WholeDiskOf(b.device) == a.device;
}

std::vector<AttachedLoop> AttachedLoops() {
    std::vector<AttachedLoop> loops;
    DIR* dir = ::opendir("/sys/block");
    // An unreadable /sys/block yields no loops at all.
    if (!dir)
        return loops;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0)
            continue;
        const std::string sys = "/sys/block/" + name;
        AttachedLoop loop;
        loop.backingPath = ReadLine(sys + "/loop/backing_file");
        // Only loop devices with a nonempty backing_file and a parsable dev file are kept.
        if (loop.backingPath.empty() || !ParseNumbers(ReadLine(sys + "/dev"), &loop.device))
            continue;  // nothing attached
        loop.node = "/dev/" + name;
        // The kernel's own view of the backing is preferred. Stat of the backing path is used only
        // when the device could not be asked, and the backing stays None when both fail.
        loop.backing = KernelBacking(loop.node, loop.device);
        struct stat st {};
        if (loop.backing.kind == StorageId::Kind::None &&
            ::stat(loop.backingPath.c_str(), &st) == 0)
            loop.backing = IdentityOf(st);
        loops.push_back(std::move(loop));
    }
    ::closedir(dir);
    return loops;
}

namespace {

// Loop devices are never attached in a cycle; a chain longer than this is no real one.
constexpr int kMostLinks = 64;

const char* KindWord(const StorageId& id) {
    // Word used in messages; a None identity reads as "device".
    return id.kind == StorageId::Kind::File ? "file" : "device";
}

// The attached loop device that a block device is, or holds a partition of.
const AttachedLoop* LoopOf(const StorageId& id, const std::vector<AttachedLoop>& loops) {
    // Only block devices can be loop devices. Matching the whole disk too catches a partition of a
    // loop device.
    if (id.kind != StorageId::Kind::Block)
        return nullptr;
    const dev_t whole = WholeDiskOf(id.device);
    for (const AttachedLoop& loop : loops) {
        if (loop.device == id.device || loop.device == whole)
            return &loop;
    }
    return nullptr;
}

// Whether a loop is already one of the chain's own links, matched by device number; links with no
// loop node never match.
bool InChain(const AttachedLoop& loop, const std::vector<StorageLink>& chain) {
    for (const StorageLink& link : chain) {
        if (!link.loopNode.empty() && link.loopDevice == loop.device)
            return true;
    }
    return false;
}

// For a file link named /img/a and volume /v this gives "/v is in use: its backing file /img/a".
std::string LinkText(const StorageLink& link, const std::string& volumePath) {
    return volumePath + " is in use: its backing " + KindWord(link.id) + " " + link.name;
}

}  // namespace

std::optional<std::vector<StorageLink>> StorageChainOf(const StorageId& self,
                                                       const std::string& selfName,
                                                       const std::vector<AttachedLoop>& loops,
                                                       std::string* error) {
    std::vector<StorageLink> chain;
    // The first link is the volume under the caller's name. Each later link is the backing of the
    // loop device in the link above it.
    StorageLink link{self, selfName, {}, 0};
    for (int depth = 0; depth < kMostLinks; ++depth) {
        const AttachedLoop* loop = LoopOf(link.id, loops);
        // A link that is a loop device, or a partition of one, records that loop for InChain and
        // ChainInUse.
        if (loop) {
            link.loopNode = loop->node;
            link.loopDevice = loop->device;
        }
        chain.push_back(link);
        // The walk ends at the first link that is not a loop device, so a returned chain always
        // ends with a link that has no loop.
        if (!loop)
            return chain;
        // An unknown backing stops the whole walk, since the storage beneath it cannot be checked.
        if (loop->backing.kind == StorageId::Kind::None) {
            if (error)
                *error = "cannot tell what " + loop->node + " is attached to (" +
                         loop->backingPath + ")";
            return std::nullopt;
        }
        // Block backings are named by their /dev node when one is found, else by the path sysfs
        // reported. File backings always use that path.
        const std::string name = loop->backing.kind == StorageId::Kind::Block
                                     ? NodeOf(loop->backing.device)
                                     : std::string();
        link = {loop->backing, name.empty() ? loop->backingPath : name, {}, 0};
    }
    // Reached only after kMostLinks links that were all loop devices.
    if (error)
        *error = "the loop devices under " + selfName + " go deeper than " +
                 std::to_string(kMostLinks) + " links";
    return std::nullopt;
}

// Returns the first reason found as a message, or empty when no other loop and no mount touches
// any link.
std::string ChainInUse(const std::vector<StorageLink>& chain,
                       const std::vector<AttachedLoop>& loops,
                       const std::vector<MountEntry>& mounts, const std::string& volumePath) {
    for (const AttachedLoop& loop : loops) {
        // The chain's own loops are skipped, since each of them overlaps the link below it by
        // design.
        if (InChain(loop, chain))
            continue;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (!Overlap(loop.backing, chain[i].id))
                continue;
            // Another loop backed by the volume itself gets its own wording; one backed by a
            // deeper link is described through that link.
            if (i == 0)
                return volumePath + " is in use: it is the backing " + KindWord(chain[i].id) +
                       " of loop device " + loop.node;
            return LinkText(chain[i], volumePath) + " is also attached as loop device " + loop.node;
        }
    }
    for (const MountEntry& mount : mounts) {
        // Each mount is taken as the block device of its major:minor, so only block links can
        // match it.
        const StorageId mounted{StorageId::Kind::Block, makedev(mount.major, mount.minor), 0};
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // A mount of exactly the volume is not reported here, but a mount of its whole disk or
            // of a partition of it still is.
            if (!Overlap(mounted, chain[i].id) || (i == 0 && mounted == chain[0].id))
                continue;
            const std::string node = NodeOf(mounted.device);
            // The /dev node is preferred over the mount's source string. The name is added in
            // parentheses only when it differs from the link's own name.
            const std::string what = node.empty() ? mount.source : node;
            if (i == 0)
                return volumePath + " is in use: " + what + " is mounted at " + mount.mountPoint;
            return LinkText(chain[i], volumePath) + " is mounted at " + mount.mountPoint +
                   (what == chain[i].name ? "" : " (as " + what + ")");
        }
    }
    return {};
}

bool LocksNameFile(std::string_view procLocks, const StorageId& id) {
    // Only File identities can be matched against the lock table.
    if (id.kind != StorageId::Kind::File)
        return false;
    std::istringstream in{std::string(procLocks)};
    std::string line;
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:131 0 EOF"; waiters carry "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        // A line whose second field is "->" is a waiter, not a held lock.
        if (!(fields >> number >> kind) || kind == "->")
            continue;
        if (!(fields >> mode >> access >> pid >> where))
            continue;
        unsigned ma = 0, mi = 0;
        unsigned long long inode = 0;
        char c1 = 0, c2 = 0;
        std::istringstream at(where);
        // The location is hex major and minor and then a decimal inode: "08:01:131" gives
        // makedev(8, 1) and inode 131.
        if (!(at >> std::hex >> ma >> c1 >> mi >> c2 >> std::dec >> inode) || c1 != ':' ||
            c2 != ':')
            continue;
        if (makedev(ma, mi) == id.device && inode == id.inode)
            return true;
    }
    return false;
}

bool ChainHold::Take(const std::vector<StorageLink>& chain, const std::string& volumePath,
                     std::string* error) {
    // Works all or nothing: on any failure, fail releases everything taken so far and sets *error.
    Release();
    auto fail = [&](const std::string& text) {
        Release();
        *error = text;
        return false;
    };
    // Link 0 is the volume itself and is not held here.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const StorageLink& link = chain[i];
        if (link.id.kind == StorageId::Kind::Block) {
            // Mounted, or claimed by another check or program: O_EXCL says so. A device this
            // process may not open cannot be held, and whether another check holds it cannot
            // be told either.
            const std::string node = NodeOf(link.id.device);
            // O_EXCL on a block device asks for an exclusive claim, which fails while the device
            // is mounted or claimed. A device with no /dev node is reported as in use.
            const int fd = node.empty() ? -1 : OpenNoEintr(node, O_RDONLY | O_CLOEXEC | O_EXCL);
            if (fd < 0 && (errno == EACCES || errno == EPERM))
                return fail(volumePath +
                            " cannot be held for the check: it is a loop device over " + link.name +
                            ", which this user may not open");
            if (fd < 0)
                return fail(LinkText(link, volumePath) + " is mounted or in use");
            m_fds.push_back(fd);
            continue;
        }
        const int fd =
            OpenNoEintr(link.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        // A file this user may not open is not held. /proc/locks still tells whether another check
        // has flocked it; if not, the link is passed over.
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            std::ifstream in("/proc/locks");
            std::ostringstream text;
            text << in.rdbuf();
            if (LocksNameFile(text.str(), link.id))
                return fail(LinkText(link, volumePath) + " is in use by another check");
            continue;
        }
        if (fd < 0)
            return fail("cannot lock the backing file " + link.name + " of " + volumePath + ": " +
                        std::strerror(errno));
        struct stat st {};
        // The opened path must still be the file the loop is attached to, because the name may
        // have been replaced since the loops were listed.
        if (::fstat(fd, &st) != 0 || !(IdentityOf(st) == link.id)) {
            ::close(fd);
            return fail("cannot lock the backing file " + link.name + " of " + volumePath +
                        ": it is no longer the file attached");
        }
        // The descriptor is stored before flock, so a failed lock is still closed by Release
        // inside fail.
        m_fds.push_back(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return fail(LinkText(link, volumePath) + " is in use by another check");
    }
    return true;
}

void ChainHold::Release() {
    // Clearing the list after closing makes a second Release do nothing.
    for (int fd : m_fds)
        ::close(fd);  // lets go of its flock or its claim
    m_fds.clear();
}

std::optional<std::vector<StorageLink>> FreeStorageChain(const StorageId& self,
                                                         const std::string& volumePath,
                                                         std::string* why) {
    // One snapshot of the attached loops serves both the walk and the in-use check, so the two
    // agree.
    const std::vector<AttachedLoop> loops = AttachedLoops();
    auto chain = StorageChainOf(self, volumePath, loops, why);
    if (!chain)
        return std::nullopt;
    // A failure to read mountinfo leaves its message in *why.
    auto mounts = ReadMountInfo(why);
    if (!mounts)
        return std::nullopt;
    std::string inUse = ChainInUse(*chain, loops, *mounts, volumePath);
    if (!inUse.empty()) {
        if (why)
            *why = std::move(inUse);
        return std::nullopt;
    }
    return chain;
}

}  // namespace kov

// Loop devices and the storage behind them, for the locks that refuse storage reached under
// another name. A loop device neither locks nor claims what is behind it, so a lock asks here
// which loop devices are attached and what each one reaches, follows the chain of them down
// to the file or device at the bottom, and holds every link of it itself. Shared by the direct
// path and the disk service's path to a volume.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mountinfo.h"

namespace kov {

// What a volume's blocks are, whatever the name they are reached by.
struct StorageId {
    enum class Kind { None, Block, File } kind = Kind::None;
    dev_t device = 0;  // Block: the device number; File: the device of its file system
    ino_t inode = 0;   // File only

    bool operator==(const StorageId&) const = default;
};

// The storage of what st describes: a block device or a regular file; None otherwise.
StorageId IdentityOf(const struct stat& st);

// The whole disk of a block device: the device itself, or the disk a partition is part of.
dev_t WholeDiskOf(dev_t device);

// Whether two identities share blocks: the same file, the same block device, or a partition
// and the disk that holds it. An identity that is not known shares nothing.
bool Overlap(const StorageId& a, const StorageId& b);

// The first line of a block device's sysfs attribute (/sys/dev/block/MAJOR:MINOR/name); empty
// when it cannot be read.
std::string SysfsBlockAttribute(dev_t device, const std::string& name);
// The device node of a block device, from its uevent; empty when there is none.
std::string NodeOf(dev_t device);

struct AttachedLoop {
    std::string node;  // /dev/loopN
    dev_t device = 0;
    StorageId backing;        // None when it cannot be told
    std::string backingPath;  // as the kernel names it now
};

// Every loop device that has something attached, and what that is. The kernel's own answer
// (LOOP_GET_STATUS64) is taken where the device can be opened; otherwise the path sysfs shows
// is looked at, which every user may read.
std::vector<AttachedLoop> AttachedLoops();

// One link of the chain of storage under a volume: the volume itself, then what each loop
// device on the way is attached to.
struct StorageLink {
    StorageId id;
    std::string name;      // a path or device node that names it now
    std::string loopNode;  // the loop device this link is, or holds a partition of; "" for none
    dev_t loopDevice = 0;
};

// The storage under a volume, link by link, to the bottom: a loop device over a loop device
// over a file, at any depth and whatever their offsets, down to a file or a device that is no
// loop device. nullopt with *error when what a loop device on the way is attached to cannot
// be told.
std::optional<std::vector<StorageLink>> StorageChainOf(const StorageId& self,
                                                       const std::string& selfName,
                                                       const std::vector<AttachedLoop>& loops,
                                                       std::string* error);

// Why the storage of a chain is in use by others: a loop device that is no part of the chain
// reaches one of its links (its file, its device, a partition or the disk of either), or a
// device of the chain is mounted (below the volume, or a partition or the disk of the volume;
// the volume's own mounts are the lock's to take down). "" when nothing else reaches it.
std::string ChainInUse(const std::vector<StorageLink>& chain,
                       const std::vector<AttachedLoop>& loops,
                       const std::vector<MountEntry>& mounts, const std::string& volumePath);

// The chain of storage under a volume when nothing else reaches any link of it (StorageChainOf,
// then ChainInUse against the loop devices and mounts as they are now); nullopt with *why
// saying what reaches it, or why the chain cannot be told.
std::optional<std::vector<StorageLink>> FreeStorageChain(const StorageId& self,
                                                         const std::string& volumePath,
                                                         std::string* why);

// Whether /proc/locks (its text) names a lock of any kind on the file of id.
bool LocksNameFile(std::string_view procLocks, const StorageId& id);

// Holds every link below a volume for a check of it: a file with an exclusive flock, which
// another check of the same file under any name also takes; a device with an exclusive open,
// which fails while it is mounted or held by another check. A file this process may not open
// is not held: nothing of this user can reach it, and a check by one who can finds the loop
// device over it attached; a lock that such a check already holds on it still refuses.
class ChainHold {
public:
    ChainHold() = default;
    ~ChainHold() { Release(); }
    ChainHold(const ChainHold&) = delete;
    ChainHold& operator=(const ChainHold&) = delete;

    // False with *error when a link is in use, or is a device that this process may not open
    // (whether another check holds it cannot be told then).
    bool Take(const std::vector<StorageLink>& chain, const std::string& volumePath,
              std::string* error);
    // Lets go of every link.
    void Release();

private:
    std::vector<int> m_fds;
};

}  // namespace kov

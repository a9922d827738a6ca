// Loop devices and the storage behind them, for the locks that refuse storage reached under
// another name. A loop device neither locks nor claims what is behind it, so a lock asks here
// which loop devices are attached and what each one reaches, and holds a loop device's backing
// file itself. Shared by the direct path and the disk service's path to a volume.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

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

// Holds the backing file of loop for a check of volumePath: opens it (no link in its place)
// and takes an exclusive flock on it, which another check of the same file, under any name,
// also takes. The descriptor, whose closing lets go; -1 with *error set when the file is no
// longer the one attached or another check holds it.
int HoldBackingFile(const AttachedLoop& loop, const std::string& volumePath, std::string* error);

}  // namespace kov

// What Linux tells about block devices and their mounts: the lines of /proc/self/mountinfo,
// the translation of their option strings back into mount(2) arguments, and the device
// strings that sysfs keeps for a disk. Parsing is pure; the few readers below are thin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/volume_device.h"

namespace kov {

// One line of /proc/self/mountinfo, with the kernel's octal escapes (\040 for a space,
// \011, \012, \134) already decoded in every path and option field.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;  // st_dev of the mounted file system
    unsigned minor = 0;
    std::string root;          // directory of the file system that is mounted ("/" for all)
    std::string mountPoint;    // where it is mounted
    std::string mountOptions;  // per-mount options, e.g. "rw,nosuid,noatime"
    std::vector<std::string> optionalFields;  // "shared:1", "master:2", ...
    std::string fsType;                       // "ext4", "fuse.sshfs", ...
    std::string source;                       // "/dev/sdb1", "none", ...
    std::string superOptions;                 // per-superblock options, e.g. "rw,errors=remount-ro"
};

// Decodes the \ooo escapes the kernel writes into mountinfo fields. A backslash that does not
// start three octal digits is kept as it is.
std::string UnescapeMountField(std::string_view field);

// Parses one line (without its newline); nullopt when it does not have the mountinfo shape.
std::optional<MountEntry> ParseMountInfoLine(std::string_view line);

// Parses a whole mountinfo text in its order; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The entries whose file system lives on block device major:minor, in mount order.
std::vector<MountEntry> MountsOfDevice(const std::vector<MountEntry>& entries, unsigned major,
                                       unsigned minor);

// The entry that is visible at mountPoint (the last one mounted there), or nullptr.
const MountEntry* FindMountAt(const std::vector<MountEntry>& entries, std::string_view mountPoint);

// What mount(2) needs to mount a file system again as an entry describes it.
struct MountRequest {
    unsigned long flags = 0;
    std::string data;  // file-system options, comma separated
};

// Turns the per-mount and per-superblock option strings of an entry into mount(2) flags and
// the file system's own option string. Generic flags (ro, nosuid, nodev, noexec, the atime
// policy, sync, dirsync, mand, lazytime) become flags; everything else of the superblock
// options is handed to the file system. No atime word means strict atime: mount(2) would
// otherwise default to relatime.
MountRequest TranslateMountOptions(std::string_view mountOptions, std::string_view superOptions);

// Reads and parses /proc/self/mountinfo; nullopt with *error set when it cannot be read.
std::optional<std::vector<MountEntry>> ReadMountInfo(std::string* error);

// A sysfs attribute cut like a device descriptor string: sysfs ends its fixed-width,
// space-padded fields with a newline, which is dropped, and the end of the text is the
// end of the string (as the NUL of a descriptor is).
std::string TrimSysfsString(std::string_view content);

// The vendor, model and revision of the whole disk that holds block device major:minor (a
// partition is followed to its parent), read under sysfsRoot ("/sys" on a live system; tests
// lay out a tree of their own). Sysfs answers at once, so nothing is retried. Empty strings
// where a disk gives none.
StorageStrings ReadSysfsStorageStrings(const std::string& sysfsRoot, unsigned major,
                                       unsigned minor);

}  // namespace kov

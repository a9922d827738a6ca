// Which block devices are removable drives on Linux, read from sysfs and the mount table.
//
// A whole disk counts when a USB interface is among its sysfs ancestors (sticks, card readers,
// USB disks), when it is an SD card (an mmcblk disk whose card is not soldered-in eMMC or
// SDIO), or when the kernel marks its medium removable. Loop devices count only when the
// environment variable KOV_UDISK_INCLUDE_LOOP is "1" (tests and demonstrations), or names
// them; zram,
// device-mapper and optical drives never do, and neither does any other fixed disk. The
// volumes of a counted disk are the disk itself and each of its partitions; a volume is a
// drive when its file system is visibly mounted.
//
// The parsing below is pure and the sysfs reading takes the root of the tree as a parameter,
// so the tests run it on a tree recorded from a real machine and on hand-made ones.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/mountinfo.h"

namespace kov {

class UDisks2Client;

// Set to "1" to let loop devices count as removable drives, or to loop devices separated by
// commas ("/dev/loop3,/dev/loop7") to let only those count: a test that runs beside others
// lists its own volumes, never theirs.
constexpr const char* kIncludeLoopEnv = "KOV_UDISK_INCLUDE_LOOP";

// The KEY=VALUE lines of a sysfs uevent file. Lines without '=' are skipped.
std::map<std::string, std::string> ParseUevent(std::string_view text);

// A sysfs flag ("0\n" or "1\n"); nullopt for anything else.
std::optional<bool> ParseSysfsFlag(std::string_view text);

// A decimal sysfs number with its newline; nullopt for anything else.
std::optional<std::uint64_t> ParseSysfsNumber(std::string_view text);

// A "major:minor" dev attribute; nullopt for anything else.
std::optional<std::pair<unsigned, unsigned>> ParseDevNumbers(std::string_view text);

// What sysfs tells about one whole disk, as far as the decision needs it.
struct DiskFacts {
    std::string name;               // kernel name: "sdb", "mmcblk0", "loop3"
    std::optional<bool> removable;  // the removable attribute; nullopt when unreadable
    bool usbInterfaceAncestor = false;
    std::string mmcCardType;        // "SD", "MMC", "SDIO" for mmcblk disks; "" when unknown
    bool deviceMapper = false;      // the disk has a dm/ folder
    bool loop = false;              // the disk has a loop/ folder or a loop name
    std::uint64_t sizeSectors = 0;  // 0: no medium, or a loop device without a backing file
};

// Why a disk is taken or passed over.
enum class DiskVerdict {
    UsbDisk,          // taken: USB interface among its ancestors
    SdCard,           // taken: mmcblk with an SD (or unknown) card
    RemovableMedium,  // taken: removable = 1
    LoopDevice,       // taken: loop device with the switch set
    NoMedium,         // passed: would count, but holds nothing (size 0)
    LoopExcluded,     // passed: loop device without the switch
    Virtual,          // passed: zram or device-mapper
    Optical,          // passed: CD/DVD drive
    Fixed,            // passed: any other disk
};

DiskVerdict ClassifyDisk(const DiskFacts& facts, bool includeLoop);
bool IsTaken(DiskVerdict verdict);
const char* DiskVerdictName(DiskVerdict verdict);

// The mount through which block device major:minor is visible: the first mount of the whole
// file system (root "/") that no later mount at the same place covers, else the first visible
// mount of a part of it; nullptr when the device is not visibly mounted.
const MountEntry* VisibleMountOf(const std::vector<MountEntry>& mounts, unsigned major,
                                 unsigned minor);

// One volume (a whole disk or a partition) of a removable disk.
struct RemovableVolume {
    std::string name;  // kernel name: "sdb1"
    std::string disk;  // kernel name of the whole disk: "sdb"
    std::string node;  // device node: "/dev/sdb1"
    unsigned major = 0;
    unsigned minor = 0;
    // Identity while attached: the name and the disk sequence number the kernel gives every
    // new disk or medium (the dev numbers when the kernel has no sequence numbers). A stick
    // pulled and plugged in again is a new volume.
    std::string key;
    std::string mountPoint;  // "" when not visibly mounted
    std::string fsType;      // file-system type of that mount
    DiskVerdict verdict = DiskVerdict::Fixed;
};

// Facts of the whole disk named name under sysfsRoot ("/sys" on a live system); nullopt when
// the disk is gone or its folder cannot be resolved (it vanished mid-scan).
std::optional<DiskFacts> ReadDiskFacts(const std::string& sysfsRoot, const std::string& name);

// The volumes of every removable disk under sysfsRoot, with their visible mounts taken from
// mounts, in the order of the disks' names and then of partition numbers (the disk itself
// first). Disks and partitions whose entries are unreadable or vanish are skipped. With
// onlyLoops, loop devices other than those (kernel names, "loop3") are passed over.
std::vector<RemovableVolume> ScanRemovableVolumes(const std::string& sysfsRoot,
                                                  const std::vector<MountEntry>& mounts,
                                                  bool includeLoop,
                                                  const std::vector<std::string>& onlyLoops = {});

// Where discovery looks. The defaults are the live system's.
struct DriveSources {
    std::string sysfsRoot = "/sys";
    std::string mountInfoPath = "/proc/self/mountinfo";
    bool includeLoop = false;
    std::vector<std::string> onlyLoops;  // with includeLoop: just these ("loop3"); empty: all
    std::vector<std::string> simulated;  // "sim:..." volume paths, listed like real drives
    // The disk service to ask instead of sysfs (a desktop user's drive list); nullptr: sysfs.
    UDisks2Client* service = nullptr;

    // The live system, with the loop switch and the simulated drives taken from the
    // environment as it is now, through the disk service where the process reaches devices
    // through it.
    static DriveSources FromEnvironment();
};

// Reads and parses a mountinfo file; nullopt with *error set when it cannot be read.
std::optional<std::vector<MountEntry>> ReadMountInfoFile(const std::string& path,
                                                         std::string* error);

}  // namespace kov

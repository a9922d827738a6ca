// How this process reaches block devices: by itself (root, or anyone the devices let in), or
// through the system's disk service (UDisks2) for a desktop user, or not at all (a plain user
// where no disk service runs: root or the service is needed).
//
// Decided once at start-up by SetUpDiskAccess, which for the service path has the engine open
// every volume through it; the drive list and its monitor then take their drives from the
// service as well.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drives/removable_linux.h"
#include "drives/udisk_info.h"
#include "drives/udisks2_client.h"
#include "engine/mountinfo.h"

namespace kov {

enum class DiskAccess {
    Direct,   // the process opens, unmounts and mounts devices itself
    Service,  // the disk service does it, asking the user where polkit wants it
    None,     // neither: the process is not root and no disk service answers
};

// "1": use the disk service even as root; "0": never use it. Unset: the service for every
// user but root, where it answers.
constexpr const char* kDiskServiceEnv = "KOV_UDISK_DISK_SERVICE";

// Decides (the first call only) and answers how this process reaches devices. For Service it
// connects the drive list's client, follows the service's signals on it and sets the engine's
// service opener.
DiskAccess SetUpDiskAccess();
// What SetUpDiskAccess decided; Direct before it ran.
DiskAccess CurrentDiskAccess();
// The client of the thread that lists and follows drives (the UI thread); nullptr unless the
// access is Service.
UDisks2Client* DriveListService();

// The removable volumes of sources, through the service when sources.service is set, else from
// sysfs, with their mounts from mounts (nullptr when the mount table cannot be read). With
// records, the service's record of each listed volume, by device node.
std::vector<RemovableVolume> RemovableVolumesOf(const DriveSources& sources,
                                                const std::vector<MountEntry>* mounts,
                                                std::map<std::string, UDisks2Volume>* records);

// Describes the volume at target (a block device or the mount point of one) from the service's
// record and its mount, without opening the device: for the checker, as a desktop user. The
// volume must be mounted. nullopt with *error otherwise.
std::optional<UDiskInfo> DescribeServiceVolume(UDisks2Client& client, const std::string& target,
                                               std::string* error);

}  // namespace kov

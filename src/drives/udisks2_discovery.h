// Removable drives as the disk service (UDisks2) sees them, for a process that may not read the
// devices themselves.
//
// The rules are the ones of the sysfs scan: a whole disk counts when it hangs on USB, when it
// is an SD card (an mmcblk disk that is not soldered-in eMMC or SDIO), or when its medium is
// removable; device-mapper, zram and optical drives never do, and neither does a disk the
// service hints as a system disk or as one to ignore (udev rules may say so of any disk). Loop
// devices count only with the KOV_UDISK_INCLUDE_LOOP switch, and then whatever the service
// hints: it calls every loop device a system device. The volumes of a counted disk are the disk
// itself and each of its partitions, in the same order and with the same identities, letters and
// names as the sysfs scan gives them, so that the drive list is the same whichever way it looks.
//
// Nothing here opens a device: sizes come from statvfs of the mount point, the sector size
// and the device's strings from sysfs, which every user may read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drives/removable_linux.h"
#include "drives/udisk_info.h"
#include "drives/udisks2_client.h"
#include "engine/mountinfo.h"

namespace kov {

// What the service does not say of a whole disk, read from sysfs.
struct DiskExtras {
    std::string sequence;     // the disk sequence number; "" when the kernel keeps none
    std::string mmcCardType;  // "SD", "MMC", "SDIO" of an mmcblk disk; "" when unknown
};
using DiskExtrasReader = std::function<DiskExtras(const std::string& diskName)>;

// Reads the extras of a disk (kernel name) under sysfsRoot ("/sys" on a live system).
DiskExtrasReader SysfsDiskExtras(const std::string& sysfsRoot);

// The verdict on a whole disk as the service describes it. A disk hinted as system or ignore
// is Fixed.
DiskVerdict ClassifyUDisks2Disk(const UDisks2Volume& disk, const DiskExtras& extras,
                                bool includeLoop);

// The volumes of every removable disk among volumes, as ScanRemovableVolumes gives them: in the
// order of the disks' kernel names and then of partition numbers, the disk itself first. With
// onlyLoops, loop devices other than those (kernel names, "loop3") are passed over. A volume's
// mount point is where mounts (this process's mount table) shows the device visibly mounted;
// without a mount table (nullptr) the first of the service's mount points stands in.
std::vector<RemovableVolume> UDisks2RemovableVolumes(const std::vector<UDisks2Volume>& volumes,
                                                     const std::vector<MountEntry>* mounts,
                                                     bool includeLoop,
                                                     const std::vector<std::string>& onlyLoops,
                                                     const DiskExtrasReader& extras);

// The logical sector size of block device major:minor (a partition's is its disk's), read
// under sysfsRoot; nullopt when sysfs does not say.
std::optional<std::uint32_t> ReadSysfsSectorSize(const std::string& sysfsRoot, unsigned major,
                                                 unsigned minor);

// The drive record of a mounted removable volume: label and file system as the service gives
// them (the mount's type where the service has none), sizes and cluster geometry from statvfs
// of the mount point, the sector size and the vendor, product and revision from sysfs (the
// same strings the direct path reads). nullopt with *error when the volume is not mounted or
// its sizes cannot be read. The letter is left to the caller.
std::optional<UDiskInfo> DescribeUDisks2Volume(const UDisks2Volume& service,
                                               const RemovableVolume& volume,
                                               const std::string& sysfsRoot, std::string* error);

}  // namespace kov

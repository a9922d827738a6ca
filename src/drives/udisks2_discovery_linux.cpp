/*
 * Classifies the block devices the disk service (UDisks2) reports and turns those worth offering
 * into RemovableVolume records, then describes a chosen mounted volume. UDisks2RemovableVolumes
 * pairs each volume with its whole disk, through the partition table object for a partition. It
 * sorts the pairs and classifies each disk once with ClassifyUDisks2Disk, using extras from a
 * DiskExtrasReader such as SysfsDiskExtras. The mount point comes from mountinfo when given, else
 * from the service. DescribeUDisks2Volume then fills a UDiskInfo from the service's label and
 * type, the sector size ReadSysfsSectorSize reads, MountedVolumeGeometry and the sysfs vendor
 * strings.
 */
#include "drives/udisks2_discovery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "drives/volume_probe.h"

namespace kov {

namespace fs = std::filesystem;

namespace {

// A prefix longer than text compares the whole text against it and so gives false.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The kernel name of a device node: "/dev/sdb1" -> "sdb1".
std::string KernelName(const std::string& device) {
    // A string without a slash is returned whole.
    const std::size_t slash = device.rfind('/');
    return slash == std::string::npos ? device : device.substr(slash + 1);
}

// A missing or unreadable file gives "", since getline on a stream that failed to open leaves line
// empty.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// The closure copies sysfsRoot, so the reader outlives the caller's string; it reads
// block/<disk>/diskseq and, for mmcblk disks only, device/type.
DiskExtrasReader SysfsDiskExtras(const std::string& sysfsRoot) {
    return [sysfsRoot](const std::string& diskName) {
        DiskExtras extras;
        const fs::path dir = fs::path(sysfsRoot) / "block" / diskName;
        // The sequence stays "" unless ParseSysfsNumber accepts the file's first line.
        if (auto value = ParseSysfsNumber(FirstLine(dir / "diskseq")))
            extras.sequence = std::to_string(*value);
        if (StartsWith(diskName, "mmcblk"))
            extras.mmcCardType = FirstLine(dir / "device" / "type");
        return extras;
    };
}

// The order of the tests is the rule: zram and dm- are Virtual before any hint, an ignore hint
// beats everything else, loop devices are decided before the system hint, and optical before it
// too. For example a usb disk "sdb" of size 0 becomes NoMedium, and mmcblk0 whose card type is
// "MMC" stays Fixed.
DiskVerdict ClassifyUDisks2Disk(const UDisks2Volume& disk, const DiskExtras& extras,
                                bool includeLoop) {
    const std::string name = KernelName(disk.device);
    if (StartsWith(name, "zram") || StartsWith(name, "dm-"))
        return DiskVerdict::Virtual;
    if (disk.hintIgnore)
        return DiskVerdict::Fixed;
    if (disk.isLoop || StartsWith(name, "loop")) {
        // The service hints every loop device as a system device; the switch decides alone.
        if (!includeLoop)
            return DiskVerdict::LoopExcluded;
        return disk.size == 0 ? DiskVerdict::NoMedium : DiskVerdict::LoopDevice;
    }
    if (StartsWith(name, "sr") || disk.optical)
        return DiskVerdict::Optical;
    if (disk.hintSystem)
        return DiskVerdict::Fixed;

    DiskVerdict verdict = DiskVerdict::Fixed;
    if (disk.connectionBus == "usb") {
        verdict = DiskVerdict::UsbDisk;
    } else if (StartsWith(name, "mmcblk")) {
        // An unreadable type file gives "", which is neither value, so such a card counts as an
        // SdCard.
        if (extras.mmcCardType != "MMC" && extras.mmcCardType != "SDIO")
            verdict = DiskVerdict::SdCard;
    } else if (disk.mediaRemovable) {
        verdict = DiskVerdict::RemovableMedium;
    }
    // Only a verdict other than Fixed turns into NoMedium on size 0; a fixed disk of size 0 stays
    // Fixed.
    if (verdict != DiskVerdict::Fixed && disk.size == 0)
        return DiskVerdict::NoMedium;
    return verdict;
}

std::vector<RemovableVolume> UDisks2RemovableVolumes(const std::vector<UDisks2Volume>& volumes,
                                                     const std::vector<MountEntry>* mounts,
                                                     bool includeLoop,
                                                     const std::vector<std::string>& onlyLoops,
                                                     const DiskExtrasReader& extras) {
    // Maps each service object path to its entry; the pointers stay valid because volumes is not
    // changed below, and a repeated object path keeps the later entry.
    std::map<std::string, const UDisks2Volume*> byObject;
    for (const UDisks2Volume& v : volumes)
        byObject[v.object] = &v;

    struct Member {
        const UDisks2Volume* volume;
        const UDisks2Volume* disk;
    };
    std::vector<Member> members;
    for (const UDisks2Volume& v : volumes) {
        const UDisks2Volume* disk = &v;
        // A whole disk is its own disk; a partition is matched to its disk through partitionTable.
        if (v.isPartition) {
            auto table = byObject.find(v.partitionTable);
            if (table == byObject.end())
                continue;  // its disk went between two answers of the service
            disk = table->second;
        }
        // Entries without a device node, or whose disk has none, cannot be named and are dropped.
        if (v.device.empty() || disk->device.empty())
            continue;
        members.push_back({&v, disk});
    }
    // The disks in the order of their names, each first, then its partitions by number.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        const std::string da = KernelName(a.disk->device), db = KernelName(b.disk->device);
        if (da != db)
            return da < db;
        // pa is true for a partition, so the disk entry itself sorts before its partitions. Names
        // compare as strings, so "mmcblk10" comes before "mmcblk2", while partition numbers
        // compare as numbers: sda, sda1, sda2, sdb.
        const bool pa = a.volume != a.disk, pb = b.volume != b.disk;
        if (pa != pb)
            return !pa;
        return a.volume->partitionNumber < b.volume->partitionNumber;
    });

    // Caches the verdict and extras per disk name, so a disk with several partitions is classified
    // and its sysfs files read once.
    std::map<std::string, std::pair<DiskVerdict, DiskExtras>> verdicts;
    std::vector<RemovableVolume> result;
    for (const Member& m : members) {
        const std::string diskName = KernelName(m.disk->device);
        auto known = verdicts.find(diskName);
        if (known == verdicts.end()) {
            // Without a reader the extras are empty: no sequence, and an empty card type.
            DiskExtras diskExtras = extras ? extras(diskName) : DiskExtras{};
            DiskVerdict verdict = ClassifyUDisks2Disk(*m.disk, diskExtras, includeLoop);
            known = verdicts.emplace(diskName, std::make_pair(verdict, diskExtras)).first;
        }
        const auto& [verdict, diskExtras] = known->second;
        // Verdicts IsTaken rejects drop the disk and all its partitions; an ignore hint on one
        // partition drops only that partition.
        if (!IsTaken(verdict) || m.volume->hintIgnore)
            continue;
        // An empty onlyLoops admits every loop device; otherwise a loop disk must be named in it.
        if (verdict == DiskVerdict::LoopDevice && !onlyLoops.empty() &&
            std::find(onlyLoops.begin(), onlyLoops.end(), diskName) == onlyLoops.end())
            continue;

        RemovableVolume volume;
        volume.name = KernelName(m.volume->device);
        volume.disk = diskName;
        volume.node = m.volume->device;
        volume.major = m.volume->major;
        volume.minor = m.volume->minor;
        // Example: "sdb1@42" when the disk's sequence is 42, else "sdb1@8:17" from the device
        // numbers.
        volume.key = volume.name + "@" +
                     (diskExtras.sequence.empty()
                          ? std::to_string(volume.major) + ":" + std::to_string(volume.minor)
                          : diskExtras.sequence);
        volume.verdict = verdict;
        // Given mounts, mountinfo alone decides, even when it holds no entry for the device; only
        // without it are the service's first mount point and type used.
        if (mounts) {
            if (const MountEntry* mount = VisibleMountOf(*mounts, volume.major, volume.minor)) {
                volume.mountPoint = mount->mountPoint;
                volume.fsType = mount->fsType;
            }
        } else if (!m.volume->mountPoints.empty()) {
            volume.mountPoint = m.volume->mountPoints.front();
            volume.fsType = m.volume->type;
        }
        result.push_back(std::move(volume));
    }
    return result;
}

// canonical resolves the dev/block/major:minor link to the device's sysfs directory; a missing
// link fails it and gives nullopt.
std::optional<std::uint32_t> ReadSysfsSectorSize(const std::string& sysfsRoot, unsigned major,
                                                 unsigned minor) {
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" /
                                     (std::to_string(major) + ":" + std::to_string(minor)),
                                 ec);
    if (ec)
        return std::nullopt;
    // A partition has no queue of its own: it is its disk's.
    if (fs::exists(dir / "partition", ec))
        dir = dir.parent_path();
    auto value = ParseSysfsNumber(FirstLine(dir / "queue" / "logical_block_size"));
    // Only powers of two from 512 to 65536 are accepted: 4096 passes, 520 or 0 give nullopt.
    if (!value || *value < 512 || *value > (1u << 16) || (*value & (*value - 1)) != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// A null error is pointed at a local string so every failure path can write *error unchecked.
std::optional<UDiskInfo> DescribeUDisks2Volume(const UDisks2Volume& service,
                                               const RemovableVolume& volume,
                                               const std::string& sysfsRoot, std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    if (volume.mountPoint.empty()) {
        *error = volume.node + " is not mounted";
        return std::nullopt;
    }
    UDiskInfo info;
    info.device = volume.node;
    info.root = volume.mountPoint;
    info.label = service.label;
    // A file system whose signature is ambiguous has no type in the service's eyes; the kernel
    // still mounted one.
    info.fileSystem = service.type.empty() ? volume.fsType : service.type;
    auto sectorBytes = ReadSysfsSectorSize(sysfsRoot, volume.major, volume.minor);
    if (!sectorBytes) {
        *error = "cannot read the sector size of " + volume.node + " from sysfs";
        return std::nullopt;
    }
    // MountedVolumeGeometry reports its own failure through error.
    if (!MountedVolumeGeometry(&info, *sectorBytes, error))
        return std::nullopt;
    StorageStrings strings = ReadSysfsStorageStrings(sysfsRoot, volume.major, volume.minor);
    info.vendor = strings.vendor;
    info.product = strings.product;
    info.revision = strings.revision;
    return info;
}

}  // namespace kov

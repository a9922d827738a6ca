// The drive list on Linux: removable volumes from sysfs (or the disk service) and the mount
// table, given stable letters while they stay attached, plus the simulated drives of the
// environment.
#include <algorithm>
#include <map>
#include <set>

#include "drives/disk_service.h"
#include "drives/own_target.h"
#include "drives/removable_linux.h"
#include "drives/udisk_info_list.h"
#include "drives/udisks2_discovery.h"
#include "drives/volume_probe.h"
#include "engine/volume_kinds.h"

namespace kov {

UDiskInfoList::UDiskInfoList() : UDiskInfoList(&DriveSources::FromEnvironment) {}

namespace {

// A volume the rescan may list: its identity while attached, its place and its root.
struct Candidate {
    std::string key;
    std::string place;
    std::string root;
    const RemovableVolume* volume = nullptr;  // a real volume; nullptr for a simulated drive
};

}  // namespace

void UDiskInfoList::Rescan() {
    // 1. Only the record of the drive under check survives, and goes first.
    StartRescan();

    // 2. What is attached now. An unreadable mount table lists nothing real, but the disks are
    // still attached: their letters are kept for when it can be read again.
    DriveSources sources = m_sources();
    auto mounts = ReadMountInfoFile(sources.mountInfoPath, nullptr);
    // Through the disk service, a volume is described from the service's record and its
    // mount: the device itself is not this process's to read.
    std::map<std::string, UDisks2Volume> records;
    std::vector<RemovableVolume> volumes =
        RemovableVolumesOf(sources, mounts ? &*mounts : nullptr, &records);

    std::set<std::string> attached;
    std::vector<Candidate> candidates;
    for (const RemovableVolume& volume : volumes) {
        attached.insert(volume.key);
        if (!volume.mountPoint.empty())
            candidates.push_back({volume.key, volume.node, volume.mountPoint, &volume});
    }
    for (const std::string& path : sources.simulated) {
        attached.insert(path);
        candidates.push_back({path, path, path});
    }
    m_slots.Retain(attached, m_checkingLetter);

    bool checkedPresent = false;
    for (const Candidate& candidate : candidates) {
        char letter = m_slots.Propose(candidate.key, candidate.place, m_checkingLetter);
        if (letter == 0)
            continue;
        if (letter == m_checkingLetter) {
            // The drive under check (or the same drive back at its place): never queried
            // while its check runs.
            checkedPresent = true;
            m_slots.Assign(candidate.key, candidate.place, letter);
            continue;
        }
        auto record = candidate.volume ? records.find(candidate.volume->node) : records.end();
        const bool added =
            record == records.end()
                ? AddDrive(letter, candidate.root)
                : AddDescribed(letter, DescribeUDisks2Volume(record->second, *candidate.volume,
                                                             sources.sysfsRoot, nullptr));
        if (added)
            m_slots.Assign(candidate.key, candidate.place, letter);
    }

    // 3. The drive under check was pulled: its record goes.
    FinishRescan(checkedPresent);
}

bool UDiskInfoList::AddDrive(char letter, const std::string& root) {
    if (root.empty() || FindByRoot(root) != nullptr)
        return false;
    std::string error;
    std::optional<UDiskInfo> info;
    if (IsOwnTarget(root)) {
        info = DescribeOwnTarget(root, &error);
    } else {
        info = ProbeVolume(root, &error);
        // A mounted file system whose signature libblkid cannot pin down (two signatures on
        // a reformatted stick) is still the one the kernel mounted.
        if (info && info->fileSystem.empty() && !info->root.empty()) {
            if (auto mounts = ReadMountInfo(nullptr)) {
                if (const MountEntry* entry = FindMountAt(*mounts, info->root))
                    info->fileSystem = entry->fsType;
            }
        }
        // Not mounted, or gone since the scan: no readable file system.
        if (info && info->root.empty())
            info.reset();
    }
    if (info)
        info->root = root;
    return AddDescribed(letter, std::move(info));
}

}  // namespace kov

/*
 * Decides once per process how block devices are reached on Linux and, when the disk service is
 * chosen, sends device opens through it. SetUpDiskAccess makes that choice under g_mutex and
 * caches it. On the service path it keeps a watching client in g_listClient and registers a
 * prefix-less volume kind that opens block devices through the service. CurrentDiskAccess and
 * DriveListService read the cached state under the same lock, while RemovableVolumesOf and
 * DescribeServiceVolume work with a client the caller passes in.
 */
#include "drives/disk_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "drives/udisks2_discovery.h"
#include "drives/udisks2_volume.h"
#include "drives/volume_probe.h"
#include "engine/volume_kinds.h"

namespace kov {

namespace {

// Guards g_decided, g_access and g_listClient; the two functions that take their client from the
// caller do not lock it.
std::mutex g_mutex;
bool g_decided = false;
DiskAccess g_access = DiskAccess::Direct;
std::unique_ptr<UDisks2Client> g_listClient;

// The engine's way to a volume for a desktop user: block devices through the service, image
// files as ever.
std::unique_ptr<VolumeBackend> OpenThroughService(const std::string& path, VolumeError* error) {
    // Anything that exists and is not a block device, such as an image file, goes to the platform
    // opener; a path stat cannot see is still tried through the service, which then reports the
    // error.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISBLK(st.st_mode))
        return OpenPlatformVolume(path, error);
    UDisks2Error why;
    auto volume = UDisks2VolumeBackend::Open(path, &why);
    if (!volume && error) {
        error->kind = VolumeError::Kind::Other;
        error->text = why.message;
    }
    return volume;
}

}  // namespace

DiskAccess SetUpDiskAccess() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_decided)
        return g_access;
    g_decided = true;
    // kDiskServiceEnv forces the choice: "0" never uses the service and "1" uses it even as root.
    // Any other value, or none, leaves the default: direct access for effective uid 0, the service
    // for everyone else.
    const char* wanted = std::getenv(kDiskServiceEnv);
    const bool never = wanted && std::strcmp(wanted, "0") == 0;
    const bool always = wanted && std::strcmp(wanted, "1") == 0;
    if (never || (::geteuid() == 0 && !always)) {
        g_access = DiskAccess::Direct;
        return g_access;
    }
    UDisks2Error error;
    g_listClient = UDisks2Client::Connect(&error);
    // Connecting and starting the watch must both succeed; a half-working client is dropped, so
    // DriveListService returns null.
    if (!g_listClient || !g_listClient->Watch(&error)) {
        g_listClient.reset();
        // Root still reaches its devices itself; anyone else has no way to them.
        g_access = ::geteuid() == 0 ? DiskAccess::Direct : DiskAccess::None;
        return g_access;
    }
    g_access = DiskAccess::Service;
    VolumeKind service;  // no prefix: every device no other kind serves
    service.open = &OpenThroughService;
    // Registered at most once, since every later call returns early at g_decided.
    RegisterVolumeKind(service);
    return g_access;
}

DiskAccess CurrentDiskAccess() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_access;
}

UDisks2Client* DriveListService() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_listClient.get();
}

std::vector<RemovableVolume> RemovableVolumesOf(const DriveSources& sources,
                                                const std::vector<MountEntry>* mounts,
                                                std::map<std::string, UDisks2Volume>* records) {
    if (!sources.service) {
        return ScanRemovableVolumes(sources.sysfsRoot, mounts ? *mounts : std::vector<MountEntry>{},
                                    sources.includeLoop, sources.onlyLoops);
    }
    auto listed = sources.service->Volumes(nullptr);
    if (!listed)
        return {};
    std::vector<RemovableVolume> volumes =
        UDisks2RemovableVolumes(*listed, mounts, sources.includeLoop, sources.onlyLoops,
                                SysfsDiskExtras(sources.sysfsRoot));
    // Records are filled only after UDisks2RemovableVolumes has read listed, because each entry is
    // moved out; a device listed twice keeps its last record.
    if (records) {
        for (UDisks2Volume& v : *listed)
            (*records)[v.device] = std::move(v);
    }
    return volumes;
}

std::optional<UDiskInfo> DescribeServiceVolume(UDisks2Client& client, const std::string& target,
                                               std::string* error) {
    std::string device = target;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        auto node = BlockDeviceMountedAt(target, error);
        if (!node)
            return std::nullopt;
        device = *node;
    }
    UDisks2Error why;
    auto record = client.VolumeOf(device, &why);
    if (!record) {
        *error = why.message;
        return std::nullopt;
    }
    RemovableVolume volume;
    // The name is the last path component, so /dev/sdb1 gives sdb1; with no slash, rfind gives
    // npos, npos + 1 wraps to 0, and the whole string is the name.
    volume.name = record->device.substr(record->device.rfind('/') + 1);
    volume.node = record->device;
    volume.major = record->major;
    volume.minor = record->minor;
    // The process's mount table is preferred because it also gives the file system type. The
    // service's first mount point is used only when the table cannot be read; a readable table
    // with no visible mount leaves the volume unmounted.
    auto mounts = ReadMountInfo(nullptr);
    if (mounts) {
        if (const MountEntry* entry = VisibleMountOf(*mounts, volume.major, volume.minor)) {
            volume.mountPoint = entry->mountPoint;
            volume.fsType = entry->fsType;
        }
    } else if (!record->mountPoints.empty()) {
        volume.mountPoint = record->mountPoints.front();
    }
    if (volume.mountPoint.empty()) {
        *error = record->device +
                 " is not mounted: as a desktop user, check a volume the desktop has mounted";
        return std::nullopt;
    }
    return DescribeUDisks2Volume(*record, volume, "/sys", error);
}

}  // namespace kov

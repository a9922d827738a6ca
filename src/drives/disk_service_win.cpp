// Disk access on Windows: there is no disk service to go through. An administrator's
// process opens and locks volumes itself; anyone else is refused by the system when the
// volume is opened, and the checker says so with that error.
#include "drives/disk_service.h"

namespace kov {

DiskAccess SetUpDiskAccess() {
    return DiskAccess::Direct;
}

UDisks2Client* DriveListService() {
    return nullptr;
}

std::optional<UDiskInfo> DescribeServiceVolume(UDisks2Client&, const std::string& target,
                                               std::string* error) {
    if (error)
        *error = target + ": this system has no disk service to describe it";
    return std::nullopt;
}

}  // namespace kov

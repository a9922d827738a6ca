/*
 * Resolves a drive letter to the drive list's record, rescanning first so the lookup sees the
 * drives attached now.
 */
#include "drives/drive_target.h"

namespace kov {

std::optional<UDiskInfo> ListedDriveOf(UDiskInfoList& list, char letter, std::string* error) {
    list.Rescan();
    if (const UDiskInfo* drive = list.FindByLetter(letter))
        return *drive;
    if (error)
        *error = std::string("no removable drive ") + letter +
                 ": is listed (kov-udisk-check --list shows the drives)";
    return std::nullopt;
}

}  // namespace kov

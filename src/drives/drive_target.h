// A target that names a drive by its letter, and the one rule for it: such a target is checked
// only as the removable drive the drive list holds under that letter. Every spelling of a
// letter meets the rule, or a fixed disk would be refused as "C:" and checked as "C:\".
// Which spellings name a drive is the platform's (drive_target_linux.cpp,
// drive_target_win.cpp).
#pragma once

#include <optional>
#include <string>

#include "drives/udisk_info.h"
#include "drives/udisk_info_list.h"

namespace kov {

// The letter of the drive target names, upper case; 0 when it names none (a device, a mount
// point, an image file, a simulated drive). On Linux, where letters are the drive list's own,
// only "E:" and "e:" do. On Windows every spelling the system resolves to a drive's volume or
// root does: "E:", "e:", "E:\", "E:/", "\\.\E:", "\\.\E:\", "\\?\E:", and paths that only
// differ from these by what Windows takes away before it opens a path ("E:\\", "\\.\\E:",
// "\\.\E:.", "E:\x\..").
char DriveLetterNamedBy(const std::string& target);

// The record the drive list holds under letter, after a rescan of list; nullopt with
// *error naming the letter when no removable drive holds it.
std::optional<UDiskInfo> ListedDriveOf(UDiskInfoList& list, char letter, std::string* error);

}  // namespace kov

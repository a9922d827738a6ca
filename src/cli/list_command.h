// The removable drives as the command-line checker shows them.
#pragma once

#include <string>
#include <vector>

#include "drives/udisk_info.h"

namespace kov {

// kov-udisk-check --list [--json]: rescans the drive list and prints every drive (a table,
// or a JSON array of objects). Exit status 0, also when there is no drive.
int RunList(bool json);

// The table --list prints: a header line, then one line per drive, columns aligned.
std::string FormatDriveTable(const std::vector<UDiskInfo>& drives);
// The JSON array --list --json prints, one object per drive.
std::string FormatDriveJson(const std::vector<UDiskInfo>& drives);

}  // namespace kov

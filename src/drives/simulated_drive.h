// The drive record of a simulated drive ("sim:..."), as the drive list shows it: the nominal
// size, label and device strings of its description, and the geometry of a FAT32 stick.
#pragma once

#include <optional>
#include <string>

#include "drives/udisk_info.h"

namespace kov {

std::optional<UDiskInfo> SimulatedDriveInfo(const std::string& volumePath, std::string* error);

}  // namespace kov

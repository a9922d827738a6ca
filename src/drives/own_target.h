// The drive record of a target that a registered volume kind serves (a simulated drive,
// "sim:..."), as the drive list shows it: what the kind says of it.
#pragma once

#include <optional>
#include <string>

#include "drives/udisk_info.h"

namespace kov {

// True when a volume kind with a prefix serves target: no device or file of the system.
bool IsOwnTarget(const std::string& target);
// The record of such a target; nullopt with *error set when no kind serves it or the kind
// cannot describe it.
std::optional<UDiskInfo> DescribeOwnTarget(const std::string& target, std::string* error);

}  // namespace kov

// Where a rescan of the drive list looks on Windows: the system's own drive letters, and the
// simulated drives the environment names.
#pragma once

#include <string>
#include <vector>

namespace kov {

struct DriveSources {
    std::vector<std::string> simulated;  // "sim:..." volume paths, on free letters

    // The simulated drives of the environment as it is now.
    static DriveSources FromEnvironment();
};

}  // namespace kov

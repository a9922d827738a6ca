// The local time as the program's messages write it, one file per platform
// (local_time_linux.cpp, local_time_win.cpp): the C library's local-time call differs.
#pragma once

#include <cstdint>
#include <string>

namespace kov {

// "YYYY-MM-DD HH:MM" in local time; "?" when the time cannot be shown.
std::string LocalTimeText(std::uint64_t secondsSinceEpoch);

}  // namespace kov

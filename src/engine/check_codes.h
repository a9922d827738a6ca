// Outcome codes of a check.
#pragma once

#include <cstdint>

namespace kov {

// Outcome of a run, left in CUDiskCheck::m_result. Codes 2 and 5 are never produced; 10 and 11
// come from reaching volumes as a desktop user.
enum CheckResult : int {
    CHECK_OK = 0,
    CHECK_CANCELLED = 1,
    CHECK_LOCK_FAILED = 3,
    CHECK_OPEN_FAILED = 4,
    CHECK_WRITE_PROTECTED = 6,
    CHECK_IO_ERROR = 7,
    CHECK_NO_GEOMETRY = 8,
    CHECK_TOO_SMALL = 9,
    // The volume is opened through the system's disk service, and the user's authorization
    // for it was refused or dismissed, or the service failed: nothing was written.
    CHECK_NOT_AUTHORIZED = 10,
    // The process may not open the volume and has no disk service to ask: it needs root, or
    // the service. Nothing was written.
    CHECK_NO_ACCESS = 11,
};

// The code's name, e.g. "CHECK_OK"; "CHECK_UNKNOWN" for any other value.
const char* CheckResultName(int code);

}  // namespace kov

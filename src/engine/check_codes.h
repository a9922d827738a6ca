// Outcome codes of a check, the messages the worker posts, and the progress marks.
#pragma once

#include <cstdint>

namespace kov {

constexpr std::uint32_t WM_USER = 0x0400;

// Messages between the program's own windows (all WM_USER + n).
constexpr std::uint32_t WM_PAGE_COMMAND = WM_USER + 1234;    // 2258
constexpr std::uint32_t WM_PAGE_DATA = WM_USER + 1235;       // 2259
constexpr std::uint32_t WM_UDISK_ARRIVED = WM_USER + 1237;   // 2261
constexpr std::uint32_t WM_UDISK_REMOVED = WM_USER + 1238;   // 2262
constexpr std::uint32_t WM_CHECK_PROGRESS = WM_USER + 1239;  // 2263
constexpr std::uint32_t WM_CANCEL_DONE = WM_USER + 1241;     // 2265
constexpr std::uint32_t WM_CHECK_DONE = WM_USER + 1242;      // 2266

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

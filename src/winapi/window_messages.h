// The numbers of the messages the program's own windows exchange: pages ask the main window
// to switch or act (WM_PAGE_COMMAND) and hand data to the page shown next (WM_PAGE_DATA), the
// drive watch tells every window that a drive came or went, the checking page's worker posts
// its progress and its end to the page, and the checking page tells the cancel dialog that
// the worker has stopped.
//
// All are WM_USER + n, fixed values so that a message table reads the same on every platform:
//   WM_USER           0x0400
//   WM_PAGE_COMMAND   WM_USER + 1234  (2258)
//   WM_PAGE_DATA      WM_USER + 1235  (2259)
//   WM_UDISK_ARRIVED  WM_USER + 1237  (2261)
//   WM_UDISK_REMOVED  WM_USER + 1238  (2262)
//   WM_CHECK_PROGRESS WM_USER + 1239  (2263)  lParam: progress 0..100
//   WM_CANCEL_DONE    WM_USER + 1241  (2265)
//   WM_CHECK_DONE     WM_USER + 1242  (2266)
#pragma once

#include <cstdint>

namespace kov {

#ifndef WM_USER  // <windows.h> defines it with the same value
constexpr std::uint32_t WM_USER = 0x0400;
#endif

constexpr std::uint32_t WM_PAGE_COMMAND = WM_USER + 1234;
constexpr std::uint32_t WM_PAGE_DATA = WM_USER + 1235;
constexpr std::uint32_t WM_UDISK_ARRIVED = WM_USER + 1237;
constexpr std::uint32_t WM_UDISK_REMOVED = WM_USER + 1238;
constexpr std::uint32_t WM_CHECK_PROGRESS = WM_USER + 1239;
constexpr std::uint32_t WM_CANCEL_DONE = WM_USER + 1241;
constexpr std::uint32_t WM_CHECK_DONE = WM_USER + 1242;

}  // namespace kov

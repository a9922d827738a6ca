// The numbers of the messages the program's own windows exchange: pages ask the main window
// to switch or act (WM_PAGE_COMMAND) and hand data to the page shown next (WM_PAGE_DATA), the
// drive watch tells every window that a drive came or went, and the checking page tells the
// cancel dialog that the worker has stopped. They are window messages, not the checker's:
// the worker's own progress and end messages belong to the checker and stay with it.
//
// All are WM_USER + n, fixed values so that a message table reads the same on every platform:
//   WM_USER           0x0400
//   WM_PAGE_COMMAND   WM_USER + 1234  (2258)
//   WM_PAGE_DATA      WM_USER + 1235  (2259)
//   WM_UDISK_ARRIVED  WM_USER + 1237  (2261)
//   WM_UDISK_REMOVED  WM_USER + 1238  (2262)
//   WM_CANCEL_DONE    WM_USER + 1241  (2265)
#pragma once

#include <cstdint>

// The definitions still sit beside the checker's outcome codes; they move into this header,
// and this include goes, once the checker defines only its own messages.
#include "engine/check_codes.h"

// Page commands: how a page or a modal dialog asks the main window to switch pages. The
// sender allocates a record on the heap and posts it as lParam of WM_PAGE_COMMAND (wParam:
// the sender's window); the main window sends the same record to the target page as
// WM_PAGE_DATA, shows that page and frees the record whatever its code. A page copies what
// it needs during WM_PAGE_DATA.
#pragma once

#include <cstdint>

namespace kov {

// Command codes: the record's first 32-bit field.
constexpr std::uint32_t PAGECMD_START_CHECK = 1;
constexpr std::uint32_t PAGECMD_SHOW_FAILED = 2;
constexpr std::uint32_t PAGECMD_SHOW_NORMAL = 3;
constexpr std::uint32_t PAGECMD_SHOW_SHRUNK = 4;
constexpr std::uint32_t PAGECMD_SHOW_READY = 5;
constexpr std::uint32_t PAGECMD_CANCEL_CONFIRMED = 6;

// Page indices: the pages' positions in the main window's page list.
constexpr int PAGE_READY = 0;
constexpr int PAGE_CHECKING = 1;
constexpr int PAGE_SHRUNK = 2;
constexpr int PAGE_NORMAL = 3;
constexpr int PAGE_FAILED = 4;

// One record for every code; each code reads only its own fields:
//   PAGECMD_START_CHECK                       letter
//   PAGECMD_SHOW_FAILED                       outcome, letter
//   PAGECMD_SHOW_NORMAL, PAGECMD_SHOW_SHRUNK  letter, measured, nominal
//   PAGECMD_SHOW_READY, PAGECMD_CANCEL_CONFIRMED  none
struct PageCommand {
    std::uint32_t command = 0;
    std::int32_t outcome = 0;    // outcome code of the run (CHECK_...)
    char letter = 0;             // upper-case drive letter
    std::uint64_t measured = 0;  // bytes found usable from the start of the drive
    std::uint64_t nominal = 0;   // bytes the system reports for the volume
};

}  // namespace kov

// What the result pages share: posting page commands to the main window, the way back, the
// retest of the same drive, and the retest button that the pages add to their templates.
#pragma once

#include <cstddef>
#include <memory>

#include "pages/page_command.h"
#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

// The retest button's label: the program's word for a check ("鉴定"), as on the start
// button and the risk notice, with the skin's button colour.
inline constexpr char kRetestLabel[] = "[.]color=rgb(77,87,98)[/.]重新鉴定";

// Posts a copy of the record to the main window as WM_PAGE_COMMAND with the sender's window
// in wParam; the main window frees it. When the post cannot be made (no main window) the
// copy is freed here. Answers whether it was posted.
bool PostPageCommand(WindowHandle sender, const PageCommand& command);

// A posted record travels as a bare pointer in a queued message, and a message queued to a
// window that is destroyed first is dropped with its pointer. So every record posted above
// is kept on a list until its window takes it:
// The window's handler takes the record of a WM_PAGE_COMMAND (lParam) and owns it from then.
std::unique_ptr<PageCommand> TakePageCommand(LPARAM lParam);
// Frees the records still on their way to target, a window that is gone and can no longer
// receive them (the main window closed while a page had just posted its command).
std::size_t FreePageCommandsTo(WindowHandle target);

// Back to the ready page.
bool PostShowReady(WindowHandle sender);

// Checking the drive of a result again: PAGECMD_START_CHECK with the letter of its record
// in the drive list, or PAGECMD_SHOW_READY when the drive has left the list.
PageCommand RetestCommand(char letter);

// Adds the retest push button (command IDC_RETEST) to a page at `place` (pixels), before
// the page is skinned so that the skin takes it like the template's buttons. Answers its
// handle, or 0.
WindowHandle AddRetestButton(WindowHandle page, const Rect& place);

}  // namespace kov

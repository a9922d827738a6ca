// The process entry and its run step. The command line is not read: a start with any
// arguments behaves exactly like one without (Qt is not shown them either).
#pragma once

namespace kov {

// Exit code 0 when another instance runs or the main window cannot be made; otherwise the
// value the main window closed with (2 for a close, 1 for OK).
int ProcessEntry(const char* programPath, int showCmd);

// The single-instance check, the main window and the message loop. Returns the loop's
// value, or 0 when the loop does not run.
int RunApplication(int showCmd);

}  // namespace kov

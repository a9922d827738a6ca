// The program's main window, for the windows below it: page commands are posted to it, and
// a press on a page drags it. Set by the main window as it initialises and never cleared;
// 0 before that. UI thread only.
#pragma once

#include "winapi/win_types.h"

namespace kov {

extern WindowHandle g_hMainWnd;

}  // namespace kov

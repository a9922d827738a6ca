#include "shell/main_window.h"

namespace kov {

// Lives here rather than with a main window class, so that it stays when the stand-in
// main window is replaced.
WindowHandle g_hMainWnd = 0;

}  // namespace kov

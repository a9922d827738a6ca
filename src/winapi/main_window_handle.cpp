#include "winapi/main_window_handle.h"

namespace kov {

WindowHandle g_hMainWnd = 0;

}  // namespace kov

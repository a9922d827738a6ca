// The icon a top-level window shows in its caption and in the task bar, for the main window:
// the window layer has no call for it yet (WM_SETICON). One file per platform
// (window_icon_qt.cpp).
#pragma once

#include <vector>

#include "winapi/bitmap.h"
#include "winapi/win_types.h"

namespace kov {

// The window's icon made of its drawings (one per size; null ones are left out). False when
// the handle is not a window.
bool SetWindowIcon(WindowHandle hwnd, const std::vector<Bitmap>& drawings);

}  // namespace kov

// Screenshots of the Windows program's windows under test: what the window system shows of
// a top-level window (its pixels on the screen, children included), read back from the
// screen and written as PNG.
#pragma once

#include <string>

#include "winapi/bitmap.h"
#include "winapi/win_types.h"

namespace kov::test {

// The window's pixels as the screen shows them now, at the window's size; null when the
// handle is not a window.
Bitmap GrabWindow(WindowHandle hwnd);
// Writes a picture as a PNG file; false when it cannot.
bool SavePng(const Bitmap& picture, const std::string& path);

}  // namespace kov::test

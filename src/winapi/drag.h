// Moving a top-level window with the pointer, as the default answer to a press on the
// caption (WM_NCLBUTTONDOWN with HTCAPTION): the window system moves it when it can
// (QWindow::startSystemMove); otherwise the window follows the pointer until the left
// button is released.
#pragma once

#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

// Starts the move of hwnd's top-level window; globalPos is where the button went down.
bool BeginWindowMove(WindowHandle hwnd, const Point& globalPos);
// True while a pointer-following move is running.
bool IsManualMoveActive();

}  // namespace kov

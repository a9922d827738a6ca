// Centring a window. A top-level window is centred on its owner when the owner is visible
// and not minimised, otherwise on the work area of its screen; the result is then kept in
// the work area: the right and bottom edges are pulled back into it first, then the left
// and top edges pushed forward into it. The size never changes. A child window is centred
// in its parent's client area.
#pragma once

#include <optional>

#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

// The rule on plain rectangles: window's new top-left corner (screen coordinates).
Point CenteredTopLeft(const Rect& window, const std::optional<Rect>& owner, const Rect& workArea);

// Centres hwnd on center (0: its owner) by the rule above.
bool CenterWindow(WindowHandle hwnd, WindowHandle center = 0);

}  // namespace kov

// Drawing contexts of WM_ERASEBKGND and WM_PAINT. A window paints into its own off-screen
// surface of its client size, which keeps what was drawn before (as a window's pixels do);
// the window layer copies it to the screen once the messages are handled. The context
// travels as an opaque handle in wParam, valid only while the paint lasts.
#pragma once

#include <cstdint>
#include <functional>

#include "winapi/canvas.h"
#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

using DcHandle = std::uintptr_t;

// The canvas of a live context; null for a stale handle.
Canvas* CanvasFromDc(DcHandle dc);
// The part of the window that needs painting, in client coordinates.
Rect PaintRectFromDc(DcHandle dc);
// The context of the paint the window is in, or 0 outside WM_PAINT.
DcHandle BeginPaint(WindowHandle hwnd, Rect* paintRect = nullptr);

// Draws a window's background in place of the layer's plain one (the default of
// WM_ERASEBKGND), on the erase's canvas; an empty painter gives the background back to the
// layer. False for a window that is not the layer's. The skin engine paints the backgrounds
// of the windows it skins so.
using BackgroundPainter = std::function<void(Canvas& canvas)>;
bool SetBackgroundPainter(WindowHandle hwnd, BackgroundPainter painter);

}  // namespace kov

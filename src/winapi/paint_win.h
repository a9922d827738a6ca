// The Win32 layer's paint contexts: a window's surface lent out under a handle for the length
// of one paint, drawn on by a software canvas, and copied to the screen afterwards.
#pragma once

#include "winapi/windows_h.h"

#include "winapi/bitmap.h"
#include "winapi/paint.h"

namespace kov::win32 {

class PaintContextScope {
public:
    PaintContextScope(WindowHandle hwnd, Bitmap* surface, const Rect& rect);
    ~PaintContextScope();
    PaintContextScope(const PaintContextScope&) = delete;
    PaintContextScope& operator=(const PaintContextScope&) = delete;

    DcHandle dc() const { return m_dc; }

private:
    DcHandle m_dc = 0;
};

// Copies a surface to a device context at (0, 0), opaque.
void BlitSurface(HDC hdc, const Bitmap& surface);

}  // namespace kov::win32

// The Qt window layer's side of paint contexts: one paint of one window lends the window's
// off-screen surface out under a handle (DcHandle) for the length of the paint; the handle's
// canvas (CanvasFromDc) draws on it. The surface may be a QImage of its own or one over a
// Bitmap's pixels (WrapBitmap), which then receives the drawing.
#pragma once

#include <QImage>
#include <QRect>

#include "winapi/paint.h"

namespace kov {

class PaintScope {
public:
    PaintScope(WindowHandle hwnd, QImage* surface, const QRect& rect);
    PaintScope(WindowHandle hwnd, QImage* surface, const Rect& rect);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    DcHandle dc() const { return m_dc; }
    // Ends drawing and gives the finished surface.
    const QImage& finish();

private:
    DcHandle m_dc = 0;
};

}  // namespace kov

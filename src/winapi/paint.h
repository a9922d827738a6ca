// Drawing contexts of WM_ERASEBKGND and WM_PAINT. A window paints into its own off-screen
// surface of its client size, which keeps what was drawn before (as a window's pixels do);
// the window layer copies it to the screen once the messages are handled. The context
// travels as an opaque handle in wParam, valid only while the paint lasts.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>

#include "winapi/win_types.h"

class QPainter;

namespace kov {

using DcHandle = std::uintptr_t;

// The painter of a live context, begun on first use; null for a stale handle.
QPainter* PainterFromDc(DcHandle dc);
// The surface of a live context (its painter is ended first, so the image may be used
// directly); null for a stale handle.
QImage* ImageFromDc(DcHandle dc);
// The part of the window that needs painting, in client coordinates.
QRect PaintRectFromDc(DcHandle dc);
// The context of the paint the window is in, or 0 outside WM_PAINT.
DcHandle BeginPaint(WindowHandle hwnd, QRect* paintRect = nullptr);

// One paint of one window: lends the window's surface out under a handle for the length
// of the paint.
class PaintScope {
public:
    PaintScope(WindowHandle hwnd, QImage* surface, const QRect& rect);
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

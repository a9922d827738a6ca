// What the custom-drawn windows share: a plain child window (WS_CHILD, visible, clipping
// siblings and children) whose every paint is drawn off-screen at the client size and then
// copied to the window in one step, with the shared background surface copied behind it
// first. Erasing is suppressed, so animations do not flicker.
#pragma once

#include "winapi/window.h"

namespace kov {

class CXCustomDrawWnd : public CWindowBase {
public:
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Draws the window as its next paint would (background copy included), for tests and
    // screenshots.
    Bitmap Render();

protected:
    // The window's own drawing on the off-screen surface, after the background.
    virtual void DrawContent(Canvas& painter, const Size& size) = 0;
    // Redraw at once (invalidate, erase, update now).
    void RedrawNow();

private:
    void PaintOffscreen(Bitmap* target);
};

// Copies the part of the shared background surface that lies behind a window: its top-left
// corner in the client area of its parent's parent (the main window). Nothing without the
// surface.
void CopyCachedBackground(WindowHandle hwnd, Canvas& painter, const Size& size);

}  // namespace kov

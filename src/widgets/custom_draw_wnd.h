// What the custom-drawn windows share: a plain child window (WS_CHILD, visible, clipping
// siblings and children) whose every paint is drawn off-screen at the client size and then
// copied to the window in one step, with the shared background surface copied behind it
// first. Erasing is suppressed, so animations do not flicker.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>

#include "winapi/window.h"

namespace kov {

class CXCustomDrawWnd : public CWindowBase {
public:
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Draws the window as its next paint would (background copy included), for tests and
    // screenshots.
    QImage Render();

protected:
    // The window's own drawing on the off-screen surface, after the background.
    virtual void DrawContent(QPainter& painter, const QSize& size) = 0;
    // Redraw at once (invalidate, erase, update now).
    void RedrawNow();

private:
    void PaintOffscreen(QImage* target);
};

// Copies the part of the shared background surface that lies behind a window: its top-left
// corner in the client area of its parent's parent (the main window). Nothing without the
// surface.
void CopyCachedBackground(WindowHandle hwnd, QPainter& painter, const QSize& size);

}  // namespace kov

// A skinned window on the Win32 window layer: a native window is the HWND, which is also the
// layer's handle. The skin subclasses its window (comctl32's window subclasses, which chain
// in front of the layer's window procedure) to hear of its size, place and text changing,
// and goes with the window at WM_NCDESTROY. It draws through the painters the host puts into
// the layer, and may shape the top-level window itself.
#pragma once

#include "winapi/windows_h.h"

#include "skin/engine/window_skin.h"
#include "winapi/bitmap.h"

namespace kov::vantle {

class Win32WindowSkin : public WindowSkin {
public:
    ~Win32WindowSkin() override;

    HWND Hwnd() const { return static_cast<HWND>(m_native); }
    void Repaint() override;

protected:
    Win32WindowSkin(Engine* engine, WindowHandle hwnd, SkinKind kind);

    bool Contains(const WindowSkin* other) const override;
    // The window's size or place changed.
    virtual void Resized() {}
    virtual void Moved() {}
    // The window's text changed.
    virtual void TextChanged() {}

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
};

// The window's text as the system holds it (the layer keeps it there too).
std::string WindowText(HWND hwnd);
// The window's client size.
Size ClientSize(HWND hwnd);
// The region of the pixels of a picture that are at least half opaque, in its coordinates;
// null for a picture with none.
HRGN RegionFromAlpha(const Bitmap& picture);
// Copies a picture to a device context at (0, 0).
void BlitBitmap(HDC hdc, const Bitmap& picture);

}  // namespace kov::vantle

// The plain controls of the Win32 window layer: the layer's own labels, links and push
// buttons get a painter that draws their text with the plain rich text (the markup block
// applied and hidden) and a button's image strip, in place of the layer's default look.
#include "winapi/windows_h.h"

#include <algorithm>
#include <map>

#include "widgets/nine_slice.h"
#include "widgets/plain_controls.h"
#include "widgets/plain_rich_text.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Face margins for the nine-slice drawing, the same as in the Qt layer.
constexpr int kButtonMargin = 4;  // the button faces' corners stay within 4 pixels

struct Strip {
    Bitmap image;
    int frames = 0;
};

// The strips, keyed by window handle. The map is a function-local static, so it is built on first
// use.
std::map<WindowHandle, Strip>& Strips() {
    static std::map<WindowHandle, Strip> strips;
    return strips;
}

// Same priority as in the Qt layer: disabled, then pressed, then hover. The result is capped at
// the strip's last frame.
int FrameFor(const win32::ControlLook& look, int frames) {
    int state = 0;
    if (!look.enabled)
        state = 3;
    else if (look.pressed)
        state = 2;
    else if (look.hover)
        state = 1;
    return std::min(state, frames - 1);
}

// A face drawn for another size keeps its corners (widgets/nine_slice.h).
void DrawFace(Canvas& canvas, const Bitmap& image, const Rect& source, const Rect& target) {
    ForEachNineSlicePart(source, target, kButtonMargin, [&](const Rect& to, const Rect& from) {
        canvas.DrawBitmap(to, image, from);
    });
}

// Installed as a control's painter by TakeOver. The text box is the whole surface. The ink is
// black, or grey for a disabled control; an enabled link is blue instead.
void PaintPlainly(WindowHandle control, Canvas& canvas, const win32::ControlLook& look) {
    const Rect box(Point(0, 0), canvas.SurfaceSize());
    const Color ink = look.enabled ? Color(0, 0, 0) : Color(109, 109, 109);
    PlainRichText text(GetWindowFont(control));
    text.SetBox(box);
    text.SetText(GetWindowText(control));
    switch (look.kind) {
        case ControlKind::Label:
        case ControlKind::Link:
            text.SetTextColor(look.kind == ControlKind::Link && look.enabled ? Color(0, 0, 255)
                                                                             : ink);
            text.Draw(&canvas, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
            return;
        case ControlKind::PushButton: {
            auto it = Strips().find(control);
            if (it != Strips().end() && !it->second.image.isNull() && it->second.frames > 0) {
                const Strip& s = it->second;
                const int fw = s.image.width() / s.frames;
                DrawFace(canvas, s.image,
                         Rect(FrameFor(look, s.frames) * fw, 0, fw, s.image.height()), box);
            } else {
                // The layer's own face, without its text.
                win32::ControlLook face = look;
                // The layer's default painter would draw the window text, so that text is emptied
                // in the window data for the call and then restored. This keeps the plain text
                // from being drawn twice, and leaves GetWindowText unchanged afterwards.
                const std::string saved = GetWindowText(control);
                if (win32::WindowData* d = win32::Data(control)) {
                    d->text.clear();
                    win32::PaintControlDefault(control, canvas, face);
                    d->text = saved;
                }
            }
            text.SetTextColor(ink);
            text.Draw(&canvas, kRichTextSingleLine, 3, kRichTextMarkup);
            return;
        }
        case ControlKind::Picture:
            win32::PaintControlDefault(control, canvas, look);
            return;
    }
}

// Pictures and non-controls are refused. An already-installed painter is left as it is, but the
// call still answers true, so repeated passes count the control each time. The invalidation makes
// the new painter visible at once.
bool TakeOver(WindowHandle control) {
    win32::WindowData* d = win32::Data(control);
    if (!d || !d->isControl || d->kind == ControlKind::Picture)
        return false;
    if (!d->painter) {
        d->painter = PaintPlainly;
        InvalidateRect(control, nullptr, true);
    }
    return true;
}

}  // namespace

int PresentControlsPlainly(WindowHandle dialog) {
    if (!win32::Data(dialog))
        return 0;
    int taken = 0;
    for (WindowHandle child : GetChildWindows(dialog)) {
        const std::string cls = GetClassName(child);
        if ((cls == "Static" || cls == "HyperLink" || cls == "Button") && TakeOver(child))
            ++taken;
    }
    return taken;
}

bool SetPlainButtonImage(WindowHandle button, const Bitmap& strip, int frames) {
    win32::WindowData* d = win32::Data(button);
    if (!d || !d->isControl || d->kind != ControlKind::PushButton || strip.isNull() || frames <= 0)
        return false;
    // The control is already known to be a push button, so TakeOver cannot refuse it here.
    TakeOver(button);
    Strips()[button] = Strip{strip, frames};
    InvalidateRect(button, nullptr, true);
    return true;
}

int PlainButtonFrame(WindowHandle button) {
    win32::WindowData* d = win32::Data(button);
    auto it = Strips().find(button);
    if (!d || it == Strips().end())
        return -1;
    // The hover and pressed flags come from the layer's data; the enabled flag comes from Win32.
    const win32::ControlLook look{d->kind, d->hover, d->pressed,
                                  ::IsWindowEnabled(win32::H(button)) != 0};
    return FrameFor(look, it->second.frames);
}

void GivePlainFrame(WindowHandle hwnd) {
    win32::WindowData* d = win32::Data(hwnd);
    // Child windows are left alone, and so is any window that already has a caption.
    if (!d || d->info.child)
        return;
    HWND h = win32::H(hwnd);
    const LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
    if (style & WS_CAPTION)
        return;
    // The same client area inside the system's frame and caption.
    RECT client;
    ::GetClientRect(h, &client);
    // The popup style is dropped; the caption, system menu and minimise box are added. There is no
    // maximise box.
    const DWORD framed =
        static_cast<DWORD>((style & ~WS_POPUP) | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    ::SetWindowLongPtrW(h, GWL_STYLE, framed);
    // The client rectangle is grown to the outer size for the new style, so a 400 x 300 client
    // area keeps its size inside the frame. SWP_FRAMECHANGED makes the system recompute the frame.
    RECT outer = client;
    ::AdjustWindowRectEx(&outer, framed, FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE)));
    ::SetWindowPos(h, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace kov

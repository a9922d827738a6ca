/*
 * Creates controls as windows of the Win32 layer and paints them. CreateControl fills a WindowData
 * with the kind, id, text and parent's font, then creates a clipped child window.
 * PaintControlDefault later reads the same data to draw labels, links, pictures and push buttons
 * on a canvas.
 */
#include "winapi/windows_h.h"

#include "winapi/controls.h"
#include "winapi/dialog_template.h"
#include "winapi/win32_layer.h"

namespace kov {

using namespace win32;

WindowHandle CreateControl(WindowHandle parent, ControlKind kind, int id, const std::string& text,
                           const Rect& rect, bool visible) {
    if (!Data(parent))
        return 0;
    WindowData data;
    data.isControl = true;
    data.kind = kind;
    data.info.className = ControlClassName(kind);
    data.info.id = id;
    data.info.parent = parent;
    data.info.child = true;
    data.text = text;
    // The control takes the parent's font as it is at creation; a link gets the same font
    // underlined.
    data.font = GetWindowFont(parent);
    if (kind == ControlKind::Link)
        data.font.underline = true;
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    const WindowHandle hwnd = CreateLayerWindow(std::move(data), style, 0, rect, parent);
    // Also stored as the system window id, which GetDlgCtrlID reads.
    if (hwnd)
        ::SetWindowLongPtrW(H(hwnd), GWLP_ID, id);
    return hwnd;
}

namespace win32 {

// Does nothing for a handle without layer data. Text is black, or grey (109, 109, 109) when
// disabled.
void PaintControlDefault(WindowHandle control, Canvas& canvas, const ControlLook& look) {
    WindowData* d = Data(control);
    if (!d)
        return;
    const Rect box(Point(0, 0), canvas.SurfaceSize());
    const Color text = look.enabled ? Color(0, 0, 0) : Color(109, 109, 109);
    switch (look.kind) {
        case ControlKind::Label:
            canvas.DrawText(box, d->text, d->font, text,
                            kTextAlignLeft | kTextAlignTop | kTextWordWrap);
            break;
        case ControlKind::Link:
            // A disabled link loses its blue and draws in the same grey as a disabled label.
            canvas.DrawText(box, d->text, d->font, look.enabled ? Color(0, 0, 255) : text,
                            kTextAlignLeft | kTextAlignTop | kTextWordWrap);
            break;
        case ControlKind::Picture:
            if (!d->picture.isNull())
                canvas.DrawBitmap(Point(0, 0), d->picture);
            break;
        case ControlKind::PushButton: {
            // The plain push button of the system's light theme.
            Color face(225, 225, 225), border(173, 173, 173);
            // Disabled wins over pressed, and pressed over hover. The border colour fills the
            // whole box and the face is inset by one pixel, leaving a one-pixel border.
            if (!look.enabled) {
                face = Color(204, 204, 204);
                border = Color(191, 191, 191);
            } else if (look.pressed) {
                face = Color(204, 228, 247);
                border = Color(0, 84, 153);
            } else if (look.hover) {
                face = Color(229, 241, 251);
                border = Color(0, 120, 215);
            }
            canvas.FillRect(box, border);
            canvas.FillRect(box.adjusted(1, 1, -1, -1), face);
            canvas.DrawText(box, d->text, d->font, text, kTextAlignCenter | kTextSingleLine);
            break;
        }
    }
}

}  // namespace win32
}  // namespace kov

/*
 * Sets a window's caption and task-bar icons on Win32. SetWindowIcon picks the non-null drawings
 * whose widths are nearest 16 and 32 pixels and sends each one as WM_SETICON. MakeIcon builds each
 * icon from a 32-bit top-down DIB section with straight alpha and a blank mask.
 */
#include "winapi/windows_h.h"

#include "shell/window_icon.h"
#include "winapi/win32_layer.h"

namespace kov {
namespace {

// An icon of one drawing: its colours with their alpha, and an empty mask (the alpha says
// what is transparent).
HICON MakeIcon(const Bitmap& drawing) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = drawing.width();
    // A negative height makes the rows run top-down, so row y of the drawing is row y of bits.
    header.bV5Height = -drawing.height();
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    // Without the DIB section no icon is made, and nullptr is sent as the icon.
    if (!color)
        return nullptr;
    // Icons take straight (not premultiplied) alpha.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x) {
            const std::uint32_t p = drawing.Pixel(x, y);
            const std::uint32_t a = p >> 24;
            std::uint32_t v = p;
            // Fully clear and fully opaque pixels are kept; the others are divided by alpha. For
            // example, a = 128 with c = 64 gives 64 * 255 / 128 = 127, and c = 200 gives 398,
            // clamped to 255.
            if (a != 0 && a != 255) {
                const auto un = [a](std::uint32_t c) {
                    return std::min<std::uint32_t>(c * 255 / a, 255);
                };
                v = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
                    un(p & 0xFF);
            }
            out[y * drawing.width() + x] = v;
        }
    HBITMAP mask = ::CreateBitmap(drawing.width(), drawing.height(), 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    // The icon holds its own copies of the bitmaps, so both are deleted right after.
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return icon;
}

}  // namespace

bool SetWindowIcon(WindowHandle hwnd, const std::vector<Bitmap>& drawings) {
    if (!win32::Data(hwnd))
        return false;
    // The caption takes the small icon, the task bar and Alt+Tab the big one: the drawings
    // nearest 16 and 32 pixels.
    const Bitmap* small = nullptr;
    const Bitmap* big = nullptr;
    for (const Bitmap& d : drawings) {
        if (d.isNull())
            continue;
        // Only a strictly nearer width replaces the choice, so ties keep the earlier drawing.
        // Widths 16, 24 and 48 give small 16 and big 24, and a single drawing serves as both.
        if (!small || std::abs(d.width() - 16) < std::abs(small->width() - 16))
            small = &d;
        if (!big || std::abs(d.width() - 32) < std::abs(big->width() - 32))
            big = &d;
    }
    if (small)
        ::SendMessageW(win32::H(hwnd), WM_SETICON, ICON_SMALL,
                       reinterpret_cast<LPARAM>(MakeIcon(*small)));
    if (big)
        ::SendMessageW(win32::H(hwnd), WM_SETICON, ICON_BIG,
                       reinterpret_cast<LPARAM>(MakeIcon(*big)));
    return true;
}

}  // namespace kov

/*
 * Win32 side of a skinned window, plus drawing helpers. The constructor subclasses the window with
 * this skin as reference data, so SubclassProc gets the skin back with each message. It forwards
 * size, move and text changes to the kind's hooks after default handling, and deletes the skin at
 * WM_NCDESTROY. The free functions read a window's text and client size, build a window region
 * from a picture's alpha, and copy a picture to a device context.
 */
#include "skin/engine/window_skin_win.h"

#include <commctrl.h>

#include <vector>

#include "skin/engine/engine.h"
#include "winapi/utf16_win.h"

namespace kov::vantle {
namespace {

// The subclass id of the engine's skins.
constexpr UINT_PTR kSkinSubclass = 0x564E544C;  // "VNTL"

}  // namespace

Win32WindowSkin::Win32WindowSkin(Engine* engine, WindowHandle hwnd, SkinKind kind)
    : WindowSkin(engine, hwnd, reinterpret_cast<NativeWindow>(hwnd), kind) {
    ::SetWindowSubclass(Hwnd(), SubclassProc, kSkinSubclass, reinterpret_cast<DWORD_PTR>(this));
}

Win32WindowSkin::~Win32WindowSkin() {
    ::RemoveWindowSubclass(Hwnd(), SubclassProc, kSkinSubclass);
}

// Repainting goes through the engine's host; when there is no host, nothing is invalidated.
void Win32WindowSkin::Repaint() {
    if (SkinHost* host = m_engine->Host())
        host->Invalidate(m_hwnd, true);
}

bool Win32WindowSkin::Contains(const WindowSkin* other) const {
    return ::IsChild(Hwnd(), static_cast<HWND>(other->Native())) != 0;
}

LRESULT CALLBACK Win32WindowSkin::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR, DWORD_PTR self) {
    auto* skin = reinterpret_cast<Win32WindowSkin*>(self);
    switch (msg) {
        // Default handling runs first in each case, so the hooks see the window already changed; a
        // minimize produces no Resized call.
        case WM_SIZE: {
            const LRESULT result = ::DefSubclassProc(hwnd, msg, wParam, lParam);
            if (wParam != SIZE_MINIMIZED)
                skin->Resized();
            return result;
        }
        case WM_MOVE: {
            const LRESULT result = ::DefSubclassProc(hwnd, msg, wParam, lParam);
            skin->Moved();
            return result;
        }
        case WM_SETTEXT: {
            const LRESULT result = ::DefSubclassProc(hwnd, msg, wParam, lParam);
            skin->TextChanged();
            return result;
        }
        case WM_NCDESTROY:
            // The skin goes with its window; the layer forgets the window after this.
            delete skin;
            return ::DefSubclassProc(hwnd, msg, wParam, lParam);
        default:
            return ::DefSubclassProc(hwnd, msg, wParam, lParam);
    }
}

std::string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    // Leaves one wide char of room for the terminator that GetWindowTextW writes. The count
    // copied, not length, bounds the text handed to Narrow; an empty or unreadable text returns an
    // empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    return Narrow(text.data(), copied);
}

// The client rectangle is in the window's own client coordinates, so its extent is the size.
Size ClientSize(HWND hwnd) {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

HRGN RegionFromAlpha(const Bitmap& picture) {
    // One rectangle per run of opaque pixels in a row, handed to the system at once.
    std::vector<RECT> runs;
    for (int y = 0; y < picture.height(); ++y) {
        int x = 0;
        while (x < picture.width()) {
            // Alpha is the top byte of each 32-bit pixel, and 128 or more counts as opaque. For
            // example, a row with alphas 0, 200, 255, 10, 130 gives the runs [1,3) and [4,5).
            while (x < picture.width() && (picture.Pixel(x, y) >> 24) < 128)
                ++x;
            const int start = x;
            while (x < picture.width() && (picture.Pixel(x, y) >> 24) >= 128)
                ++x;
            if (x > start)
                runs.push_back(RECT{start, y, x, y + 1});
        }
    }
    if (runs.empty())
        return nullptr;
    // RGNDATA is its header followed directly by the rectangles, so one buffer holds both; the
    // caller owns the region that is returned.
    std::vector<char> buffer(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(runs.size());
    data->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, picture.width(), picture.height()};
    std::copy(runs.begin(), runs.end(), reinterpret_cast<RECT*>(data->Buffer));
    return ::ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

void BlitBitmap(HDC hdc, const Bitmap& picture) {
    // A null picture draws nothing.
    if (picture.isNull())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width();
    info.bmiHeader.biHeight = -picture.height();  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(
        hdc, 0, 0, static_cast<DWORD>(picture.width()), static_cast<DWORD>(picture.height()), 0, 0,
        0, static_cast<UINT>(picture.height()), picture.Pixels(), &info, DIB_RGB_COLORS);
}

}  // namespace kov::vantle

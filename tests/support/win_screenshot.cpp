/*
 * Captures a window's on-screen pixels into a Bitmap and writes a Bitmap out as a PNG through WIC.
 * GrabWindow copies the window's screen rectangle into a top-down 32-bit DIB section, then reads
 * it back word by word with the alpha byte forced on. SavePng initializes COM for the length of
 * one call and chains the WIC steps: factory, file stream, PNG encoder, then one frame. The two
 * functions share no state, so a grab can be saved directly, its words handed to the encoder as
 * 32-bit BGRA.
 */
#include "winapi/windows_h.h"

#include <objbase.h>
#include <wincodec.h>

#include "support/win_screenshot.h"
#include "winapi/com_ptr_win.h"
#include "winapi/utf16_win.h"

namespace kov::test {
Bitmap GrabWindow(WindowHandle hwnd) {
    HWND h = reinterpret_cast<HWND>(hwnd);
    RECT r;
    // A zero-width or zero-height rectangle returns a null Bitmap, so the DIB section below is
    // never created with a size of zero.
    if (!::IsWindow(h) || !::GetWindowRect(h, &r) || r.right <= r.left || r.bottom <= r.top)
        return {};
    const int w = r.right - r.left;
    const int hgt = r.bottom - r.top;
    Bitmap out(w, hgt);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row y starts at word y * w, which is what
    // pixels[y * w + x] assumes; a positive height would flip the picture.
    info.bmiHeader.biHeight = -hgt;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row is exactly w * 4 bytes with no padding, so the flat indexing below needs no
    // stride.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DIB is selected into the memory context so that BitBlt writes straight into the bits
    // memory.
    HGDIOBJ old = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, w, hgt, screen, r.left, r.top, SRCCOPY);
    ::GdiFlush();
    // GdiFlush has completed any batched GDI work, so bits now holds the copied screen pixels.
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
            out.SetPixel(x, y, pixels[y * w + x] | 0xFF000000u);  // the screen is opaque
    ::SelectObject(memory, old);
    ::DeleteObject(dib);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return out;
}

bool SavePng(const Bitmap& picture, const std::string& path) {
    if (picture.isNull())
        return false;
    // S_FALSE (already initialized on this thread) still counts as SUCCEEDED and is balanced at
    // the end; a failure such as a different apartment mode is never undone.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    {
        // The COM pointers live in this inner scope so they are released before CoUninitialize
        // runs.
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame;
        // This is passed by pointer because the encoder may write back the format it will actually
        // use.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        const UINT w = static_cast<UINT>(picture.width());
        const UINT h = static_cast<UINT>(picture.height());
        // The && chain stops at the first failing step and leaves ok false; for a 410 x 88 picture
        // the stride is 1640 bytes and the buffer 144320 bytes, and the frame is committed before
        // the encoder.
        ok = SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory,
                                          reinterpret_cast<void**>(&factory))) &&
             SUCCEEDED(factory->CreateStream(&stream)) &&
             SUCCEEDED(stream->InitializeFromFilename(Widen(path).c_str(), GENERIC_WRITE)) &&
             SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
             SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
             SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
             SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(w, h)) &&
             SUCCEEDED(frame->SetPixelFormat(&format)) &&
             SUCCEEDED(frame->WritePixels(
                 h, w * 4, w * h * 4,
                 reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(picture.Pixels())))) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (SUCCEEDED(init))
        ::CoUninitialize();
    return ok;
}

}  // namespace kov::test

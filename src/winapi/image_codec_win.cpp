// Pictures on Windows through the Windows Imaging Component: decoded, converted to 32-bit
// premultiplied BGRA (the Bitmap's own layout) and copied row by row.
#include "winapi/windows_h.h"

#include <objbase.h>
#include <wincodec.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "winapi/com_ptr_win.h"
#include "winapi/image_codec.h"

namespace kov {
Bitmap DecodeImage(const std::string& bytes) {
    // Refuses empty input and input over 0x7FFFFFFF bytes, which would not fit the DWORD length
    // cast below.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return {};
    // COM may already be set up by the program (apartment or not); either way it works here.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Bitmap out;
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory,
                                         reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromMemory(
                reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                static_cast<DWORD>(bytes.size()))) &&
            SUCCEEDED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                       WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) &&
            SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0 &&
            width <= 16384 && height <= 16384) {
            Bitmap bitmap(static_cast<int>(width), static_cast<int>(height));
            // The stride is width × 4 bytes for 32-bit pixels; out is set only when the copy
            // succeeds, otherwise it stays null.
            if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                                reinterpret_cast<BYTE*>(bitmap.Pixels()))))
                out = std::move(bitmap);
        }
    }
    // COM is uninitialized only when this call's CoInitializeEx succeeded, so each successful init
    // is balanced and a failed one (such as a different threading mode) is left alone.
    if (SUCCEEDED(init))
        ::CoUninitialize();
    return out;
}

Bitmap LoadImageFile(const std::string& path) {
    // u8path reads the path as UTF-8; the whole file is read into memory and decoded from bytes.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeImage(bytes);
}

}  // namespace kov

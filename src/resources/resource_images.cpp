/*
 * Turns image sources into pictures: a parsed resource address typed PNG loads and decodes that
 * module's embedded bytes, any other parsed address gives a null picture, and other non-empty text
 * is read as an image file.
 */
#include "resources/resource_images.h"

#include <cctype>

#include "base/resource_source.h"
#include "winapi/image_codec.h"

namespace kov {

std::string ImageSource(ModuleHandle module, int id, const char* type) {
    return FormatResourceSource(module, type, id);
}

Bitmap LoadResourcePng(ModuleHandle module, int id) {
    InitProgramResources();
    if (id <= 0)
        return {};
    // The same bytes the skin engine reads the picture from.
    std::string bytes;
    if (!LoadModuleResource(module, "PNG", id, &bytes))
        return {};
    return DecodeImage(bytes);
}

Bitmap LoadImageSource(const std::string& source) {
    ResourceSource address;
    if (ParseResourceSource(source, &address)) {
        // The type matches PNG in any letter case, so png passes too.
        bool png = address.type.size() == 3;
        for (std::size_t i = 0; png && i < 3; ++i)
            png = std::toupper(static_cast<unsigned char>(address.type[i])) == "PNG"[i];
        return png ? LoadResourcePng(address.module, address.id) : Bitmap();
    }
    // A resource-scheme source that failed to parse is not read as a file path.
    if (source.empty() || HasResourceScheme(source))
        return {};
    return LoadImageFile(source);
}

}  // namespace kov

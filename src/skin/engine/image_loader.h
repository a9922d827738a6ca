// Reading images from image sources (base/resource_source.h). A resource source is the
// resource its module embeds, found through the window layer's module registry. A file path
// that is absolute is read from disk, else from the skin packages; a relative one is taken
// from the skin folder first, then from the default package. Decoded images are kept per
// source until the skin changes.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "winapi/bitmap.h"
#include "winapi/module.h"

namespace kov {
class SkinHost;
}

namespace kov::vantle {

class ZipPackageStore;

// The longest side of a picture of a skin.
constexpr int kMaxImageSide = 8192;

// Decodes a picture's bytes with the platform's decoder (image_decode_*.cpp); a null image
// when they are not a picture or a side is longer than maxSide, which is refused before its
// pixels are allocated where the decoder allows.
Bitmap DecodePicture(const std::string& bytes, int maxSide);

class ImageLoader {
public:
    explicit ImageLoader(ZipPackageStore* store) : m_store(store) {}

    void SetHost(SkinHost* host) { m_host = host; }
    void SetSkinFolder(const std::string& folder) { m_skinFolder = folder; }
    const std::string& SkinFolder() const { return m_skinFolder; }
    // A null image when the source cannot be read or decoded.
    Bitmap Load(const std::string& source);
    void ClearCache() { m_cache.clear(); }

    // The bytes of a file of the skin: disk first, then the packages. False when absent or
    // larger than maxBytes.
    bool ReadSkinFile(const std::string& path, std::size_t maxBytes, std::string* bytes) const;

private:
    Bitmap Decode(const std::string& source) const;

    SkinHost* m_host = nullptr;
    ZipPackageStore* m_store;
    std::string m_skinFolder;
    std::map<std::string, Bitmap> m_cache;
};

}  // namespace kov::vantle

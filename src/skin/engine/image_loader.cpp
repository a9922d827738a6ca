/*
 * Finds and decodes a skin's pictures. Load looks in the per-source cache first, then Decode picks
 * a route: a resource source is fetched from its module through the host, any other string with
 * the resource scheme is refused, and everything else is read by ReadSkinFile from disk or the
 * package store. Both routes end in DecodeBytes, which caps the file size and the picture's sides.
 * Only non-null images are cached, so a source that failed is tried again on each Load.
 */
#include "skin/engine/image_loader.h"

#include "base/capped_file.h"
#include "base/resource_source.h"
#include "skin/engine/package_store.h"
#include "skin/engine/skin_paths.h"
#include "skin/skin_host.h"

namespace kov::vantle {
namespace {

// Pictures of a skin are small; a larger file is not a picture of ours.
constexpr std::size_t kMaxImageFileBytes = 16u << 20;

// The cap is 16 MiB; larger input is refused before decoding.
Bitmap DecodeBytes(const std::string& bytes) {
    if (bytes.size() > kMaxImageFileBytes)
        return {};
    return DecodePicture(bytes, kMaxImageSide);
}

}  // namespace

bool ImageLoader::ReadSkinFile(const std::string& path, std::size_t maxBytes,
                               std::string* bytes) const {
    if (path.empty())
        return false;
    std::string full = path;
    if (!IsAbsolutePath(full)) {
        if (!m_skinFolder.empty()) {
            const CappedRead read = ReadCappedFile(m_skinFolder + "/" + path, maxBytes, bytes);
            // A file that exists but is too large or unreadable does not fall back to the
            // packages.
            if (read != CappedRead::Missing)
                return read == CappedRead::Read;
            // Packages are searched under the same joined name as the disk file.
            if (const std::string* packed =
                    m_store ? m_store->Find(m_skinFolder + "/" + path) : nullptr) {
                if (packed->size() > maxBytes)
                    return false;
                *bytes = *packed;
                return true;
            }
        }
        // Relative names also reach the default package.
    } else {
        const CappedRead read = ReadCappedFile(full, maxBytes, bytes);
        if (read != CappedRead::Missing)
            return read == CappedRead::Read;
    }
    // For a relative path, full is still the bare name here, so this looks it up in the default
    // package.
    const std::string* packed = m_store ? m_store->Find(full) : nullptr;
    if (!packed || packed->size() > maxBytes)
        return false;
    *bytes = *packed;
    return true;
}

Bitmap ImageLoader::Decode(const std::string& source) const {
    ResourceSource res;
    std::string bytes;
    if (ParseResourceSource(source, &res)) {
        if (!m_host || !m_host->ModuleResource(res.module, res.type, res.id, &bytes))
            return {};
        return DecodeBytes(bytes);
    }
    if (HasResourceScheme(source))
        return {};
    if (!ReadSkinFile(source, kMaxImageFileBytes, &bytes))
        return {};
    return DecodeBytes(bytes);
}

Bitmap ImageLoader::Load(const std::string& source) {
    if (source.empty())
        return {};
    auto it = m_cache.find(source);
    if (it != m_cache.end())
        return it->second;
    Bitmap image = Decode(source);
    // A failed decode is not cached, so later loads retry it.
    if (!image.isNull())
        m_cache.emplace(source, image);
    return image;
}

}  // namespace kov::vantle

// Reading images from image sources. A source is either "res://<module>/<type>/<id>"
// (scheme in any case): the resource the module embeds, found through the window layer's
// module registry; or a file path: an absolute path is read from disk, else from the skin
// packages; a relative path is taken from the skin folder first, then from the default
// package. Decoded images are kept per source until the skin changes.
#pragma once

#include <QImage>

#include <functional>
#include <map>
#include <string>

#include "platform/module.h"

namespace kov {
class SkinHost;
}

namespace kov::vantle {

class ZipPackageStore;

struct ResourceSource {
    ModuleHandle module = 0;
    std::string type;
    int id = 0;
};

// Parses "res://<module>/<type>/<id>"; false for anything else (a file path included).
bool ParseResourceSource(const std::string& source, ResourceSource* out);
bool HasResourceScheme(const std::string& source);

class ImageLoader {
public:
    explicit ImageLoader(ZipPackageStore* store) : m_store(store) {}

    void SetHost(SkinHost* host) { m_host = host; }
    void SetSkinFolder(const std::string& folder) { m_skinFolder = folder; }
    const std::string& SkinFolder() const { return m_skinFolder; }
    // A null image when the source cannot be read or decoded.
    QImage Load(const std::string& source);
    void ClearCache() { m_cache.clear(); }

    // The bytes of a file of the skin: disk first, then the packages. False when absent or
    // larger than maxBytes.
    bool ReadSkinFile(const std::string& path, std::size_t maxBytes, std::string* bytes) const;

private:
    QImage Decode(const std::string& source) const;

    SkinHost* m_host = nullptr;
    ZipPackageStore* m_store;
    std::string m_skinFolder;
    std::map<std::string, QImage> m_cache;
};

}  // namespace kov::vantle

#include "skin/engine/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>

#include "skin/engine/package_store.h"
#include "skin/skin_host.h"

namespace kov::vantle {
namespace {

// Pictures of a skin are small; a larger file is not a picture of ours.
constexpr std::size_t kMaxImageFileBytes = 16u << 20;
constexpr int kMaxImageSide = 8192;

bool ParseNumber(std::string_view text, long long* value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ReadDiskFile(const std::string& path, std::size_t maxBytes, std::string* bytes,
                  bool* missing) {
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= maxBytes;
    bytes->clear();
    while (ok) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes->append(buf, static_cast<std::size_t>(n));
        ok = bytes->size() <= maxBytes;
    }
    ::close(fd);
    return ok;
}

QImage DecodeBytes(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A picture that claims to be huge is refused before its pixels are allocated.
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return QImage();
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

bool HasResourceScheme(const std::string& source) {
    static constexpr char kScheme[] = "res://";
    if (source.size() < sizeof kScheme - 1)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(source[i])) != kScheme[i])
            return false;
    return true;
}

bool ParseResourceSource(const std::string& source, ResourceSource* out) {
    if (!HasResourceScheme(source))
        return false;
    const std::string_view rest = std::string_view(source).substr(6);
    const std::size_t a = rest.find('/');
    if (a == std::string_view::npos)
        return false;
    const std::size_t b = rest.find('/', a + 1);
    if (b == std::string_view::npos)
        return false;
    long long module = 0, id = 0;
    const std::string_view type = rest.substr(a + 1, b - a - 1);
    if (!ParseNumber(rest.substr(0, a), &module) || module <= 0 || type.empty() ||
        !ParseNumber(rest.substr(b + 1), &id) || id < 0 || id > 0xFFFF)
        return false;
    out->module = static_cast<ModuleHandle>(module);
    out->type = std::string(type);
    out->id = static_cast<int>(id);
    return true;
}

bool ImageLoader::ReadSkinFile(const std::string& path, std::size_t maxBytes,
                               std::string* bytes) const {
    if (path.empty())
        return false;
    std::string full = path;
    if (full.front() != '/') {
        if (!m_skinFolder.empty()) {
            bool missing = false;
            if (ReadDiskFile(m_skinFolder + "/" + path, maxBytes, bytes, &missing))
                return true;
            if (!missing)
                return false;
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
        bool missing = false;
        if (ReadDiskFile(full, maxBytes, bytes, &missing))
            return true;
        if (!missing)
            return false;
    }
    const std::string* packed = m_store ? m_store->Find(full) : nullptr;
    if (!packed || packed->size() > maxBytes)
        return false;
    *bytes = *packed;
    return true;
}

QImage ImageLoader::Decode(const std::string& source) const {
    ResourceSource res;
    if (ParseResourceSource(source, &res)) {
        const std::string path =
            m_host ? m_host->ModuleResourcePath(res.module, res.type, res.id) : std::string();
        if (path.empty())
            return QImage();
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kMaxImageFileBytes))
            return QImage();
        return DecodeBytes(file.readAll());
    }
    if (HasResourceScheme(source))
        return QImage();
    std::string bytes;
    if (!ReadSkinFile(source, kMaxImageFileBytes, &bytes))
        return QImage();
    return DecodeBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QImage ImageLoader::Load(const std::string& source) {
    if (source.empty())
        return QImage();
    auto it = m_cache.find(source);
    if (it != m_cache.end())
        return it->second;
    QImage image = Decode(source);
    if (!image.isNull())
        m_cache.emplace(source, image);
    return image;
}

}  // namespace kov::vantle

// Skin packages on Windows, where there is no libzip: the archive file is read whole into
// memory (it is capped) and its entries through the zip reader. Paths take "\" and "/" alike
// and start at a drive ("C:/") or at "/".
#include <windows.h>

#include <optional>

#include "skin/engine/package_store_platform.h"
#include "skin/engine/zip_reader.h"

namespace kov::vantle {
namespace {

// The path as the wide string of the system's calls; empty for text that is not UTF-8.
std::wstring WidePath(const std::string& path) {
    if (path.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), n);
    return wide;
}

// Reads a disk file of at most maxBytes whole; every sharing mode, so that a skin being
// replaced by another program is read as it was or refused, never locked.
MountError ReadWholeFile(const std::string& file, std::uint64_t maxBytes, std::string* bytes) {
    const std::wstring wide = WidePath(file);
    if (wide.empty())
        return MountError::NotAFile;
    // A folder cannot be opened without backup semantics: it is no file.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return MountError::NotAFile;
    LARGE_INTEGER size{};
    MountError result = MountError::None;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size) || size.QuadPart < 0)
        result = MountError::NotAFile;
    else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
        result = MountError::TooLarge;
    while (result == MountError::None) {
        char buffer[65536];
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            result = MountError::NotAFile;
            break;
        }
        if (n == 0)
            break;
        bytes->append(buffer, n);
        if (bytes->size() > maxBytes)
            result = MountError::TooLarge;  // it grew while it was read
    }
    ::CloseHandle(h);
    return result;
}

class ReaderArchive final : public PackageArchive {
public:
    explicit ReaderArchive(std::string bytes) : m_bytes(std::move(bytes)) {}

    bool Open(std::size_t maxEntries, MountError* error) {
        ZipError zipError;
        m_reader = ZipReader::Open(m_bytes, maxEntries, &zipError);
        if (!m_reader)
            *error = zipError.kind == ZipErrorKind::TooManyEntries ? MountError::TooManyEntries
                                                                   : MountError::NotAZip;
        return m_reader.has_value();
    }

    std::size_t Count() const override { return m_reader->Entries().size(); }

    bool Entry(std::size_t index, PackageEntryInfo* info) override {
        const ZipEntry& entry = m_reader->Entries().at(index);
        info->name = entry.name;
        info->size = entry.size;
        info->encrypted = entry.encrypted;
        return true;
    }

    bool Read(std::size_t index, std::uint64_t size, std::string* bytes) override {
        std::optional<std::string> read = m_reader->Read(index, size, nullptr);
        if (!read || read->size() != size)
            return false;
        *bytes = std::move(*read);
        return true;
    }

private:
    std::string m_bytes;  // the whole archive, which the reader points into
    std::optional<ZipReader> m_reader;
};

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::unique_ptr<PackageArchive> OpenPackageArchive(const std::string& file,
                                                   const PackageLimits& limits, MountError* error) {
    std::string bytes;
    *error = ReadWholeFile(file, limits.maxPackageBytes, &bytes);
    if (*error != MountError::None)
        return nullptr;
    auto archive = std::make_unique<ReaderArchive>(std::move(bytes));
    if (!archive->Open(limits.maxEntries, error))
        return nullptr;
    return archive;
}

std::string PlatformPathForm(const std::string& path) {
    std::string form = path;
    for (char& c : form)
        if (c == '\\')
            c = '/';
    if (form.size() >= 2 && IsLetter(form[0]) && form[1] == ':' && form[0] >= 'a')
        form[0] = static_cast<char>(form[0] - 'a' + 'A');
    return form;
}

std::size_t AbsoluteRootLength(const std::string& path) {
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '/')
        return 3;
    return !path.empty() && path.front() == '/' ? 1 : 0;
}

}  // namespace kov::vantle

#include "skin/engine/package_store.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>

namespace kov::vantle {
namespace {

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

}  // namespace

std::string NormalizePath(const std::string& path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> kept;
    for (const std::string& part : SplitPath(path)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i)
            out += '/';
        out += kept[i];
    }
    return out;
}

bool NormalizeEntryName(const std::string& name, std::size_t maxBytes, std::string* out) {
    if (name.empty() || name.size() > maxBytes)
        return false;
    std::string slashed = name;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    if (slashed.front() == '/')
        return false;
    std::string result;
    for (const std::string& part : SplitPath(slashed)) {
        if (part == "..")
            return false;
        if (part.empty() || part == ".")
            continue;
        if (!result.empty())
            result += '/';
        result += part;
    }
    if (result.empty())
        return false;
    *out = result;
    return true;
}

MountError ZipPackageStore::ReadPackage(const std::string& file, Package* package) const {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return MountError::NotAFile;
    if (static_cast<std::uint64_t>(st.st_size) > m_limits.maxPackageBytes)
        return MountError::TooLarge;
    // No ZIP_CHECKCONS: it refuses sound archives of common writers (data descriptors after
    // the data, as libarchive writes them). Every entry is read through to its checksum
    // below, which catches what the check would.
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!za)
        return MountError::NotAZip;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0)
        return MountError::NotAZip;
    if (static_cast<std::uint64_t>(count) > m_limits.maxEntries)
        return MountError::TooManyEntries;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t sb;
        zip_stat_init(&sb);
        if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &sb) != 0 ||
            !(sb.valid & ZIP_STAT_NAME) || !(sb.valid & ZIP_STAT_SIZE))
            return MountError::NotAZip;
        const std::string rawName = sb.name;
        // A folder entry holds nothing, but its name must be as harmless as a file's.
        const bool folder = !rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\');
        std::string name;
        if (!NormalizeEntryName(rawName, m_limits.maxNameBytes, &name))
            return MountError::BadName;
        if (folder)
            continue;
        if ((sb.valid & ZIP_STAT_ENCRYPTION_METHOD) && sb.encryption_method != ZIP_EM_NONE)
            return MountError::Encrypted;
        if (package->files.count(name))
            return MountError::DuplicateName;
        if (sb.size > m_limits.maxEntryBytes)
            return MountError::EntryTooLarge;
        total += sb.size;
        if (total > m_limits.maxTotalBytes)
            return MountError::TooLarge;
        std::unique_ptr<zip_file_t, ZipFileCloser> zf(
            zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0));
        if (!zf)
            return MountError::BadData;
        // One byte of room more than the stated size: data longer than stated is caught
        // without ever holding more than that.
        std::string bytes(static_cast<std::size_t>(sb.size) + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0)
                return MountError::BadData;  // inflate error or checksum mismatch
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got > sb.size)
                return MountError::BadData;
        }
        if (got != sb.size)
            return MountError::BadData;
        bytes.resize(got);
        package->files.emplace(name, std::move(bytes));
    }
    return MountError::None;
}

int ZipPackageStore::Mount(ModuleHandle, const std::string& packageFile) {
    m_lastError = MountError::NotAFile;
    if (packageFile.empty() || packageFile.front() != '/')
        return 0;
    auto package = std::make_unique<Package>();
    package->file = NormalizePath(packageFile);
    package->folder = FolderOf(package->file);
    m_lastError = ReadPackage(package->file, package.get());
    if (m_lastError != MountError::None)
        return 0;
    for (auto& existing : m_packages) {
        if (existing->file == package->file) {
            existing = std::move(package);
            return 1;
        }
    }
    m_packages.push_back(std::move(package));
    return 1;
}

const std::string* ZipPackageStore::Find(const std::string& path) const {
    // "", "." and "a/.." name the folder a path starts from, never a packed file.
    const std::string wanted = NormalizePath(path);
    if (wanted.empty())
        return nullptr;
    const Package* defaultPackage = nullptr;
    for (const auto& p : m_packages)
        if (p->file == m_defaultFile)
            defaultPackage = p.get();
    if (wanted.front() != '/') {
        if (!defaultPackage)
            return nullptr;
        auto it = defaultPackage->files.find(wanted);
        return it == defaultPackage->files.end() ? nullptr : &it->second;
    }
    auto lookIn = [&wanted](const Package* p) -> const std::string* {
        const std::string prefix = p->folder == "/" ? p->folder : p->folder + "/";
        if (wanted.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        auto it = p->files.find(wanted.substr(prefix.size()));
        return it == p->files.end() ? nullptr : &it->second;
    };
    if (defaultPackage)
        if (const std::string* found = lookIn(defaultPackage))
            return found;
    for (const auto& p : m_packages)
        if (p.get() != defaultPackage)
            if (const std::string* found = lookIn(p.get()))
                return found;
    return nullptr;
}

std::int64_t ZipPackageStore::GetPackedSize(ModuleHandle, const std::string& fullPath) {
    const std::string* bytes = Find(fullPath);
    return bytes ? static_cast<std::int64_t>(bytes->size()) : 0;
}

bool ZipPackageStore::ReadPacked(ModuleHandle, const std::string& fullPath, void* buffer,
                                 std::size_t size) {
    const std::string* bytes = Find(fullPath);
    if (!bytes || !buffer || size < bytes->size())
        return false;
    std::memcpy(buffer, bytes->data(), bytes->size());
    return true;
}

void ZipPackageStore::SetDefaultPackage(ModuleHandle module, const std::string& packagePath) {
    std::string path = packagePath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty())
        return;
    if (path.front() != '/') {
        const std::string base = m_baseFolder ? m_baseFolder(module) : std::string();
        if (base.empty())
            return;
        path = base + "/" + path;
    }
    m_defaultFile = NormalizePath(path);
}

void ZipPackageStore::Clear() {
    m_packages.clear();
    m_defaultFile.clear();
}

}  // namespace kov::vantle

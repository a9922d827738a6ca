/*
 * Keeps skin packages mounted in memory and answers lookups of their files by path. Mount
 * normalises an absolute archive path, then has ReadPackage load every entry through the platform
 * archive, with names checked by NormalizeEntryName and sizes capped by the limits. A package is
 * kept only when all of it reads, and remounting the same file replaces it in place. Find maps an
 * absolute path onto a package by the package's folder prefix, trying the default package set by
 * SetDefaultPackage first, while a relative path is looked up in the default package alone.
 * GetPackedSize and ReadPacked answer through Find.
 */
#include "skin/engine/package_store.h"

#include <cstring>

#include "skin/engine/package_store_platform.h"

namespace kov::vantle {
namespace {

// Splits on "/" only and keeps empty parts: "a//b/" gives "a", "", "b", "", and "" gives one empty
// part, so each caller drops the empty ones itself.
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

// The folder of a normalised path; the root of an absolute one is its own folder.
std::string FolderOf(const std::string& path) {
    const std::size_t root = AbsoluteRootLength(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A slash inside the root keeps the root: "/x.ui" gives "/" and "C:/x.ui" gives "C:/", while
    // "/base/skin/a.ui" gives "/base/skin".
    return slash < root ? path.substr(0, root) : path.substr(0, slash);
}

// The prefix that the paths of files inside a folder start with.
std::string FolderPrefix(const std::string& folder) {
    // A root folder already ends in "/", so "/" stays "/" while "/base/skin" becomes
    // "/base/skin/"; without the test the prefix of a root folder would be "//" and match none of
    // its files.
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string NormalizePath(const std::string& path) {
    const std::string form = PlatformPathForm(path);
    const std::size_t rootLength = AbsoluteRootLength(form);
    const bool absolute = rootLength > 0;
    std::vector<std::string> kept;
    for (const std::string& part : SplitPath(form.substr(rootLength))) {
        if (part.empty() || part == ".")
            continue;
        // ".." removes the last kept part; at the start of an absolute path it is dropped
        // ("/a/../../b" gives "/b"), while a relative path keeps it ("a/../../b" gives "../b").
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    // Parts are rejoined after the root, so a trailing slash is lost ("/a/b/" gives "/a/b") and
    // "a/.." gives the empty string.
    std::string out = form.substr(0, rootLength);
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
    // Backslashes become separators before the absolute test, so a name \etc\x is refused just as
    // /etc/x is.
    std::string slashed = name;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // Absolute as the platform has it: "/" everywhere, a drive ("C:/") on Windows too.
    if (AbsoluteRootLength(PlatformPathForm(slashed)) > 0)
        return false;
    std::string result;
    for (const std::string& part : SplitPath(slashed)) {
        // Any ".." refuses the name, even one that would stay inside ("a/../b"), instead of being
        // resolved.
        if (part == "..")
            return false;
        if (part.empty() || part == ".")
            continue;
        if (!result.empty())
            result += '/';
        result += part;
    }
    // A name of separators and dots alone ("./", "//") leaves nothing and is refused;
    // "./img//a.png" gives "img/a.png".
    if (result.empty())
        return false;
    *out = result;
    return true;
}

MountError ZipPackageStore::ReadPackage(const std::string& file, Package* package) const {
    MountError error = MountError::None;
    const std::unique_ptr<PackageArchive> archive = OpenPackageArchive(file, m_limits, &error);
    if (!archive)
        return error;
    std::uint64_t total = 0;
    // Any error returns at once and leaves the package half filled; Mount then drops it without
    // storing it.
    for (std::size_t i = 0; i < archive->Count(); ++i) {
        PackageEntryInfo entry;
        if (!archive->Entry(i, &entry))
            return MountError::NotAZip;
        // A folder entry holds nothing, but its name must be as harmless as a file's.
        const bool folder =
            !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        // The trailing separator is tested on the raw name because NormalizeEntryName drops it
        // ("img/" gives "img").
        std::string name;
        if (!NormalizeEntryName(entry.name, m_limits.maxNameBytes, &name))
            return MountError::BadName;
        if (folder)
            continue;
        if (entry.encrypted)
            return MountError::Encrypted;
        // Duplicates are found after normalisation, so "a\b.png" and "./a/b.png" name the same
        // file and refuse the package.
        if (package->files.count(name))
            return MountError::DuplicateName;
        if (entry.size > m_limits.maxEntryBytes)
            return MountError::EntryTooLarge;
        // The running total uses the stated sizes and is checked before reading, so no bytes are
        // read past maxTotalBytes; Read then insists the data matches the stated size.
        total += entry.size;
        if (total > m_limits.maxTotalBytes)
            return MountError::TooLarge;
        std::string bytes;
        if (!archive->Read(i, entry.size, &bytes))
            return MountError::BadData;
        package->files.emplace(name, std::move(bytes));
    }
    return MountError::None;
}

int ZipPackageStore::Mount(ModuleHandle, const std::string& packageFile) {
    // Preset so that refusing a relative path reports NotAFile; every later outcome overwrites it.
    m_lastError = MountError::NotAFile;
    if (AbsoluteRootLength(PlatformPathForm(packageFile)) == 0)
        return 0;
    auto package = std::make_unique<Package>();
    package->file = NormalizePath(packageFile);
    package->folder = FolderOf(package->file);
    // The normalised path is the one opened and the one remounts are matched by, so "/a/./s.ui"
    // and "/a/s.ui" are the same package.
    m_lastError = ReadPackage(package->file, package.get());
    if (m_lastError != MountError::None)
        return 0;
    for (auto& existing : m_packages) {
        // Remounting replaces the package in its old place in mount order and frees the old bytes,
        // so pointers Find returned into it no longer hold; a refused remount returns earlier and
        // leaves the old package mounted.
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
    // The default is matched on each call by its normalised path, so it may be set before its
    // package is mounted and takes effect once it is.
    const Package* defaultPackage = nullptr;
    for (const auto& p : m_packages)
        if (p->file == m_defaultFile)
            defaultPackage = p.get();
    if (AbsoluteRootLength(wanted) == 0) {
        if (!defaultPackage)
            return nullptr;
        // A relative path is the entry name itself: "img/a.png" finds that entry of the default
        // package.
        auto it = defaultPackage->files.find(wanted);
        return it == defaultPackage->files.end() ? nullptr : &it->second;
    }
    auto lookIn = [&wanted](const Package* p) -> const std::string* {
        // The package folder is the prefix: for folder "/base/skin", "/base/skin/img/a.png" looks
        // up entry "img/a.png", while "/base/other.png" is not tried in it.
        const std::string prefix = FolderPrefix(p->folder);
        if (wanted.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        auto it = p->files.find(wanted.substr(prefix.size()));
        return it == p->files.end() ? nullptr : &it->second;
    };
    if (defaultPackage)
        if (const std::string* found = lookIn(defaultPackage))
            return found;
    // The other packages are tried in mount order, so when two of them unpack the same path the
    // earlier one wins.
    for (const auto& p : m_packages)
        if (p.get() != defaultPackage)
            if (const std::string* found = lookIn(p.get()))
                return found;
    return nullptr;
}

std::int64_t ZipPackageStore::GetPackedSize(ModuleHandle, const std::string& fullPath) {
    const std::string* bytes = Find(fullPath);
    // 0 both for a missing file and for an empty one.
    return bytes ? static_cast<std::int64_t>(bytes->size()) : 0;
}

bool ZipPackageStore::ReadPacked(ModuleHandle, const std::string& fullPath, void* buffer,
                                 std::size_t size) {
    const std::string* bytes = Find(fullPath);
    // The buffer may be larger than the file; only the file's bytes are copied and the rest is
    // left as it was.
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
    // An empty path leaves the previous default in place, as does a relative path with no base
    // folder.
    if (path.empty())
        return;
    if (AbsoluteRootLength(PlatformPathForm(path)) == 0) {
        const std::string base = m_baseFolder ? m_baseFolder(module) : std::string();
        if (base.empty())
            return;
        // Base "/opt/app" and "skins\a.ui" give "/opt/app/skins/a.ui", the backslash already
        // turned into a slash.
        path = base + "/" + path;
    }
    // Normalised as Mount normalises package files, so Find can compare the two as plain strings.
    m_defaultFile = NormalizePath(path);
}

void ZipPackageStore::Clear() {
    // The limits, the base folder resolver and the last error stay as they are.
    m_packages.clear();
    m_defaultFile.clear();
}

}  // namespace kov::vantle

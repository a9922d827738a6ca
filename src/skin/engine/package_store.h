// The engine's package store. A skin package ("*.ui") is a zip archive whose files are
// addressed as if the archive were unpacked into its own folder: the entry "button.png" of
// "/base/config/defaultskin/defaultskin.ui" is "/base/config/defaultskin/button.png".
//
// A package is read whole into memory when it is mounted and nothing of it is ever written
// to disk. An archive is refused as a whole (nothing of it mounted) when it is not a
// consistent zip, when an entry's data does not match its checksum or stated size, when an
// entry is encrypted, or when a name could point outside the package's folder (absolute,
// "..", a backslash that hides either) or names the same file as another entry. Sizes are
// capped so that a small hostile archive cannot make the process allocate without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/skin_services.h"

namespace kov::vantle {

struct PackageLimits {
    std::uint64_t maxPackageBytes = 64ull << 20;  // the archive file itself
    std::uint64_t maxEntryBytes = 16ull << 20;    // one file, unpacked
    std::uint64_t maxTotalBytes = 64ull << 20;    // all files of a package, unpacked
    std::size_t maxEntries = 4096;
    std::size_t maxNameBytes = 1024;
};

// Why a mount failed, for the tests and nothing else.
enum class MountError {
    None,
    NotAFile,
    TooLarge,
    NotAZip,
    TooManyEntries,
    BadName,
    DuplicateName,
    Encrypted,
    EntryTooLarge,
    BadData,
};

// An entry name as a path inside the package ("a/b.png"); false for a name that is
// absolute, climbs with "..", is empty or too long. Backslashes count as separators.
bool NormalizeEntryName(const std::string& name, std::size_t maxBytes, std::string* out);
// A path with "." and ".." resolved and repeated separators folded, by text alone, in the
// platform's form (package_store_platform.h: on Windows "\" is a separator too).
std::string NormalizePath(const std::string& path);

class ZipPackageStore final : public PackageStore {
public:
    explicit ZipPackageStore(PackageLimits limits = {}) : m_limits(limits) {}

    // 1 when the package was mounted (again: a mounted file is read anew), 0 when refused.
    int Mount(ModuleHandle module, const std::string& packageFile) override;
    std::int64_t GetPackedSize(ModuleHandle module, const std::string& fullPath) override;
    bool ReadPacked(ModuleHandle module, const std::string& fullPath, void* buffer,
                    std::size_t size) override;
    // The default package is searched first, and relative paths are looked up in it only.
    void SetDefaultPackage(ModuleHandle module, const std::string& packagePath) override;

    // The base folder a module's relative package paths start from.
    void SetBaseFolderResolver(std::function<std::string(ModuleHandle)> resolver) {
        m_baseFolder = std::move(resolver);
    }
    MountError LastError() const { return m_lastError; }
    std::size_t PackageCount() const { return m_packages.size(); }
    // The bytes of a packed file, or null.
    const std::string* Find(const std::string& path) const;
    void Clear();

private:
    struct Package {
        std::string file;    // normalised full path of the archive
        std::string folder;  // the folder its entries are unpacked into, as if
        std::map<std::string, std::string> files;  // entry name -> bytes
    };
    MountError ReadPackage(const std::string& file, Package* package) const;

    PackageLimits m_limits;
    std::vector<std::unique_ptr<Package>> m_packages;  // in mount order
    std::string m_defaultFile;
    std::function<std::string(ModuleHandle)> m_baseFolder;
    MountError m_lastError = MountError::None;
};

}  // namespace kov::vantle

// The platform's side of the package store: how an archive file is opened and read (libzip on
// Linux, package_store_linux.cpp; the zip reader over zlib on Windows, package_store_win.cpp)
// and how full paths are written there. The store itself (package_store.cpp) decides what is
// mounted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "skin/engine/package_store.h"

namespace kov::vantle {

struct PackageEntryInfo {
    std::string name;  // as the archive names it
    std::uint64_t size = 0;
    bool encrypted = false;
};

// One archive file, opened whole.
class PackageArchive {
public:
    virtual ~PackageArchive() = default;
    virtual std::size_t Count() const = 0;
    // False when the entry cannot be listed.
    virtual bool Entry(std::size_t index, PackageEntryInfo* info) = 0;
    // The entry's bytes: exactly `size` of them (the size Entry stated), checked against the
    // entry's checksum; false for anything else, without ever holding more than size + 1.
    virtual bool Read(std::size_t index, std::uint64_t size, std::string* bytes) = 0;
};

// Opens the archive at the (normalised, absolute) path: NotAFile when it is no regular file,
// TooLarge over limits.maxPackageBytes, NotAZip when it does not read as one, TooManyEntries
// over limits.maxEntries.
std::unique_ptr<PackageArchive> OpenPackageArchive(const std::string& file,
                                                   const PackageLimits& limits, MountError* error);

// A full path in the form the store compares: as it is on Linux; on Windows with "/" for "\"
// and the drive letter in upper case.
std::string PlatformPathForm(const std::string& path);
// The length of the root that starts an absolute path in that form ("/" on Linux; "C:/" or
// "/" on Windows); 0 for a relative path.
std::size_t AbsoluteRootLength(const std::string& path);

}  // namespace kov::vantle

// The package store as the Windows engine builds it (package_store_win.cpp over the zip
// reader), on real files under Wine: paths in the forms the configuration joins on Windows
// ("\" and "/", any case of drive letter) address the packed files, the default skin the build
// packs mounts whole, and what is no package file, or no sound one, is refused as on Linux
// (a name that starts at a drive counts as absolute here).
#include "skin/engine/package_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace kov::vantle {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A zip archive of stored entries; `flags` go into both headers of every entry.
std::string StoredZip(const Entries& entries, std::uint16_t flags = 0) {
    std::string out, directory;
    for (const auto& [name, data] : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nameBytes = static_cast<std::uint32_t>(name.size());
        Put32(out, 0x04034b50);
        for (std::uint32_t v : {20u, std::uint32_t{flags}, 0u, 0u, 0u})
            Put16(out, v);
        for (std::uint32_t v : {crc, size, size})
            Put32(out, v);
        Put16(out, nameBytes);
        Put16(out, 0);
        out += name + data;
        Put32(directory, 0x02014b50);
        for (std::uint32_t v : {20u, 20u, std::uint32_t{flags}, 0u, 0u, 0u})
            Put16(directory, v);
        for (std::uint32_t v : {crc, size, size})
            Put32(directory, v);
        for (std::uint32_t v : {nameBytes, 0u, 0u, 0u, 0u})
            Put16(directory, v);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(entries.size()),
                            static_cast<std::uint32_t>(entries.size())})
        Put16(out, v);
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

// The path in the form Windows programs write it: backslashes only.
std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string Packed(ZipPackageStore& store, const std::string& path) {
    const std::int64_t size = store.GetPackedSize(0, path);
    if (size < 1)
        return "<absent>";
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!store.ReadPacked(0, path, bytes.data(), bytes.size()))
        return "<unreadable>";
    return bytes;
}

TEST(PackageStoreWin, WindowsPathsAddressThePackedFiles) {
    test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string package = Backslashed(dir.file("skin\\skin.ui"));
    ASSERT_EQ(package.substr(1, 2), ":\\");  // a drive path, as the configuration joins it
    ASSERT_TRUE(
        test::WriteFile(package, StoredZip({{"frame.png", "FRAME"}, {"img/deep/b.png", "B"}})));
    ZipPackageStore store;
    ASSERT_EQ(store.Mount(0, package), 1);
    EXPECT_EQ(store.LastError(), MountError::None);

    const std::string folder = package.substr(0, package.rfind('\\'));
    std::string lower = folder;
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    for (const std::string& path :
         {folder + "\\img\\deep\\b.png", folder + "/img/deep/b.png", lower + "\\img/deep\\b.png",
          folder + "\\img\\x\\..\\deep\\.\\b.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Packed(store, path), "B");
    }
    EXPECT_EQ(Packed(store, folder + "\\frame.png"), "FRAME");
    EXPECT_EQ(Packed(store, folder + "\\..\\frame.png"), "<absent>");
    EXPECT_EQ(Packed(store, folder + "\\img"), "<absent>");

    // A default package named relative to the base folder, in either separator.
    store.SetBaseFolderResolver([&dir](ModuleHandle) { return Backslashed(dir.path()); });
    store.SetDefaultPackage(0, "skin\\skin.ui");
    EXPECT_EQ(Packed(store, "img\\deep\\b.png"), "B");
    EXPECT_EQ(Packed(store, "frame.png"), "FRAME");
    // Mounting again by another spelling of the same path replaces the package.
    ASSERT_TRUE(test::WriteFile(package, StoredZip({{"frame.png", "NEW"}})));
    ASSERT_EQ(store.Mount(0, lower + "/skin.ui"), 1);
    EXPECT_EQ(store.PackageCount(), 1u);
    EXPECT_EQ(Packed(store, "frame.png"), "NEW");
}

TEST(PackageStoreWin, TheDefaultSkinAsTheBuildPacksItMountsWhole) {
    const std::string package = KOV_SKIN_BASE_DIR "/config/defaultskin/defaultskin.ui";
    ZipPackageStore store;
    ASSERT_EQ(store.Mount(0, package), 1);
    const std::string folder = KOV_SKIN_BASE_DIR "/config/defaultskin/";
    for (const char* name : {"button.png", "caption_close.png", "caption_min.png", "frame.png",
                             "icon_error.png", "icon_warning.png"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(KOV_SOURCE_DIR "/src/skin/defaultskin/") + name,
                         std::ios::binary);
        std::ostringstream picture;
        picture << in.rdbuf();
        ASSERT_FALSE(picture.str().empty());
        EXPECT_EQ(Packed(store, folder + name), picture.str());
    }
}

TEST(PackageStoreWin, WhatIsNoSoundPackageFileIsRefused) {
    test::TempDir dir;
    const std::string good = StoredZip({{"a.png", "A"}});
    std::string bad = good;
    bad[bad.find("A", 30)] = 'X';  // the data no longer matches its checksum
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;  // written to path unless empty
        MountError error;
        PackageLimits limits;
    };
    PackageLimits small;
    small.maxPackageBytes = good.size() - 1;
    PackageLimits few;
    few.maxEntries = 1;
    const Case cases[] = {
        {"missing", dir.file("missing.ui"), "", MountError::NotAFile, {}},
        {"a folder", dir.path(), "", MountError::NotAFile, {}},
        {"a device", "NUL", "", MountError::NotAFile, {}},
        {"relative", "skin.ui", "", MountError::NotAFile, {}},
        {"over the size cap", dir.file("big.ui"), good, MountError::TooLarge, small},
        {"not a zip", dir.file("text.ui"), std::string(100, 'x'), MountError::NotAZip, {}},
        {"too many entries", dir.file("many.ui"), StoredZip({{"a", "1"}, {"b", "2"}}),
         MountError::TooManyEntries, few},
        {"encrypted",
         dir.file("secret.ui"),
         StoredZip({{"a.png", "A"}}, 1),
         MountError::Encrypted,
         {}},
        {"climbing name",
         dir.file("climb.ui"),
         StoredZip({{"..\\evil.png", "E"}}),
         MountError::BadName,
         {}},
        {"drive name",
         dir.file("drive.ui"),
         StoredZip({{"C:\\evil.png", "E"}}),
         MountError::BadName,
         {}},
        {"bad checksum", dir.file("crc.ui"), bad, MountError::BadData, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(test::WriteFile(c.path, c.bytes));
        }
        ZipPackageStore store(c.limits);
        EXPECT_EQ(store.Mount(0, c.path), 0);
        EXPECT_EQ(store.LastError(), c.error);
        EXPECT_EQ(store.PackageCount(), 0u);
    }
}

}  // namespace
}  // namespace kov::vantle

/*
 * Tests ZipPackageStore, which mounts zip archives and answers reads of their entries by paths
 * laid out as if each archive were unpacked into its own folder, while writing nothing to disk.
 * Archives are built with libzip by MakeZip, sometimes damaged byte by byte through ReadAll and
 * WriteAll, and then mounted. Mount returns 1 on success and 0 on refusal, and LastError gives the
 * MountError reason. Packed joins GetPackedSize and ReadPacked into one string, so an absent entry
 * and a failed read stand apart from content. Listing takes a snapshot of a folder so tests can
 * check that nothing was unpacked.
 */
#include "skin/engine/package_store.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/qt_test_app.h"

namespace kov::vantle {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a zip archive with libzip; deflated unless `store` is set.
bool MakeZip(const std::string& path, const Entries& entries, bool store = false,
             const char* password = nullptr) {
    // The parent folder is made first so zip_open can create the archive inside a fresh temp tree.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path. The remount and damage tests rely on
    // this when they rebuild the same file.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    for (const auto& [name, data] : entries) {
        // With freep 0 the source borrows the entry's bytes, so `entries` must outlive zip_close,
        // which is where libzip reads them.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        // A null source joins the failure path as index -1.
        const zip_int64_t index = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes ownership of the source only on success, so on failure the source
            // is freed here.
            zip_source_free(src);
            // zip_discard drops the archive without writing it.
            zip_discard(za);
            return false;
        }
        // Stored entries keep their data bytes as written, so the tests that patch sizes or flip
        // data bytes know what lies at each offset.
        if (store)
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // Encryption is set for each entry. Where this libzip cannot encrypt, the call fails, and
        // EncryptedEntriesAreRefused turns that failure into a skip.
        if (password && zip_file_set_encryption(za, static_cast<zip_uint64_t>(index),
                                                ZIP_EM_AES_256, password) != 0) {
            zip_discard(za);
            return false;
        }
    }
    // The archive is only written in zip_close, so its result decides success.
    return zip_close(za) == 0;
}

// Reads the whole file as raw bytes so tests can patch it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // Overwrites the file with exactly these bytes. The empty-file damage case passes an empty
    // string to leave a zero-length file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Collects every name in the folder, including "." and "..", so the expected sets must list them
// too. A folder that cannot be opened gives an empty set.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Uses module 0 throughout. A size below 1 covers both an empty entry and a missing one, so both
// come back as "<absent>". Otherwise a buffer of exactly that size is read.
std::string Packed(ZipPackageStore& store, const std::string& path) {
    const std::int64_t size = store.GetPackedSize(0, path);
    if (size < 1)
        return "<absent>";
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!store.ReadPacked(0, path, bytes.data(), bytes.size()))
        return "<unreadable>";
    return bytes;
}

TEST(PackageStore, FilesAreAddressedAsIfUnpackedBesideThePackage) {
    test::TempDir dir;
    const std::string package = dir.file("skin/skin.ui");
    // This plain file beside the package makes the before/after listing of the folder meaningful.
    ASSERT_TRUE(test::WriteFile(dir.file("skin/keep"), "x"));
    ASSERT_TRUE(MakeZip(
        package,
        {{"frame.png", "FRAME"}, {"img/deep/b.png", std::string(70000, 'b')}, {"empty.txt", ""}}));
    const auto before = Listing(dir.file("skin"));
    ZipPackageStore store;
    EXPECT_EQ(store.Mount(0, package), 1);
    EXPECT_EQ(store.LastError(), MountError::None);
    EXPECT_EQ(Packed(store, dir.file("skin/frame.png")), "FRAME");
    // 70000 repeated bytes are deflated, so this read goes through inflation.
    EXPECT_EQ(Packed(store, dir.file("skin/img/deep/b.png")), std::string(70000, 'b'));
    // "./", "//" and "x/.." are collapsed before lookup, even though x is no folder in the
    // archive.
    EXPECT_EQ(Packed(store, dir.file("skin/./img//deep/b.png")), std::string(70000, 'b'));
    EXPECT_EQ(Packed(store, dir.file("skin/img/x/../deep/b.png")), std::string(70000, 'b'));
    // An empty file and a missing one both answer a size below 1.
    EXPECT_EQ(store.GetPackedSize(0, dir.file("skin/empty.txt")), 0);
    EXPECT_EQ(store.GetPackedSize(0, dir.file("skin/missing.png")), 0);
    // frame.png beside the temp root, not beside the package, lies outside the mount.
    EXPECT_EQ(store.GetPackedSize(0, dir.file("frame.png")), 0);
    // A buffer too small for the file is not filled.
    std::string small(3, '\0');
    // Three bytes cannot hold the five of FRAME, so the read fails instead of truncating.
    EXPECT_FALSE(store.ReadPacked(0, dir.file("skin/frame.png"), small.data(), small.size()));
    // Nothing was unpacked to disk.
    EXPECT_EQ(Listing(dir.file("skin")), before);
}

TEST(PackageStore, PathsThatNameAFolderFindNothing) {
    test::TempDir dir;
    const std::string package = dir.file("skin/skin.ui");
    ASSERT_TRUE(MakeZip(package, {{"frame.png", "FRAME"}, {"img/a.png", "A"}}));
    ZipPackageStore store;
    ASSERT_EQ(store.Mount(0, package), 1);
    // Setting the package as default lets the relative forms below be looked up against it too.
    store.SetDefaultPackage(0, package);
    // Every path here names the package's folder, a folder inside it, or the root, so none may
    // match a file.
    const std::string paths[] = {
        "",     ".", "./",  "img/..",         "img/../.",           "img",
        "img/", "/", "/..", dir.file("skin"), dir.file("skin/img"), dir.file("skin/img/.."),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(store.Find(path), nullptr);
        EXPECT_EQ(store.GetPackedSize(0, path), 0);
    }
    // A path that climbs into img and out again still reaches a file. The refusals above therefore
    // come from naming folders, not from the "..".
    EXPECT_EQ(Packed(store, "img/../frame.png"), "FRAME");
}

TEST(PackageStore, DefaultPackageAnswersRelativeNamesAndComesFirst) {
    test::TempDir dir;
    ASSERT_TRUE(MakeZip(dir.file("config/a/a.ui"), {{"frame.png", "A"}}));
    ASSERT_TRUE(MakeZip(dir.file("config/b/b.ui"), {{"frame.png", "B"}}));
    ZipPackageStore store;
    // Only module 7 has a base folder, the temp root; every other module gets an empty answer.
    store.SetBaseFolderResolver([&dir](ModuleHandle m) { return m == 7 ? dir.path() : ""; });
    ASSERT_EQ(store.Mount(0, dir.file("config/a/a.ui")), 1);
    ASSERT_EQ(store.Mount(0, dir.file("config/b/b.ui")), 1);
    EXPECT_EQ(Packed(store, "frame.png"), "<absent>");  // no default package yet
    // Resolved against module 7's base, this names dir/config/b/b.ui.
    store.SetDefaultPackage(7, "config/b/b.ui");
    EXPECT_EQ(Packed(store, "frame.png"), "B");
    // Paths under each package's folder reach that package, whatever the default is.
    EXPECT_EQ(Packed(store, dir.file("config/a/frame.png")), "A");
    EXPECT_EQ(Packed(store, dir.file("config/b/frame.png")), "B");
    // A module whose base folder is unknown cannot name a relative default.
    store.SetDefaultPackage(8, "config/a/a.ui");
    // The refused call leaves the earlier default, B, in place.
    EXPECT_EQ(Packed(store, "frame.png"), "B");
    // An absolute path needs no resolver, so module 0 can set it.
    store.SetDefaultPackage(0, dir.file("config/a/a.ui"));
    EXPECT_EQ(Packed(store, "frame.png"), "A");
}

TEST(PackageStore, MountingAgainReadsThePackageAnew) {
    test::TempDir dir;
    const std::string package = dir.file("p/p.ui");
    ASSERT_TRUE(MakeZip(package, {{"f", "old"}}));
    ZipPackageStore store;
    ASSERT_EQ(store.Mount(0, package), 1);
    // The archive is rebuilt at the same path before it is mounted a second time.
    ASSERT_TRUE(MakeZip(package, {{"f", "new"}}));
    ASSERT_EQ(store.Mount(0, package), 1);
    // The second Mount replaces the first one for that path instead of adding one.
    EXPECT_EQ(store.PackageCount(), 1u);
    EXPECT_EQ(Packed(store, dir.file("p/f")), "new");
}

// One refusal case: the archive's entries and the MountError the whole mount must report.
struct Hostile {
    const char* name;
    Entries entries;
    MountError error;
};

TEST(PackageStore, NamesThatCouldLeaveThePackageFolderRefuseTheWholeArchive) {
    // The cases cover climbing with "/" or "\", absolute names, a name of only dots, and two names
    // that normalise to the same path.
    const Hostile cases[] = {
        {"parent", {{"ok.png", "1"}, {"../evil.png", "2"}}, MountError::BadName},
        {"parent deep", {{"a/../../evil.png", "2"}}, MountError::BadName},
        {"absolute", {{"/tmp/evil.png", "2"}}, MountError::BadName},
        {"backslash parent", {{"..\\evil.png", "2"}}, MountError::BadName},
        {"backslash absolute", {{"\\evil.png", "2"}}, MountError::BadName},
        {"mixed", {{"a\\..\\../evil.png", "2"}}, MountError::BadName},
        {"only dots", {{"./.", "2"}}, MountError::BadName},
        {"folder entry climbing", {{"../up/", ""}}, MountError::BadName},
        {"same file twice", {{"a/b.png", "1"}, {"a//b.png", "2"}}, MountError::DuplicateName},
        {"same file by backslash",
         {{"a/b.png", "1"}, {"a\\b.png", "2"}},
         MountError::DuplicateName},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string package = dir.file("in/p.ui");
        ASSERT_TRUE(MakeZip(package, c.entries));
        ZipPackageStore store;
        // Each case is refused as a whole, even when an earlier entry such as ok.png is valid.
        EXPECT_EQ(store.Mount(0, package), 0);
        EXPECT_EQ(store.LastError(), c.error);
        EXPECT_EQ(store.PackageCount(), 0u);
        // No part of a refused archive stays reachable.
        EXPECT_EQ(Packed(store, dir.file("in/ok.png")), "<absent>");
        // Nothing was written beside or above the package: only in/ and p.ui exist.
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{".", "..", "in"}));
        EXPECT_EQ(Listing(dir.file("in")), (std::set<std::string>{".", "..", "p.ui"}));
    }
}

TEST(PackageStore, ByteForByteDuplicateNamesAreRefused) {
    test::TempDir dir;
    const std::string package = dir.file("p.ui");
    // The archive is stored and both names have the same length, so swapping bytes leaves every
    // offset and size valid.
    ASSERT_TRUE(MakeZip(package, {{"AAAA.png", "first"}, {"BBBB.png", "second"}}, true));
    std::string bytes = ReadAll(package);
    // Every copy of the name is replaced, in both the local header and the central directory.
    for (std::size_t at = bytes.find("BBBB.png"); at != std::string::npos;
         at = bytes.find("BBBB.png", at))
        bytes.replace(at, 8, "AAAA.png");
    WriteAll(package, bytes);
    ZipPackageStore store;
    EXPECT_EQ(store.Mount(0, package), 0);
    // Either refusal reason is accepted.
    EXPECT_TRUE(store.LastError() == MountError::DuplicateName ||
                store.LastError() == MountError::NotAZip);
    EXPECT_EQ(store.PackageCount(), 0u);
}

TEST(PackageStore, SizesAreCappedBeforeAnythingIsHeld) {
    test::TempDir dir;
    // A zip bomb in small: 17 MiB of zeros packs into a few kilobytes.
    ASSERT_TRUE(MakeZip(dir.file("bomb.ui"), {{"zeros", std::string(17u << 20, '\0')}}));
    ZipPackageStore store;
    EXPECT_EQ(store.Mount(0, dir.file("bomb.ui")), 0);
    // The default limits refuse this entry, so the default cap on one entry is below 17 MiB.
    EXPECT_EQ(store.LastError(), MountError::EntryTooLarge);

    PackageLimits limits;
    limits.maxEntryBytes = 100;
    limits.maxTotalBytes = 150;
    limits.maxEntries = 3;
    ZipPackageStore tight(limits);
    ASSERT_TRUE(
        MakeZip(dir.file("total.ui"), {{"a", std::string(80, 'a')}, {"b", std::string(80, 'b')}}));
    // Each 80-byte entry fits maxEntryBytes 100, but together their 160 bytes exceed maxTotalBytes
    // 150.
    EXPECT_EQ(tight.Mount(0, dir.file("total.ui")), 0);
    EXPECT_EQ(tight.LastError(), MountError::TooLarge);
    ASSERT_TRUE(MakeZip(dir.file("many.ui"), {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
    // Four entries exceed maxEntries 3.
    EXPECT_EQ(tight.Mount(0, dir.file("many.ui")), 0);
    EXPECT_EQ(tight.LastError(), MountError::TooManyEntries);
    ASSERT_TRUE(MakeZip(dir.file("fits.ui"), {{"a", std::string(100, 'a')}, {"b", "2"}}));
    // A 100-byte entry sits at the cap, not above it, and the total of 101 stays under 150, so
    // this archive mounts.
    EXPECT_EQ(tight.Mount(0, dir.file("fits.ui")), 1);

    PackageLimits smallFile;
    // maxPackageBytes caps the archive file itself. Two local headers, two central entries and the
    // end record already exceed 64 bytes.
    smallFile.maxPackageBytes = 64;
    ZipPackageStore bounded(smallFile);
    EXPECT_EQ(bounded.Mount(0, dir.file("fits.ui")), 0);
    EXPECT_EQ(bounded.LastError(), MountError::TooLarge);
}

// The offset of the first entry's data: after the 30-byte local header, its name and extra.
std::size_t FirstDataOffset(const std::string& zip) {
    // Reads a little-endian 16-bit field.
    const auto u16 = [&zip](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               (static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8);
    };
    // Offsets 26 and 28 of the local header hold the name and extra-field lengths. For example, an
    // 8-byte name such as data.txt with no extra field gives an offset of 38.
    return 30 + u16(26) + u16(28);
}

TEST(PackageStore, CorruptDataRefusesTheArchive) {
    test::TempDir dir;
    std::string text;
    // About 2000 varied lines make the first entry large, so offset +40 lands inside its data in
    // both the stored and the deflated form.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    const std::string package = dir.file("p.ui");

    struct Damage {
        const char* name;
        bool store;
        std::function<void(std::string&)> apply;
    };
    const Damage damages[] = {
        {"flipped deflated byte", false,
         [](std::string& z) { z[FirstDataOffset(z) + 40] ^= 0x5A; }},
        {"flipped stored byte", true, [](std::string& z) { z[FirstDataOffset(z) + 40] ^= 0x01; }},
        {"truncated", false, [](std::string& z) { z.resize(z.size() / 2); }},
        {"not a zip", false, [](std::string& z) { z.assign(4096, '\x42'); }},
        {"empty file", false, [](std::string& z) { z.clear(); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // The damage lands in the first entry, the large text.
        ASSERT_TRUE(MakeZip(package, {{"data.txt", text}, {"good.txt", "good"}}, d.store));
        std::string bytes = ReadAll(package);
        d.apply(bytes);
        WriteAll(package, bytes);
        ZipPackageStore store;
        EXPECT_EQ(store.Mount(0, package), 0);
        EXPECT_TRUE(store.LastError() == MountError::BadData ||
                    store.LastError() == MountError::NotAZip);
        // good.txt is undamaged, yet it stays absent because the whole archive is refused.
        EXPECT_EQ(Packed(store, dir.file("good.txt")), "<absent>");
    }
}

TEST(PackageStore, ARecordedSizeSmallerThanTheDataIsRefused) {
    test::TempDir dir;
    const std::string package = dir.file("p.ui");
    ASSERT_TRUE(MakeZip(package, {{"data.bin", std::string(100, 'd')}}, true));
    std::string bytes = ReadAll(package);
    // Uncompressed size 100 -> 50, in the local header (offset 22) and the central
    // directory entry (signature PK\1\2, size at +24).
    bytes[22] = 50;
    // This finds the first central directory entry, the only one in a one-entry archive.
    const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    bytes[central + 24] = 50;
    WriteAll(package, bytes);
    ZipPackageStore store;
    EXPECT_EQ(store.Mount(0, package), 0);
    EXPECT_TRUE(store.LastError() == MountError::BadData ||
                store.LastError() == MountError::NotAZip);
}

TEST(PackageStore, EncryptedEntriesAreRefused) {
    test::TempDir dir;
    if (!MakeZip(dir.file("p.ui"), {{"secret.png", "s"}}, false, "password"))
        GTEST_SKIP() << "this libzip cannot write encrypted entries";
    ZipPackageStore store;
    EXPECT_EQ(store.Mount(0, dir.file("p.ui")), 0);
    EXPECT_EQ(store.LastError(), MountError::Encrypted);
}

TEST(PackageStore, WhatIsNotAPackageFileIsRefused) {
    test::TempDir dir;
    ZipPackageStore store;
    // A missing path is refused.
    EXPECT_EQ(store.Mount(0, dir.file("missing.ui")), 0);
    // A folder is refused with NotAFile.
    EXPECT_EQ(store.Mount(0, dir.path()), 0);
    EXPECT_EQ(store.LastError(), MountError::NotAFile);
    // A relative path is refused.
    EXPECT_EQ(store.Mount(0, "relative.ui"), 0);
    // A device that reads endlessly is refused.
    EXPECT_EQ(store.Mount(0, "/dev/zero"), 0);
    EXPECT_EQ(store.PackageCount(), 0u);
}

TEST(PackageStore, EntryNamesNormalise) {
    struct Case {
        const char* name;
        const char* want;  // null: refused
    };
    // A leading "./" and doubled slashes collapse, backslashes become slashes, and a trailing
    // slash is dropped. Names that are empty, absolute, only dots or that climb are refused, while
    // dots inside a name component are ordinary characters.
    const Case cases[] = {
        {"a.png", "a.png"},      {"a/b.png", "a/b.png"}, {"./a//b.png", "a/b.png"},
        {"a\\b.png", "a/b.png"}, {"a/./b/", "a/b"},      {"..", nullptr},
        {"a/..", nullptr},       {"/a", nullptr},        {"", nullptr},
        {".", nullptr},          {"..a/b", "..a/b"},     {"a../b", "a../b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The second argument is the longest name allowed.
        EXPECT_EQ(NormalizeEntryName(c.name, 1024, &out), c.want != nullptr);
        if (c.want) {
            EXPECT_EQ(out, c.want);
        }
    }
    std::string out;
    // 1025 characters are one over the 1024 limit.
    EXPECT_FALSE(NormalizeEntryName(std::string(1025, 'a'), 1024, &out));
}

}  // namespace
}  // namespace kov::vantle

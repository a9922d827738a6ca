/*
 * Path helpers for the configuration, built on std::filesystem. They count UTF-16 units of UTF-8
 * text, join paths and normalise them by text, derive a folder from a file or a module's file, and
 * keep the library lookup depth in a file-level global.
 */
#include "config/paths.h"

#include <filesystem>
#include <system_error>

#include "config/file_system.h"
#include "engine/platform_file.h"

namespace kov {
namespace {
// Written by SetLibraryFolderDepth and read by GetLibraryFolderDepth, with no locking.
int g_libraryDepth = 0;
}  // namespace

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = 1;
        // The lead byte sets the sequence length. For example "é" (C3 A9) is 2 bytes and one unit,
        // and a four-byte emoji (F0 ...) is two units, a surrogate pair.
        if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        // A sequence cut off by the end of the text, or one with a bad continuation byte, falls
        // back to one byte and one unit. The next byte is then examined anew.
        bool valid = len > 1 && i + len <= utf8.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!valid)
            len = 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string JoinPath(const std::string& base, const std::string& path) {
    std::filesystem::path joined;
    if (IsAbsolutePath(path))
        joined = ToFsPath(path);
    else if (path.empty())
        joined = ToFsPath(base);
    else
        joined = ToFsPath(base) / ToFsPath(path);
    // For example, base "/a/b" with "../c" gives "/a/c".
    std::string out = FromFsPath(joined.lexically_normal());
    // If normalising leaves nothing, the base is answered unchanged.
    return out.empty() ? base : out;
}

std::string FolderOfFile(const std::string& file) {
    return FromFsPath(ToFsPath(file).parent_path());
}

std::string BaseFolderOf(ModuleHandle module, int depth) {
    const std::string file = GetModuleFileName(module);
    if (file.empty())
        return {};
    std::filesystem::path folder = ToFsPath(file).parent_path();
    // The loop stops at the root. For example, module "/a/bin/prog" with depth 1 gives "/a", and
    // any depth above the root's level still gives "/".
    for (int i = 0; i < depth && folder.has_relative_path(); ++i)
        folder = folder.parent_path();
    return FromFsPath(folder);
}

void SetLibraryFolderDepth(int depth) {
    g_libraryDepth = depth;
}
int GetLibraryFolderDepth() {
    return g_libraryDepth;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    // A filesystem error is taken as "does not exist" rather than thrown.
    return !path.empty() && std::filesystem::exists(ToFsPath(path), ec);
}

}  // namespace kov

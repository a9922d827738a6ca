#include "engine/journal_folder.h"

#include <cstdlib>

#include "engine/platform_file.h"

namespace kov {

namespace {

std::string g_pinnedDirectory;

}  // namespace

std::string JournalDirectory() {
    if (!g_pinnedDirectory.empty())
        return g_pinnedDirectory;
    if (const char* dir = std::getenv(kStateDirEnv); dir && *dir)
        return dir;
    return PlatformJournalDirectory();
}

std::optional<std::string> ResolveJournalDirectory(std::string* error) {
    const std::string dir = JournalDirectory();
    if (dir.empty()) {
        if (error)
            *error = std::string("no home folder names a place for the recovery journals: set ") +
                     kStateDirEnv + " to a folder of your own";
        return std::nullopt;
    }
    if (!IsAbsolutePath(dir)) {
        if (error)
            *error = "the journal folder \"" + dir + "\" is not an absolute path: set " +
                     kStateDirEnv + " to an absolute path";
        return std::nullopt;
    }
    // The nearest part that exists is resolved; the rest is made later under it.
    const std::size_t root = PathRootLength(dir);
    std::string existing = dir;
    std::string rest;
    FileError missing;
    while (existing.size() > root && !PathExists(existing, &missing)) {
        if (missing.kind != FileFailure::NotFound)
            break;
        std::size_t slash = existing.size() - 1;
        while (slash > 0 && !IsPathSeparator(existing[slash]))
            --slash;
        rest = existing.substr(slash) + rest;
        existing = slash < root ? existing.substr(0, root) : existing.substr(0, slash);
    }
    FileError failure;
    const std::optional<std::string> real = RealPath(existing, &failure);
    if (!real) {
        if (error)
            *error = "the journal folder " + dir + ": " + failure.text;
        return std::nullopt;
    }
    if (!IsFolder(*real)) {
        if (error)
            *error = "the journal folder " + dir + ": " + existing + " is not a folder";
        return std::nullopt;
    }
    std::string resolved = *real;
    // Journals are written back onto drives: a folder that another user could fill, or
    // whose path another user could turn elsewhere, is not taken.
    std::string why;
    if (rest.empty() && !IsPrivateFolder(resolved, &why)) {
        if (error)
            *error = "the journal folder is refused: " + why;
        return std::nullopt;
    }
    // The root itself ends with its separator; the rest begins with one.
    if (!rest.empty() && !resolved.empty() && IsPathSeparator(resolved.back()))
        resolved.pop_back();
    return resolved + rest;
}

void UseJournalDirectory(const std::string& dir) {
    g_pinnedDirectory = dir;
}

}  // namespace kov

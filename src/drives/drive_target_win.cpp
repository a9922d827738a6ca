// Letters on Windows are the system's own, and a path reaches a drive in more spellings than
// its letter: Windows resolves a path before it opens it (separators, "." and "..", trailing
// dots and spaces). The target is resolved the same way, by GetFullPathNameW, before it is
// parsed, so that no spelling reaches a volume or a drive's root past the drive list.
#include <windows.h>

#include "drives/drive_target.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

std::string FullPathName(const std::string& path) {
    const auto wide = Wide(path);
    if (!wide || wide->empty())
        return {};
    DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size())
        return {};
    full.resize(size);
    return Narrow(full.c_str(), full.size());
}

}  // namespace

char DriveLetterNamedBy(const std::string& target) {
    // "E:" first: resolved, it would be the current folder of drive E.
    if (const char letter = DriveLetterOfTarget(target))
        return letter;
    return DriveLetterOfTarget(FullPathName(target));
}

}  // namespace kov

/*
 * Derives the Windows journal folder through WindowsJournalDirectory from LOCALAPPDATA and
 * USERPROFILE, either of which may be null.
 */
#include <cstdlib>

#include "engine/journal_folder.h"
#include "engine/win_paths.h"

namespace kov {

std::string PlatformJournalDirectory() {
    return WindowsJournalDirectory(nullptr, std::getenv("LOCALAPPDATA"),
                                   std::getenv("USERPROFILE"));
}

}  // namespace kov

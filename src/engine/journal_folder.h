// Where recovery journals live. A check and a later recovery, started by any program from any
// folder, must meet in one place: the folder is resolved once, the same way for both.
#pragma once

#include <optional>
#include <string>

namespace kov {

// Overrides where journals live (tests, portable installs).
constexpr const char* kStateDirEnv = "KOV_UDISK_STATE_DIR";
// The folder set by UseJournalDirectory, else $KOV_UDISK_STATE_DIR, else the platform's own
// (PlatformJournalDirectory). A relative
// $KOV_UDISK_STATE_DIR is returned as it is; writers and readers refuse it.
std::string JournalDirectory();
// The journal folder as one absolute path with every symbolic link followed, so that a check
// and a later recovery, started from any folder, meet in the same place. A folder that does
// not exist yet resolves through its nearest existing parent (and is made private to the user
// by the first check). nullopt with *error set for a relative folder, one that is not a folder,
// or one that is not private to the user (IsPrivateFolder).
std::optional<std::string> ResolveJournalDirectory(std::string* error);
// Where journals live when nothing else says: $XDG_STATE_HOME/kov-udisk/journals, else
// ~/.local/state/kov-udisk/journals on Linux (the home from HOME, else from the user database;
// "" when neither names one); %LOCALAPPDATA%\kov-udisk\journals on Windows
// (journal_folder_linux.cpp, journal_folder_win.cpp).
std::string PlatformJournalDirectory();
// Pins the folder JournalDirectory answers for the rest of the process.
void UseJournalDirectory(const std::string& dir);

}  // namespace kov

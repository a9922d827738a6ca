#include <cstdlib>

#include "engine/journal_folder.h"

namespace kov {

std::string PlatformJournalDirectory() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/kov-udisk/journals";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/kov-udisk/journals";
}

}  // namespace kov

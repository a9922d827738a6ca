#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/journal_folder.h"

namespace kov {

std::string PlatformJournalDirectory() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/kov-udisk/journals";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && *variable == '/') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::geteuid());
               entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        // Started without HOME (a service, su, sudo with a cleared environment): the user's own
        // home still names a private place, where a folder under /tmp would be anybody's.
        home = entry->pw_dir;
    }
    // Nothing names a home: no folder at all, which every writer and reader refuses.
    if (home.empty())
        return {};
    return home + "/.local/state/kov-udisk/journals";
}

}  // namespace kov

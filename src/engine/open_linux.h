// Opening a path on Linux, as the engine's Linux files do it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kov {

// open(2), started again while a signal interrupts it, and always close-on-exec: the
// descriptor, or -1 with errno set.
int OpenNoEintr(const std::string& path, int flags, mode_t mode = 0);

}  // namespace kov

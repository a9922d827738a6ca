/*
 * Kernel thread id from the gettid system call, as 32 bits.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/thread.h"

namespace kov {

std::uint32_t CurrentThreadNumber() {
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

}  // namespace kov

/*
 * Calling thread's Win32 thread id, which is already 32 bits.
 */
#include <windows.h>

#include "engine/thread.h"

namespace kov {

std::uint32_t CurrentThreadNumber() {
    return ::GetCurrentThreadId();
}

}  // namespace kov

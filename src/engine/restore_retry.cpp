/*
 * Put counts blocks refused in a row across calls: from the third such block on, each gets one
 * attempt instead of four, until one succeeds.
 */
#include "engine/restore_retry.h"

#include <thread>

namespace kov {

bool RestoreRetry::Put(const std::function<bool()>& put) {
    const int attempts = m_failedInARow < kRestoreGoneAfter ? kRestoreAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kRestoreRetryDelay);
        if (put()) {
            m_failedInARow = 0;
            return true;
        }
    }
    ++m_failedInARow;
    return false;
}

}  // namespace kov

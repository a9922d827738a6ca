// Putting an original block back on a drive that may be failing: a write that fails is tried
// again a few times, a moment apart, unless the drive has refused several blocks in a row (then
// it is gone, and waiting on every block would only hold the user up). The check's own restore
// and the recovery of an interrupted check follow the same rule.
#pragma once

#include <chrono>
#include <functional>

namespace kov {

constexpr int kRestoreAttempts = 4;
constexpr auto kRestoreRetryDelay = std::chrono::milliseconds(200);
// Blocks refused in a row after which the drive counts as gone: one attempt each from then on.
constexpr int kRestoreGoneAfter = 3;

class RestoreRetry {
public:
    // Runs put (one attempt at putting a block back) until it succeeds or the attempts are
    // spent; true when the block is back.
    bool Put(const std::function<bool()>& put);

private:
    int m_failedInARow = 0;
};

}  // namespace kov

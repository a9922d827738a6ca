#include "engine/random.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>

namespace kov {

namespace {
// Same recurrence as the C runtime's rand(): 15 bits out of a 32-bit linear congruential state.
thread_local std::uint32_t t_state = 1;
}  // namespace

bool FillRandom(void* buffer, std::size_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(p + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SeedRandom(std::uint32_t seed) { t_state = seed; }

int NextRandom() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

int RandomIndex(int high, int low) {
    double r = NextRandom();
    return static_cast<int>(r / 32768.0 * static_cast<double>(high - low) + low);
}

std::uint32_t ClockSeconds() { return static_cast<std::uint32_t>(::time(nullptr)); }

std::uint32_t TickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace kov

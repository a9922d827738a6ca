#include "engine/random.h"

#include <chrono>
#include <ctime>

namespace kov {

namespace {
// Same recurrence as the C runtime's rand(): 15 bits out of a 32-bit linear congruential state.
thread_local std::uint32_t t_state = 1;
}  // namespace

void SeedRandom(std::uint32_t seed) {
    t_state = seed;
}

int NextRandom() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

int RandomIndex(int high, int low) {
    double r = NextRandom();
    return static_cast<int>(r / 32768.0 * static_cast<double>(high - low) + low);
}

std::uint32_t ClockSeconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::uint32_t TickCountMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace kov

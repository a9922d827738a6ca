// Random sources of a run: cryptographic bytes for the scramble patterns, and a 15-bit
// pseudo-random generator, one per thread, for the pattern indices and the verify order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

// Fills the whole buffer from the system's cryptographic source (random_linux.cpp,
// random_win.cpp). False if any byte is missing.
bool FillRandom(void* buffer, std::size_t length);

// The calling thread's 15-bit generator (values 0..32767), seeded per run.
void SeedRandom(std::uint32_t seed);
int NextRandom();

// Integer part of r / 32768 * (high - low) + low for a fresh draw r: a value in low .. high - 1.
int RandomIndex(int high, int low);

// Seeds for a run: the clock in seconds, and the millisecond tick count.
std::uint32_t ClockSeconds();
std::uint32_t TickCountMs();

}  // namespace kov

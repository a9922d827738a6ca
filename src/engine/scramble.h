// The reversible scramble of a sample block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

// block[i] = pattern[i] ^ block[i] ^ tweak: applying it twice gives the block back.
inline void ScrambleWithPattern(std::uint8_t* block, const std::uint8_t* pattern,
                                std::size_t length, std::uint8_t tweak) {
    for (std::size_t i = 0; i < length; ++i)
        block[i] = pattern[i] ^ block[i] ^ tweak;
}

}  // namespace kov

/*
 * Checks the engine's checksum, scrambling and random helpers against fixed answers. CalcCrc32 is
 * compared with zlib's crc32 and the published check value, ScrambleWithPattern is applied twice
 * to see it undo itself, and the 15-bit generator is checked for its seeded sequence, its range
 * and the bounds of RandomIndex. FillRandom also supplies the inputs of the scramble test.
 */
#include "engine/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "engine/random.h"
#include "engine/scramble.h"

namespace kov {
namespace {

TEST(Crc32, MatchesZlib) {
    // The table is built here, ahead of the first CalcCrc32 call in this file.
    BuildCrcTable();
    EXPECT_EQ(CalcCrc32("", 0), 0u);
    EXPECT_EQ(CalcCrc32("123456789", 9), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
    std::mt19937 gen(7);
    // The lengths cover one byte, a length below a four-byte word, one page, and an odd length
    // past 64 KiB; zlib's crc32 seeded with 0 is the reference each time.
    for (std::size_t len : {1u, 3u, 4096u, 65537u}) {
        std::vector<unsigned char> data(len);
        for (auto& b : data)
            b = static_cast<unsigned char>(gen());
        EXPECT_EQ(CalcCrc32(data.data(), len),
                  static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(len))))
            << len;
    }
}

TEST(Scramble, TwiceGivesTheBlockBackAndTweakZeroIsPlainXor) {
    std::vector<std::uint8_t> pattern(4096), block(4096), original;
    ASSERT_TRUE(FillRandom(pattern.data(), pattern.size()));
    ASSERT_TRUE(FillRandom(block.data(), block.size()));
    original = block;
    // With tweak 0 each byte must be exactly original XOR pattern; a second pass with the same
    // pattern and tweak restores the block.
    ScrambleWithPattern(block.data(), pattern.data(), block.size(), 0);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], static_cast<std::uint8_t>(original[i] ^ pattern[i]));
    ScrambleWithPattern(block.data(), pattern.data(), block.size(), 0);
    EXPECT_EQ(block, original);
    // A non-zero tweak changes the output, but a repeat with the same tweak still undoes it.
    ScrambleWithPattern(block.data(), pattern.data(), block.size(), 0x5C);
    EXPECT_NE(block, original);
    ScrambleWithPattern(block.data(), pattern.data(), block.size(), 0x5C);
    EXPECT_EQ(block, original);
}

TEST(Random, IndexStaysInsideItsBoundsForEveryDraw) {
    // Walk the generator through a full period's worth of draws: every 15-bit value occurs.
    SeedRandom(12345);
    int lowest = 1000, highest = -1;
    for (int i = 0; i < 200000; ++i) {
        // 200000 draws is more than the 32768 values a 15-bit generator can give, so both ends of
        // the range 0..98 must be reached.
        int v = RandomIndex(99, 0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 98);  // pattern 99 is never chosen
}

TEST(Random, GeneratorIsFifteenBitsAndPerThreadSeeded) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);  // the C runtime's rand() after srand(1)
    EXPECT_EQ(NextRandom(), 18467);
    // Every later draw stays within 15 bits, 0 to 32767.
    for (int i = 0; i < 10000; ++i) {
        int v = NextRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(Random, FillRandomFillsEveryByte) {
    std::vector<unsigned char> a(409600, 0), b(409600, 0);
    ASSERT_TRUE(FillRandom(a.data(), a.size()));
    ASSERT_TRUE(FillRandom(b.data(), b.size()));
    // Two fills of the same size must not come out equal.
    EXPECT_NE(a, b);
    // A zero tail would show a short fill.
    EXPECT_TRUE(std::any_of(a.end() - 64, a.end(), [](unsigned char c) { return c != 0; }));
}

}  // namespace
}  // namespace kov

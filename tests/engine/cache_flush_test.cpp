#include "engine/cache_flush.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(NextFlushRange, StaysBelowTheCursorAndOutOfSampleBlocks) {
    const std::uint64_t B = 4096;
    const std::vector<std::uint64_t> blocks = {10 * kMiB, 20 * kMiB, 30 * kMiB - B};
    struct Case {
        const char* name;
        std::uint64_t cursor, maxLength, align;
        std::uint64_t start, end;
    } cases[] = {
        {"a whole chunk between samples", 28 * kMiB, kMiB, 512, 27 * kMiB, 28 * kMiB},
        {"stops where the sample below ends", 20 * kMiB + kMiB / 2, kMiB, 512, 20 * kMiB + B,
         20 * kMiB + kMiB / 2},
        {"steps below a block that reaches the cursor", 20 * kMiB + B, kMiB, 512, 19 * kMiB,
         20 * kMiB},
        {"cursor inside a block", 20 * kMiB + 100, kMiB, 512, 19 * kMiB, 20 * kMiB},
        {"last block of the device", 30 * kMiB, kMiB, 512, 29 * kMiB - B, 30 * kMiB - B},
        {"cursor rounded down to the alignment", 28 * kMiB + 100, kMiB, 4096, 27 * kMiB, 28 * kMiB},
        {"short request", 28 * kMiB, 8192, 4096, 28 * kMiB - 8192, 28 * kMiB},
        {"start of the volume", kMiB / 2, kMiB, 512, 0, kMiB / 2},
        {"nothing below", 0, kMiB, 512, 0, 0},
        {"request below the alignment", 28 * kMiB, 100, 512, 28 * kMiB, 28 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteRange r = NextFlushRange(c.cursor, blocks, B, c.maxLength, c.align);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
    }
}

TEST(NextFlushRange, WalkingDownAVolumeRewritesEveryByteButTheSamples) {
    const std::uint64_t B = 4096, size = 64 * kMiB;
    std::vector<std::uint64_t> blocks;
    for (std::uint64_t at = 5 * kMiB; at < size; at += 5 * kMiB) blocks.push_back(at);
    blocks.push_back(size - B);
    std::uint64_t cursor = size, covered = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const ByteRange r = NextFlushRange(cursor, blocks, B, kMiB, 512);
        if (r.Empty()) break;
        for (std::uint64_t b : blocks) EXPECT_TRUE(r.end <= b || r.start >= b + B);
        EXPECT_LE(r.end, cursor);
        EXPECT_LE(r.Length(), kMiB);
        covered += r.Length();
        cursor = r.start;
    }
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(covered, size - blocks.size() * B);
}

TEST(FlushSteps, DoubleUpToTheLimit) {
    EXPECT_TRUE(FlushSteps(0).empty());
    EXPECT_EQ(FlushSteps(kMiB), (std::vector<std::uint64_t>{kMiB}));
    EXPECT_EQ(FlushSteps(5 * kMiB), (std::vector<std::uint64_t>{kMiB, 2 * kMiB, 4 * kMiB, 5 * kMiB}));
    const auto steps = FlushSteps(kDefaultCacheLimit);
    EXPECT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps.back(), kDefaultCacheLimit);
    EXPECT_EQ(FlushSteps(100 * 1024), (std::vector<std::uint64_t>{100 * 1024}));
}

TEST(EstimateCacheBytes, FromTheSamplesThatOutlivedAStep) {
    // Survivors: the cache held what was rewritten plus them.
    EXPECT_EQ(EstimateCacheBytes(16 * kMiB, 32 * kMiB, 180, 20, 4096), 32 * kMiB + 20 * 4096);
    // None left: between the earlier amount plus every cached sample, and this one.
    EXPECT_EQ(EstimateCacheBytes(16 * kMiB, 32 * kMiB, 256, 0, 4096), 49 * kMiB / 2);
    EXPECT_EQ(EstimateCacheBytes(0, kMiB, 0, 0, 4096), kMiB / 2);
}

}  // namespace
}  // namespace kov

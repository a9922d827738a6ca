#include "engine/cache_flush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kov {
namespace {

constexpr std::uint64_t W = kFlushWindow;

TEST(WindowAround, TheRequestAroundABlockLiesInsideTheDevice) {
    struct Case {
        const char* name;
        std::uint64_t offset, size;
        std::uint64_t start, end;
    } cases[] = {
        {"a sample at a MiB", 5 * kMiB, 64 * kMiB, 5 * kMiB, 5 * kMiB + W},
        {"a block inside a window", 5 * kMiB + 8192, 64 * kMiB, 5 * kMiB, 5 * kMiB + W},
        {"the device's last block", 64 * kMiB - 4096, 64 * kMiB, 64 * kMiB - W, 64 * kMiB},
        {"a device that is no whole number of windows", 10 * kMiB + 4096, 10 * kMiB + 8192,
         10 * kMiB + 8192 - W, 10 * kMiB + 8192},
        {"a device smaller than a window", 8192, 12288, 0, 12288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteRange r = WindowAround(c.offset, 4096, c.size);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_LE(r.start, c.offset);
        EXPECT_GE(r.end, c.offset + 4096);
    }
}

// Every window once, none touching a sample or the first 64 KiB, and spread: whatever the
// amount written so far, each part of the volume has had its share.
TEST(FlushWindows, VisitEveryFreeWindowOnceSpreadOverTheVolume) {
    const std::uint64_t size = 256 * kMiB + 3 * 4096;  // not a whole number of windows
    std::vector<ByteRange> samples;
    for (std::uint64_t at = 5 * kMiB; at + 4096 <= size; at += 5 * kMiB)
        samples.push_back(WindowAround(at, 4096, size));
    samples.push_back(WindowAround(size - 4096, 4096, size));
    FlushWindows windows(size, samples);
    std::vector<std::uint64_t> order;
    while (auto at = windows.Next())
        order.push_back(*at);

    std::set<std::uint64_t> seen(order.begin(), order.end());
    EXPECT_EQ(seen.size(), order.size()) << "a window came twice";
    for (std::uint64_t at : order) {
        EXPECT_EQ(at % W, 0u);
        EXPECT_GE(at, W);
        EXPECT_LE(at + W, size);
        for (const ByteRange& s : samples)
            EXPECT_TRUE(at + W <= s.start || at >= s.end) << at;
    }
    // Every free window: the device's whole windows less the first and those of the samples
    // (the last sample's window reaches back into the last whole one).
    const std::uint64_t whole = size / W;
    EXPECT_EQ(order.size(), whole - 1 - samples.size());

    // After any power-of-two count, each eighth of the volume holds about an eighth of them.
    for (std::size_t count : {std::size_t{64}, std::size_t{512}, std::size_t{2048}}) {
        SCOPED_TRACE(count);
        std::vector<std::size_t> perEighth(8);
        for (std::size_t k = 0; k < count; ++k)
            ++perEighth[order[k] * 8 / size];
        for (std::size_t c : perEighth) {
            EXPECT_GE(c, count / 8 * 3 / 4);
            EXPECT_LE(c, count / 8 * 5 / 4 + 1);
        }
    }
    // One after the other, never neighbours: a cache that keeps sequential runs sees none.
    for (std::size_t k = 1; k < order.size(); ++k)
        EXPECT_NE(std::max(order[k], order[k - 1]) - std::min(order[k], order[k - 1]), W);
}

TEST(FlushWindows, ADeviceOfOneWindowHasNoneToGive) {
    FlushWindows one(W, {});
    EXPECT_FALSE(one.Next());
    FlushWindows tiny(4096, {});
    EXPECT_FALSE(tiny.Next());
}

TEST(FlushSteps, DoubleUpToTheLimit) {
    EXPECT_TRUE(FlushSteps(0).empty());
    EXPECT_EQ(FlushSteps(kMiB), (std::vector<std::uint64_t>{kMiB}));
    EXPECT_EQ(FlushSteps(5 * kMiB),
              (std::vector<std::uint64_t>{kMiB, 2 * kMiB, 4 * kMiB, 5 * kMiB}));
    const auto steps = FlushSteps(kDefaultCacheLimit);
    EXPECT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps.back(), kDefaultCacheLimit);
    EXPECT_EQ(FlushSteps(100 * 1024), (std::vector<std::uint64_t>{100 * 1024}));
}

TEST(FlushContent, ConstantBlocksGetContentUniqueToKeyAndAddressNeverConstant) {
    std::vector<std::uint8_t> zeros(4096, 0), ones(4096, 0xFF), mixed(4096, 0);
    mixed[4095] = 1;
    EXPECT_EQ(ConstantByte(zeros.data(), zeros.size()), std::optional<std::uint8_t>(0));
    EXPECT_EQ(ConstantByte(ones.data(), ones.size()), std::optional<std::uint8_t>(0xFF));
    EXPECT_FALSE(ConstantByte(mixed.data(), mixed.size()));

    std::set<std::vector<std::uint8_t>> blocks;
    for (std::uint64_t key : {1ull, 2ull, 0ull})
        for (std::uint64_t at : {W, 2 * W, 1000 * W}) {
            std::vector<std::uint8_t> b(4096);
            FillFlushBlock(key, at, b.data(), b.size());
            EXPECT_FALSE(ConstantByte(b.data(), b.size()));
            std::vector<std::uint8_t> again(4096);
            FillFlushBlock(key, at, again.data(), again.size());
            EXPECT_EQ(b, again) << "made again from key and address alone";
            blocks.insert(b);
        }
    EXPECT_EQ(blocks.size(), 9u);
}

TEST(EstimateCacheBytes, TheMissingShareOfWhatWasRewrittenAndTheSamplesItHeld) {
    EXPECT_EQ(EstimateCacheBytes(16 * kMiB, 32 * kMiB, 1.0, 0, 0), 24 * kMiB);
    EXPECT_EQ(EstimateCacheBytes(16 * kMiB, 32 * kMiB, 0.75, 0, 0), 18 * kMiB);
    EXPECT_EQ(EstimateCacheBytes(16 * kMiB, 32 * kMiB, 0.75, 5 * kMiB, 3 * kMiB), 23 * kMiB);
    EXPECT_EQ(EstimateCacheBytes(0, kMiB, 0.5, 0, 0), kMiB / 4);
    EXPECT_EQ(EstimateCacheBytes(0, kMiB, 2.0, 0, 0), kMiB / 2);
    // Lost at the first step: the sample windows still there and what came after them.
    EXPECT_EQ(EstimateCacheBytes(0, kMiB, 0.5, 10 * kMiB, kMiB), kMiB + kMiB / 2);
}

}  // namespace
}  // namespace kov

/*
 * Tests the sampling arithmetic of a check: ComputeSpacing picks the distance between sample
 * blocks from a file system's geometry, PlanOffsets places offsets at multiples of it,
 * MeasureCapacity turns verified samples into a capacity, and IsShrunk compares that with the
 * nominal size. Several tests chain the calls as a check would, from geometry to spacing, offsets,
 * all-good samples, capacity and verdict. Tables pin exact figures for chosen sizes, and a sweep
 * checks that no drive of 4 MiB or more with every sample good is judged shrunk.
 */
#include "engine/sample_plan.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

// Geometry of a given file-system size: 512-byte sectors, one sector a cluster, or the
// size in whole clusters of 4 KiB when it does not fit 32 bits.
struct Geometry {
    // Cluster count and cluster shape; their product in bytes must equal the size under test.
    std::uint32_t clusters, bytesPerSector, sectorsPerCluster;
};
// Most sizes become one 512-byte sector per cluster; 128000000000 / 512 = 250000000 still fits.
// Otherwise it falls back to 4 KiB clusters, which truncates a size that is not a multiple of
// 4096.
Geometry GeometryOf(std::uint64_t size) {
    if (size / 512 <= UINT32_MAX && size % 512 == 0)
        return {static_cast<std::uint32_t>(size / 512), 512, 1};
    return {static_cast<std::uint32_t>(size / 4096), 512, 8};
}

// A zero in any geometry field gives 0, a file system of 1 MiB or less gives -1, and 2049 sectors,
// 1049088 bytes, is just large enough for a 1 MiB spacing.
TEST(SampleSpacing, UnusableGeometryAndTooSmall) {
    EXPECT_EQ(ComputeSpacing(0, 512, 8), 0);
    EXPECT_EQ(ComputeSpacing(1000, 0, 8), 0);
    EXPECT_EQ(ComputeSpacing(1000, 512, 0), 0);
    EXPECT_EQ(ComputeSpacing(2048, 512, 1), -1);  // exactly 1 MiB
    EXPECT_EQ(ComputeSpacing(1, 512, 1), -1);
    EXPECT_EQ(ComputeSpacing(2049, 512, 1), static_cast<std::int64_t>(kMiB));
}

// Each row gives the expected spacing, sample count and the capacity measured when every sample is
// good, which is count times spacing: 102 × 10 MiB = 1069547520 for 1 GiB, 200 × 38 MiB =
// 7969177600 for 8000000000.
TEST(SampleSpacing, TableOfSizes) {
    struct Case {
        std::uint64_t size;
        std::uint64_t spacing;
        std::size_t samples;
        std::uint64_t allGood;
    } cases[] = {
        {1536 * 1024, kMiB, 1, kMiB},
        {100 * kMiB, kMiB, 100, 100 * kMiB},
        {500 * kMiB, 5 * kMiB, 100, 500 * kMiB},
        {kGiB, 10 * kMiB, 102, 1069547520},
        {8000000000, 38 * kMiB, 200, 7969177600},
        {64000000000, 203 * kMiB, 300, 63858278400},
        {128000000000, 305 * kMiB, 400, 127926272000},
        {200 * kMiB - 512, kMiB, 199, 199 * kMiB},  // just below a step: about twice d
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Geometry g = GeometryOf(c.size);
        // Guards the table itself: if GeometryOf could not express the size exactly, the spacing
        // would be computed for a different size.
        ASSERT_EQ(static_cast<std::uint64_t>(g.clusters) * g.bytesPerSector * g.sectorsPerCluster,
                  c.size);
        const std::int64_t s = ComputeSpacing(g.clusters, g.bytesPerSector, g.sectorsPerCluster);
        EXPECT_EQ(static_cast<std::uint64_t>(s), c.spacing);
        std::vector<std::int64_t> plan = PlanOffsets(c.size, s);
        ASSERT_EQ(plan.size(), c.samples);
        std::vector<SampleBlock> samples(plan.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            samples[i].offset = plan[i];
            samples[i].verified = true;
        }
        EXPECT_EQ(MeasureCapacity(samples, s, c.size), c.allGood);
    }
}

// With the rule on the size: (1073741825 / 200) / 1048576 = 5, so 5 MiB, and 1073741825 / 5242880
// = 204.8 leaves 204 offsets. Exactly 1 GiB got 10 MiB in the table.
TEST(SampleSpacing, OneByteAboveAGibHalvesTheSpacing) {
    // 1 GiB + 1 byte cannot be made of clusters; the rule itself is on the size.
    const std::uint64_t size = kGiB + 1;
    const std::int64_t s = static_cast<std::int64_t>(((size / 200) / kMiB) * kMiB);
    EXPECT_EQ(s, static_cast<std::int64_t>(5 * kMiB));
    EXPECT_EQ(PlanOffsets(size, s).size(), 204u);
    EXPECT_EQ(ComputeSpacing(262145, 4096, 1),
              static_cast<std::int64_t>(5 * kMiB));  // 1 GiB + 4 KiB
}

// Offsets run spacing, 2 × spacing, and so on up to and including the size, so 10 MiB at 1 MiB
// gives 1 to 10 MiB, 10 entries; a size below the spacing, or a spacing of zero or less, gives
// none.
TEST(SamplePlan, OffsetsAreMultiplesOfTheSpacingUpToTheSizeInclusive) {
    auto plan = PlanOffsets(10 * kMiB, static_cast<std::int64_t>(kMiB));
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_EQ(plan.front(), static_cast<std::int64_t>(kMiB));  // offset 0 is never sampled
    EXPECT_EQ(plan.back(), static_cast<std::int64_t>(10 * kMiB));
    EXPECT_TRUE(PlanOffsets(kMiB - 1, static_cast<std::int64_t>(kMiB)).empty());
    EXPECT_TRUE(PlanOffsets(10 * kMiB, 0).empty());
    EXPECT_TRUE(PlanOffsets(10 * kMiB, -1).empty());
}

// Builds samples at spacing, 2 × spacing, and so on in order, each marked with its flag.
std::vector<SampleBlock> Samples(std::initializer_list<bool> verified, std::int64_t spacing) {
    std::vector<SampleBlock> v;
    std::int64_t k = 1;
    for (bool ok : verified) {
        SampleBlock s;
        s.offset = k++ * spacing;
        s.verified = ok;
        v.push_back(s);
    }
    return v;
}

// Capacity is the count of good samples before the first bad one times the spacing, capped at the
// nominal size: two good then bad gives 20 MiB, a bad first sample gives 0, and three good at 10
// MiB gives 30 MiB, cut to 25 MiB under a nominal of 25 MiB.
TEST(CapacityRule, LeadingRunOfGoodSamplesInOffsetOrder) {
    const auto s = static_cast<std::int64_t>(10 * kMiB);
    struct Case {
        std::vector<SampleBlock> samples;
        std::uint64_t nominal;
        std::uint64_t expected;
    } cases[] = {
        {Samples({true, true, false, true, true}, s), 50 * kMiB, 20 * kMiB},
        {Samples({false, true, true}, s), 30 * kMiB, 0},
        {Samples({false, true, true}, s), kGiB, 0},  // no made-up figure at 1 GiB or more
        {Samples({true, true, true}, s), 25 * kMiB, 25 * kMiB},  // capped at nominal
        {Samples({true, true, true}, s), 40 * kMiB, 30 * kMiB},
    };
    for (auto& c : cases)
        EXPECT_EQ(MeasureCapacity(c.samples, s, c.nominal), c.expected);
}

// Reversed, the bad sample at 4 MiB comes first, yet the result is 3 MiB; the loop after shows
// MeasureCapacity sorted the caller's vector in place.
TEST(CapacityRule, ShuffledSamplesAreSortedFirst) {
    const auto s = static_cast<std::int64_t>(kMiB);
    auto samples = Samples({true, true, true, false}, s);
    std::swap(samples[0], samples[3]);
    std::swap(samples[1], samples[2]);
    EXPECT_EQ(MeasureCapacity(samples, s, 100 * kMiB), 3 * kMiB);
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_LT(samples[i - 1].offset, samples[i].offset);
}

// A drive is shrunk when the measured size is below 80% of nominal: 800 of 1000 is not, 799 is; 1
// MiB of a 1.5 MiB drive is about 67%. Nominal and measured both 0 is not shrunk.
TEST(ShrunkRule, EightyPercentOfNominal) {
    EXPECT_EQ(IsShrunk(1000, 800), 0);
    EXPECT_EQ(IsShrunk(1000, 799), 1);
    EXPECT_EQ(IsShrunk(1536 * 1024, kMiB), 1);  // 1.5 MiB drive with every sample good
    EXPECT_EQ(IsShrunk(8 * kGiB, 64 * kMiB), 1);
    EXPECT_EQ(IsShrunk(0, 0), 0);
}

// Steps are 512 bytes from 4 MiB to 8 MiB, then 997 × 512 bytes up to 300 MiB; with every sample
// good the measured size is count times spacing, and it must never fall below 80%.
TEST(ShrunkRule, EveryGoodSampleNeverShrunkFromFourMiB) {
    // Sweep sizes in 512-byte steps through the small range, then coarse steps above.
    for (std::uint64_t size = 4 * kMiB; size <= 300 * kMiB;
         size += (size < 8 * kMiB ? 512 : 997 * 512)) {
        Geometry g = GeometryOf(size);
        const std::int64_t s = ComputeSpacing(g.clusters, g.bytesPerSector, g.sectorsPerCluster);
        const std::uint64_t good = PlanOffsets(size, s).size() * static_cast<std::uint64_t>(s);
        ASSERT_EQ(IsShrunk(size, good), 0) << size;
    }
    // Below 4 MiB some bands are judged shrunk even with every sample good.
    for (std::uint64_t size : {1536 * 1024ull, 2600 * 1024ull, 3900 * 1024ull}) {
        Geometry g = GeometryOf(size);
        const std::int64_t s = ComputeSpacing(g.clusters, g.bytesPerSector, g.sectorsPerCluster);
        const std::uint64_t good = PlanOffsets(size, s).size() * static_cast<std::uint64_t>(s);
        EXPECT_EQ(IsShrunk(size, good), 1) << size;
    }
}

}  // namespace
}  // namespace kov

#include "engine/alias_analysis.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(JudgeReadBack, KeptAliasedLostAndUnread) {
    // Four samples 10 units apart, written in offset order with CRCs 100..103.
    const std::vector<std::uint32_t> written = {100, 101, 102, 103};
    const std::vector<std::uint64_t> offsets = {10, 20, 30, 40};
    struct Case {
        const char* name;
        std::vector<std::optional<std::uint32_t>> read;
        std::vector<char> kept;
        std::uint64_t aliasDistance;
    } cases[] = {
        {"every sample as written", {100, 101, 102, 103}, {1, 1, 1, 1}, 0},
        // The drive repeats every 20: samples 0 and 2 share a cell, as do 1 and 3. The earlier
        // ones read the later ones' blocks (their cells keep data); the later ones read their own.
        {"wrap-around", {102, 103, 102, 103}, {1, 1, 1, 1}, 20},
        // A later sample that reads an earlier one's block lost its own write: not kept.
        {"later sample shows an earlier block", {100, 101, 100, 103}, {1, 1, 0, 1}, 20},
        {"lost to limbo", {100, 101, 7, 7}, {1, 1, 0, 0}, 0},
        {"pass ended early", {100, std::nullopt, 102, std::nullopt}, {1, 0, 1, 0}, 0},
        {"nearest alias wins", {103, 103, 102, 103}, {1, 1, 1, 1}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBackVerdict v = JudgeReadBack(written, offsets, c.read);
        EXPECT_EQ(v.kept, c.kept);
        EXPECT_EQ(v.aliasDistance, c.aliasDistance);
    }
}

}  // namespace
}  // namespace kov

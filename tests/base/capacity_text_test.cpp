/*
 * Tests the three texts made from a byte count against one table, both under the default locale
 * and under a locale that writes a decimal comma. The texts are FormatCapacity with two decimals,
 * FormatWholeCapacity with the fraction cut off, and the standard capacity above the count.
 * Further tests cover negative counts and how StandardCapacityAbove treats its out value.
 */
#include "base/capacity_text.h"

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.h"

namespace kov {
namespace {

// Formats the first standard capacity strictly above the count. When there is none, the call
// returns false and the 0 stays, so the text is "0B". The 600 GB and 1100 GB rows rely on this,
// because both lie past the largest standard capacity, 512 GiB.
std::string StandardText(std::uint64_t bytes) {
    std::uint64_t standard = 0;  // callers start from 0 and format whatever they get
    StandardCapacityAbove(bytes, &standard);
    return FormatWholeCapacity(static_cast<std::int64_t>(standard));
}

// One table row: the byte count, then the expected FormatCapacity, FormatWholeCapacity and
// StandardText texts.
struct Case {
    std::int64_t bytes;
    const char* capacity;
    const char* whole;
    const char* standard;
};

// Some rows as worked examples. 1048575 is 1023.999 KB, which rounds to "1024.00 KB" but is cut to
// "1023KB". 1049100288 is 1000.50 MB, so "1000MB", and the standard capacity above it is 1GB. A
// unit is used only past 1024 of the unit below, so 1024 is "1024 B" and 1025 is "1.00 KB".
const Case kWorkedExamples[] = {
    {0, "0 B", "0B", "2MB"},
    {1000, "1000 B", "1000B", "2MB"},
    {1024, "1024 B", "1024B", "2MB"},
    {1025, "1.00 KB", "1KB", "2MB"},
    {512000, "500.00 KB", "500KB", "2MB"},
    {1048575, "1024.00 KB", "1023KB", "2MB"},
    {1048576, "1024.00 KB", "1024KB", "2MB"},
    {1048577, "1.00 MB", "1MB", "2MB"},
    {3145728, "3.00 MB", "3MB", "4MB"},
    {524288000, "500.00 MB", "500MB", "512MB"},
    {1049100288, "1000.50 MB", "1000MB", "1GB"},
    {1073741823, "1024.00 MB", "1023MB", "1GB"},
    {1073741824, "1.00 GB", "1GB", "2GB"},
    {1995440128, "1.85 GB", "1GB", "2GB"},
    {2147483647, "2.00 GB", "1GB", "2GB"},
    {3220176896, "2.99 GB", "2GB", "4GB"},
    {3220750000, "3.00 GB", "2GB", "4GB"},
    {7811891200, "7.27 GB", "7GB", "8GB"},
    {8011120640, "7.46 GB", "7GB", "8GB"},
    {8589934592, "8.00 GB", "8GB", "16GB"},
    {16008609792, "14.90 GB", "14GB", "16GB"},
    {644245094400, "600.00 GB", "600GB", "0B"},
    {1181116006400, "1100.00 GB", "1100GB", "0B"},
};

void ExpectWorkedExamples() {
    for (const Case& c : kWorkedExamples) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatCapacity(c.bytes), c.capacity);
        EXPECT_EQ(FormatWholeCapacity(c.bytes), c.whole);
        EXPECT_EQ(StandardText(static_cast<std::uint64_t>(c.bytes)), c.standard);
    }
}

TEST(CapacityText, WorkedExamples) {
    ExpectWorkedExamples();
}

// The desktop program runs with the process locale taken from the environment; the texts
// keep their decimal point under a locale that writes a comma.
TEST(CapacityText, WorkedExamplesUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << test::kDecimalCommaLocale << " is not available here (on Linux "
                     << "tools/setup.sh generates it when run as root)";
    // Confirms that printf really writes a comma here. A pass then shows that the formatter
    // ignores the locale, not that the locale never took effect.
    ASSERT_EQ(test::DecimalCommaLocale::PrintfOneAndAHalf(), "1,50");
    ExpectWorkedExamples();
}

TEST(CapacityText, NegativeCountsArePlainBytes) {
    EXPECT_EQ(FormatCapacity(-5000), "-5000 B");
    EXPECT_EQ(FormatWholeCapacity(-5000), "-5000B");
}

TEST(CapacityText, StandardCapacityLeavesTheOutValueWhenNoneIsFound) {
    std::uint64_t out = 12345;
    // The capacity has to be strictly above the count, so 512 GiB itself finds none. One byte less
    // finds 512 GiB.
    EXPECT_FALSE(StandardCapacityAbove(512ull << 30, &out));
    EXPECT_EQ(out, 12345u);
    EXPECT_TRUE(StandardCapacityAbove((512ull << 30) - 1, &out));
    EXPECT_EQ(out, 512ull << 30);
    // Later calls give the same answers as the first, which built the table.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(StandardCapacityAbove(8ull << 30, &out));
        EXPECT_EQ(out, 16ull << 30);
    }
}

}  // namespace
}  // namespace kov

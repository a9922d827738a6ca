#include <gtest/gtest.h>

#include <string>

#include "engine/volume_device.h"

namespace kov {
namespace {

struct TrimCase {
    const char* name;
    std::string data;  // the bytes from the string's start to the end of the returned data
    std::string expect;
};

class TrimDescriptorStringTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimDescriptorStringTest, CutsAsADeviceDescriptorField) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(TrimDescriptorString(c.data.data(), c.data.size()), c.expect);
}

const std::string kLong99(99, 'A');
const std::string kLong100(100, 'A');

INSTANTIATE_TEST_SUITE_P(
    Table, TrimDescriptorStringTest,
    ::testing::Values(
        TrimCase{"VendorKeepsOneTrailingSpace", std::string("SanDisk \0", 9), "SanDisk "},
        TrimCase{"ProductEndsAtPadding", std::string("Cruzer Blade    1.00\0", 21), "Cruzer Blade"},
        TrimCase{"RevisionEndsAtNul", std::string("1.00\0\0\0\0", 8), "1.00"},
        TrimCase{"SingleInnerSpacesStay", std::string("USB DISK 2.0\0", 13), "USB DISK 2.0"},
        TrimCase{"NulBeforePadding", std::string("AB\0  ", 5), "AB"},
        TrimCase{"EmptyAtNul", std::string("\0ABC", 4), ""},
        TrimCase{"LeadingPaddingIsEmpty", std::string("  Kingston\0", 11), ""},
        TrimCase{"NoEndInsideTheData", "ABCDEFGH", ""},
        TrimCase{"LastSpaceWithoutSecondIsNoEnd", "AB ", ""},
        TrimCase{"NulJustPastTheDataIsNotSeen", std::string("AB\0", 2), ""},
        TrimCase{"NoData", "", ""},
        TrimCase{"NinetyNineBytesKept", kLong99 + std::string(1, '\0'), kLong99},
        TrimCase{"HundredBytesIsEmpty", kLong100 + std::string(1, '\0'), ""},
        TrimCase{"HundredBytesBeforePaddingIsEmpty", kLong100 + "  ", ""}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// A descriptor as a device returns it: the fields are found by offsets into one buffer, and
// each is cut without reading past what the request returned.
TEST(TrimDescriptorString, FieldsOfOneReturnedBuffer) {
    std::string buffer(64, '\0');
    buffer.replace(12, 9, std::string("SanDisk \0", 9));
    buffer.replace(21, 20, "Cruzer Blade    1.26");
    buffer[41] = '\0';
    EXPECT_EQ(TrimDescriptorString(buffer.data() + 12, buffer.size() - 12), "SanDisk ");
    EXPECT_EQ(TrimDescriptorString(buffer.data() + 21, buffer.size() - 21), "Cruzer Blade");
    EXPECT_EQ(TrimDescriptorString(buffer.data() + 37, buffer.size() - 37), "1.26");
    // The same revision, but the data returned ends inside it.
    EXPECT_EQ(TrimDescriptorString(buffer.data() + 37, 4), "");
}

TEST(TrimDescriptorString, NullDataIsEmpty) {
    EXPECT_EQ(TrimDescriptorString(nullptr, 10), "");
}

}  // namespace
}  // namespace kov

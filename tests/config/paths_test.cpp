// Path rules: UTF-16 lengths, joining, the base folder.
#include "config/paths.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(PathsTest, Utf16LengthCountsUnitsNotBytes) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"config/defaultskin", 18},
        {"皮肤", 2},              // three bytes each, one unit each
        {"\xF0\x9F\x98\x80", 2},  // outside the BMP: a surrogate pair
        {"a\xC3\xA9z", 3},        // two-byte character
        {"\xFF\xFE", 2},          // not UTF-8: one unit per byte
        {"\xE7\x9A", 2},          // cut-off character
        {"\xC0\xAF", 2},          // overlong form is not valid
    };
    for (const auto& [text, units] : cases)
        EXPECT_EQ(Utf16Length(text), units) << text;
}

TEST(PathsTest, JoinAppendsRelativeAndKeepsAbsolute) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/opt/kov", "config/defaultskin", "/opt/kov/config/defaultskin"},
        {"/opt/kov/", "config", "/opt/kov/config"},
        {"/opt/kov", "/srv/skins/blue", "/srv/skins/blue"},
        {"/opt/kov", "", "/opt/kov"},
        {"/opt/kov", "config/../skins/./blue", "/opt/kov/skins/blue"},
        {"/opt/kov", "../../../..", "/"},
    };
    for (const auto& [base, path, joined] : cases)
        EXPECT_EQ(JoinPath(base, path), joined);
}

TEST(PathsTest, BaseFolderIsLevelsAboveTheProgramsFolder) {
    const ModuleHandle module = RegisterModule("/opt/kov/bin/kov-udisk");
    EXPECT_EQ(BaseFolderOf(module, 0), "/opt/kov/bin");
    EXPECT_EQ(BaseFolderOf(module, 1), "/opt/kov");
    EXPECT_EQ(BaseFolderOf(module, 2), "/opt");
    EXPECT_EQ(BaseFolderOf(module, 5), "/");
    EXPECT_EQ(BaseFolderOf(0, 1), "");
    EXPECT_EQ(FolderOfFile("/opt/kov/bin/kov-udisk"), "/opt/kov/bin");
}

TEST(PathsTest, ExistenceCoversFilesAndFolders) {
    EXPECT_TRUE(PathExists("/"));
    EXPECT_TRUE(PathExists("/proc/self/exe"));
    EXPECT_FALSE(PathExists(""));
    EXPECT_FALSE(PathExists("/nonexistent/kov"));
}

}  // namespace
}  // namespace kov

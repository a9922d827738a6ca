// The capped file reader: whole regular files up to the cap; missing files told apart from
// refused ones, which is what decides whether a reader falls back to the skin packages.
#include "base/capped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace kov {
namespace {

TEST(CappedFile, ReadsWholeFilesUpToTheCap) {
    test::TempDir dir;
    const std::string text(70000, 'x');  // more than one read's worth
    ASSERT_TRUE(test::WriteFile(dir.file("a"), text));
    ASSERT_TRUE(test::WriteFile(dir.file("empty"), ""));
    std::string bytes = "old";
    EXPECT_EQ(ReadCappedFile(dir.file("a"), text.size(), &bytes), CappedRead::Read);
    EXPECT_EQ(bytes, text);
    EXPECT_EQ(ReadCappedFile(dir.file("empty"), 0, &bytes), CappedRead::Read);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(ReadCappedFile(dir.file("a"), text.size() - 1, &bytes), CappedRead::Refused);
    EXPECT_EQ(bytes, "") << "nothing of a refused file is kept";
}

TEST(CappedFile, MissingIsToldApartFromRefused) {
    test::TempDir dir;
    ASSERT_TRUE(test::WriteFile(dir.file("file"), "x"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        CappedRead expected;
    };
    const Case cases[] = {
        {dir.file("missing"), CappedRead::Missing},
        {dir.file("missing/inner"), CappedRead::Missing},
        {dir.file("file/inner"), CappedRead::Missing},  // a file where a folder would be
        {dir.path(), CappedRead::Refused},              // a folder
        {dir.file("fifo"), CappedRead::Refused},        // and no wait for a writer
        {"/dev/zero", CappedRead::Refused},
        {"", CappedRead::Missing},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(ReadCappedFile(c.path, 1u << 20, &bytes), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace kov

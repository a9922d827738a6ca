// Files as the recovery journal and the simulated drives use them, on the real file system of
// whichever platform the tests run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform_file.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own empty folder under the system temp directory and builds
// file paths inside it, so tests never see one another's files.
class PlatformFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the process id and the current test's name go into the folder name, for example
        // kov-platform-file-1234-RenameNeverReplaces, so two runs of the suite at once, or two
        // tests of one run, never share a folder.
        m_dir = fs::temp_directory_path() /
                ("kov-platform-file-" + std::to_string(CurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing before creating removes anything left by an earlier run that stopped before
        // TearDown; a leftover file would make CreateNew in the Create helper fail with Exists.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown; a folder
        // left behind is cleared by the next SetUp of the same test name.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Joins a bare name onto the test folder and returns it as a string, the form that
    // PlatformFile and the free path functions take.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Makes a file that must not exist yet and writes the content at offset 0; an empty content
    // leaves it at size 0. Failures are recorded with EXPECT, not ASSERT, so the helper still
    // returns, and callers check the returned pointer themselves.
    std::unique_ptr<PlatformFile> Create(const std::string& name, const std::string& content) {
        FileError error;
        auto file = PlatformFile::CreateNew(Path(name), &error);
        EXPECT_TRUE(file) << error.text;
        if (file && !content.empty()) {
            EXPECT_TRUE(file->WriteAllAt(content.data(), content.size(), 0));
        }
        return file;
    }

    fs::path m_dir;
};

// Checks each outcome of OpenRegular: an existing file opens, a missing one fails as NotFound with
// a message, and a folder fails as NotRegular; OpenAlways also refuses a folder.
TEST_F(PlatformFileTest, OpensOnlyRegularFilesThatExist) {
    Create("journal", "x");
    FileError error;
    EXPECT_TRUE(PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error));

    EXPECT_FALSE(PlatformFile::OpenRegular(Path("missing"), PlatformFile::Access::Read, &error));
    EXPECT_EQ(error.kind, FileFailure::NotFound);
    EXPECT_FALSE(error.text.empty());

    fs::create_directory(m_dir / "folder.journal");
    // Resetting error between calls makes each EXPECT check the kind set by the call just before
    // it, not one left over from an earlier failure.
    error = {};
    EXPECT_FALSE(
        PlatformFile::OpenRegular(Path("folder.journal"), PlatformFile::Access::ReadWrite, &error));
    EXPECT_EQ(error.kind, FileFailure::NotRegular);
    error = {};
    EXPECT_FALSE(PlatformFile::OpenAlways(Path("folder.journal"), &error));
    // For OpenAlways only that some failure kind is reported is checked, not which one.
    EXPECT_NE(error.kind, FileFailure::None);
}

TEST_F(PlatformFileTest, CreateNewNeverTakesAnExistingName) {
    Create("journal", "the only copy");
    FileError error;
    EXPECT_FALSE(PlatformFile::CreateNew(Path("journal"), &error));
    EXPECT_EQ(error.kind, FileFailure::Exists);
    // The file that was there is untouched.
    auto file = PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error);
    ASSERT_TRUE(file);
    // 13 is the length of "the only copy", so a whole read must succeed and return exactly the old
    // content.
    std::string back(13, '\0');
    EXPECT_TRUE(file->ReadAllAt(back.data(), back.size(), 0));
    EXPECT_EQ(back, "the only copy");
}

// Writing 5000 bytes at 1 MiB into an empty file makes its size 1048576 + 5000 = 1053576, and
// every byte before the block reads as zero.
TEST_F(PlatformFileTest, WholeTransfersAtOffsets) {
    auto file = Create("data", "");
    ASSERT_TRUE(file);
    const std::string block(5000, 'b');
    ASSERT_TRUE(file->WriteAllAt(block.data(), block.size(), 1 << 20));
    EXPECT_EQ(file->Size(), std::optional<std::uint64_t>((1 << 20) + 5000));
    EXPECT_TRUE(file->SyncData());

    std::string back(5000, '\0');
    ASSERT_TRUE(file->ReadAllAt(back.data(), back.size(), 1 << 20));
    EXPECT_EQ(back, block);
    // Before the block, a hole that reads zeros.
    std::string hole(4096, 'x');
    ASSERT_TRUE(file->ReadAllAt(hole.data(), hole.size(), 4096));
    EXPECT_EQ(hole, std::string(4096, '\0'));
    // A read that would run past the end is a failure, not a short success...
    EXPECT_FALSE(file->ReadAllAt(back.data(), back.size(), (1 << 20) + 1));
    // ...unless the caller asks for what there is.
    EXPECT_EQ(file->ReadUpTo(back.data(), back.size(), (1 << 20) + 1000),
              std::optional<std::size_t>(4000));
    // ReadUpTo from 1 MiB + 1000 finds 5000 - 1000 = 4000 bytes before the end, and those are the
    // first 4000 of the block.
    EXPECT_EQ(back.substr(0, 4000), block.substr(0, 4000));
    // Starting at 10 MiB, far past the end, ReadUpTo returns 0 bytes rather than failing.
    EXPECT_EQ(file->ReadUpTo(back.data(), back.size(), 10 << 20), std::optional<std::size_t>(0));

    // Growing to 3 MiB fills the new part with zeros, checked through its last 4096 bytes; Resize
    // to 100 then cuts the file short.
    ASSERT_TRUE(file->Resize(3 << 20));
    EXPECT_EQ(file->Size(), std::optional<std::uint64_t>(3 << 20));
    std::string tail(4096, 'x');
    ASSERT_TRUE(file->ReadAllAt(tail.data(), tail.size(), (3 << 20) - 4096));
    EXPECT_EQ(tail, std::string(4096, '\0'));
    ASSERT_TRUE(file->Resize(100));
    EXPECT_EQ(file->Size(), std::optional<std::uint64_t>(100));
}

TEST_F(PlatformFileTest, OpenAlwaysCreatesOnceAndKeepsContent) {
    FileError error;
    auto file = PlatformFile::OpenAlways(Path("store"), &error);
    ASSERT_TRUE(file) << error.text;
    ASSERT_TRUE(file->WriteAllAt("kept", 4, 0));
    // Closing the first handle makes the second OpenAlways find the file already on disk, so the
    // test shows it is opened and not emptied.
    file.reset();
    file = PlatformFile::OpenAlways(Path("store"), &error);
    ASSERT_TRUE(file);
    char back[4];
    ASSERT_TRUE(file->ReadAllAt(back, 4, 0));
    EXPECT_EQ(std::string(back, 4), "kept");
}

// The journal's own rule: the writer holds its file for the whole run; a reader sees that
// without taking anything, and can still read the data.
TEST_F(PlatformFileTest, WholeFileLocksBetweenOpenFiles) {
    // Locks here conflict between two open files of the same process, so each handle stands for a
    // separate holder: the writer's exclusive lock blocks the reader's shared one and the second
    // handle's exclusive one.
    auto writer = Create("journal", "records");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->TryLock(true));

    FileError error;
    auto reader = PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->HeldByAnother());
    EXPECT_FALSE(reader->TryLock(false));
    std::string back(7, '\0');
    EXPECT_TRUE(reader->ReadAllAt(back.data(), back.size(), 0));
    EXPECT_EQ(back, "records");

    auto second =
        PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::ReadWrite, &error);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->TryLock(true));

    // Closing the writer lets go of it, as a process that dies does.
    writer.reset();
    // Once the writer's handle is closed its lock is gone; after the second handle takes an
    // exclusive lock, the reader sees the file held again.
    EXPECT_FALSE(reader->HeldByAnother());
    EXPECT_TRUE(second->TryLock(true));
    EXPECT_TRUE(reader->HeldByAnother());
}

// Two shared locks live side by side, and HeldByAnother stays false while only shared locks are
// held, even though an exclusive lock is refused then.
TEST_F(PlatformFileTest, SharedLocksTellNoRunningCheck) {
    Create("journal", "x");
    FileError error;
    auto a = PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error);
    auto b = PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->TryLock(false));
    EXPECT_TRUE(b->TryLock(false));
    auto c = PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::ReadWrite, &error);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->HeldByAnother());
    EXPECT_FALSE(c->TryLock(true));
}

// A rename onto an existing name fails with Exists and changes nothing: the handle keeps its old
// path and "older journal" keeps its 13 bytes.
TEST_F(PlatformFileTest, RenameNeverReplaces) {
    auto file = Create("a.new", "new journal");
    ASSERT_TRUE(file);
    const FileIdentity identity = file->Identity();
    Create("a.journal", "older journal");

    FileError error;
    EXPECT_FALSE(file->RenameNoReplace(Path("a.journal"), &error));
    EXPECT_EQ(error.kind, FileFailure::Exists);
    EXPECT_EQ(file->Path(), Path("a.new"));
    EXPECT_EQ(fs::file_size(m_dir / "a.journal"), 13u);

    ASSERT_TRUE(file->RenameNoReplace(Path("b.journal"), &error)) << error.text;
    EXPECT_EQ(file->Path(), Path("b.journal"));
    EXPECT_FALSE(fs::exists(m_dir / "a.new"));
    // The open file follows its new name, and is the same file under it.
    ASSERT_TRUE(file->WriteAllAt("!", 1, 11));
    EXPECT_TRUE(file->SyncData());
    auto again = PlatformFile::OpenRegular(Path("b.journal"), PlatformFile::Access::Read, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Identity(), identity);
    EXPECT_EQ(again->Size(), std::optional<std::uint64_t>(12));
    EXPECT_TRUE(SyncFolder(m_dir.string()));
}

// Two handles of one file share an identity, two files differ, and no real file has the default
// FileIdentity{}.
TEST_F(PlatformFileTest, IdentityTellsFilesApart) {
    auto a = Create("a", "1");
    auto b = Create("b", "2");
    ASSERT_TRUE(a && b);
    FileError error;
    auto a2 = PlatformFile::OpenRegular(Path("a"), PlatformFile::Access::Read, &error);
    ASSERT_TRUE(a2);
    EXPECT_EQ(a->Identity(), a2->Identity());
    EXPECT_NE(a->Identity(), b->Identity());
    EXPECT_NE(a->Identity(), FileIdentity{});
}

// RemoveFile takes the name away at once, even while the writer still holds a locked handle; once
// that handle is closed, a second removal reports NotFound.
TEST_F(PlatformFileTest, ARemovedFileIsGoneForReadersWhileItsWriterStillHoldsIt) {
    auto writer = Create("journal", "x");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->TryLock(true));
    FileError error;
    ASSERT_TRUE(RemoveFile(Path("journal"), &error)) << error.text;
    EXPECT_FALSE(PlatformFile::OpenRegular(Path("journal"), PlatformFile::Access::Read, &error));
    EXPECT_EQ(error.kind, FileFailure::NotFound) << error.text;
    writer.reset();
    EXPECT_FALSE(RemoveFile(Path("journal"), &error));
    EXPECT_EQ(error.kind, FileFailure::NotFound);
}

// MakePrivateFolders creates every missing level of a deep path, succeeds again when all exist,
// refuses a relative path by reason, and fails where a file stands in place of a folder.
TEST_F(PlatformFileTest, PrivateFoldersAreMadeWholeOrRefused) {
    const std::string sep(1, PathSeparator());
    std::string error;
    const std::string deep = m_dir.string() + sep + "state" + sep + "kov-udisk" + sep + "journals";
    ASSERT_TRUE(MakePrivateFolders(deep, &error)) << error;
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_TRUE(MakePrivateFolders(deep, &error)) << "a second time";

    EXPECT_FALSE(MakePrivateFolders("relative" + sep + "journals", &error));
    EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;

    Create("blocker", "a file where a folder should be");
    error.clear();
    EXPECT_FALSE(MakePrivateFolders(Path("blocker") + sep + "journals", &error));
    EXPECT_FALSE(error.empty());
}

// ListFolder returns bare names of files and folders in no promised order, hence the sort, and an
// empty list for a missing folder.
TEST_F(PlatformFileTest, FolderListingAndRealPaths) {
    Create("1-1.journal", "a");
    Create("2-1.journal", "b");
    fs::create_directory(m_dir / "sub");
    std::vector<std::string> names = ListFolder(m_dir.string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1-1.journal", "2-1.journal", "sub"}));
    EXPECT_TRUE(ListFolder(Path("missing")).empty());

    FileError error;
    const std::string sep(1, PathSeparator());
    auto direct = RealPath(Path("1-1.journal"), &error);
    // The path through sub and back up with ".." must resolve to the same real path as the direct
    // one.
    auto roundabout = RealPath(Path("sub") + sep + ".." + sep + "1-1.journal", &error);
    ASSERT_TRUE(direct && roundabout) << error.text;
    EXPECT_EQ(*direct, *roundabout);
    EXPECT_TRUE(IsAbsolutePath(*direct));
    EXPECT_FALSE(RealPath(Path("missing"), &error));
    EXPECT_EQ(error.kind, FileFailure::NotFound);

    EXPECT_TRUE(PathExists(Path("sub"), &error));
    EXPECT_FALSE(PathExists(Path("missing"), &error));
    EXPECT_EQ(error.kind, FileFailure::NotFound);
}

// PathRootLength is 0 for a relative path and, for the absolute test folder, the length of its
// root as std::filesystem sees it.
TEST_F(PlatformFileTest, RuntimeFolderIsAbsoluteAndNamed) {
    const std::string folder = UserRuntimeFolder("kov-udisk-sim");
    EXPECT_TRUE(IsAbsolutePath(folder)) << folder;
    EXPECT_NE(folder.find("kov-udisk-sim"), std::string::npos) << folder;
    EXPECT_TRUE(IsPathSeparator(PathSeparator()));
    EXPECT_EQ(PathRootLength("relative"), 0u);
    const std::string root = m_dir.root_path().string();
    EXPECT_EQ(PathRootLength(m_dir.string()), root.size()) << m_dir << " under " << root;
    EXPECT_FALSE(IsPathSeparator(':'));
}

// A 64 MiB file gets 4 KiB written at its start, at 8 MiB and at its last 4 KiB; DataRanges must
// return ordered, non-overlapping [from, to) ranges inside the size that hold every written block.
TEST_F(PlatformFileTest, DataRangesCoverEveryWrittenByte) {
    FileError error;
    auto file = PlatformFile::OpenAlways(Path("sparse"), &error);
    ASSERT_TRUE(file);
    const std::uint64_t size = 64ull << 20;
    ASSERT_TRUE(file->Resize(size));
    const std::uint64_t written[] = {0, 8ull << 20, size - 4096};
    const std::string block(4096, 'd');
    for (std::uint64_t at : written)
        ASSERT_TRUE(file->WriteAllAt(block.data(), block.size(), at));
    auto ranges = file->DataRanges(size);
    ASSERT_FALSE(ranges.empty());
    std::uint64_t last = 0;
    for (auto [from, to] : ranges) {
        // Requiring last <= from makes each range start no earlier than the previous one ended, so
        // ranges are sorted and do not overlap.
        EXPECT_LE(last, from);
        EXPECT_LT(from, to);
        EXPECT_LE(to, size);
        last = to;
    }
    for (std::uint64_t at : written) {
        bool covered = false;
        for (auto [from, to] : ranges)
            covered |= from <= at && at + 4096 <= to;
        EXPECT_TRUE(covered) << at;
    }
    // A limit below the file's end is kept.
    for (auto [from, to] : file->DataRanges(1 << 20))
        EXPECT_LE(to, 1u << 20) << from;
}

}  // namespace
}  // namespace kov

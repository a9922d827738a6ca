// Folders the program keeps its own files in (recovery journals, simulated drives) are the
// effective user's and closed to others, or refused with the reason; the files in them are
// never reached through a link. What another user could have planted there would otherwise be
// written back onto a drive by root's recovery, or have root grow and write a file of theirs.
// "Another user" is a number of the test's choosing: root may give a folder to any number.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/journal.h"
#include "engine/platform_file.h"
#include "engine/sample_plan.h"
#include "sim/sim_model.h"
#include "sim/sim_store.h"
#include "support/loop_device.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 54321;

// Sets an environment variable for the life of the object, then puts the former value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class PrivateFolders : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give folders to another user";
        ASSERT_TRUE(m_dir.Ok());
    }
    test::TempDir m_dir;
};

// The folder of the simulated drives and of the journals in each case is
// <case>/kov-udisk-sim-<uid>, the name the simulated drives take under a runtime folder.
TEST_F(PrivateFolders, AFolderOthersCouldChangeIsRefusedWithTheReason) {
    const std::string name = "kov-udisk-sim-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const std::string& parent, const std::string& folder)> arrange;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"the user's own", [](auto&, auto& f) { fs::create_directory(f); }, nullptr},
        {"made first by another user",
         [](auto&, auto& f) {
             fs::create_directory(f);
             ::chown(f.c_str(), kOtherUser, kOtherUser);
         },
         "belongs to another user"},
        {"open to everybody's writes",
         [](auto&, auto& f) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0777);
         },
         "may be written by other users"},
        {"inside a folder of another user's",
         [](auto& p, auto& f) {
             fs::create_directory(f);
             ::chown(p.c_str(), kOtherUser, kOtherUser);
         },
         "(a folder above it) belongs to another user"},
        {"inside a folder everybody may write to",
         [](auto& p, auto& f) {
             fs::create_directory(f);
             ::chmod(p.c_str(), 0777);
         },
         "(a folder above it) may be written by other users"},
        {"inside a sticky folder everybody may write to, as /tmp",
         [](auto& p, auto& f) {
             fs::create_directory(f);
             ::chmod(p.c_str(), 01777);
         },
         nullptr},
        {"a link another user made to a folder of theirs",
         [](auto& p, auto& f) {
             const std::string theirs = p + "/theirs";
             fs::create_directory(theirs);
             ::chown(theirs.c_str(), kOtherUser, kOtherUser);
             fs::create_directory_symlink(theirs, f);
         },
         "belongs to another user"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = m_dir / ("case" + std::to_string(n++));
        const std::string folder = parent + "/" + name;
        fs::create_directory(parent);
        ::chmod(parent.c_str(), 0700);
        c.arrange(parent, folder);
        // A journal that would be read, and the image a simulated drive would use.
        ASSERT_TRUE(test::WriteWholeFile(folder + "/1-1.journal", "planted"));
        const std::string image = SimModel::Parse("sound", nullptr)->DefaultFile("");
        const std::string imageName = image.substr(image.rfind('/') + 1);

        std::string why;
        EXPECT_EQ(IsPrivateFolder(folder, &why), c.refusal == nullptr) << why;
        if (c.refusal) {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }

        ScopedEnv state(kStateDirEnv, folder.c_str());
        std::string error;
        const auto resolved = ResolveJournalDirectory(&error);
        EXPECT_EQ(resolved.has_value(), c.refusal == nullptr) << error;
        EXPECT_EQ(ListJournals(folder).size(), c.refusal ? 0u : 1u);
        VolumeIdentity id;
        id.devicePath = "sim:sound";
        id.volumeSize = 64 * kMiB;
        auto writer = JournalWriter::Create(folder, id, 4096, 1, &error);
        EXPECT_EQ(writer != nullptr, c.refusal == nullptr) << error;
        writer.reset();

        ScopedEnv runtime("XDG_RUNTIME_DIR", parent.c_str());
        auto store = SimStore::Open(*SimModel::Parse("sound", nullptr), &error);
        EXPECT_EQ(store != nullptr, c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(folder + "/" + imageName)) << "an image was made there";
        }
    }
}

// A link where a simulated drive's image or a journal would be is never followed: the file it
// points to keeps its size and bytes.
TEST_F(PrivateFolders, FilesAreNeverReachedThroughALink) {
    const std::string runtime = m_dir / "run";
    const std::string victim = m_dir / "victim";
    ASSERT_TRUE(test::WriteWholeFile(victim, "someone's file"));
    fs::create_directory(runtime);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    const SimModel model = *SimModel::Parse("sound", nullptr);
    const std::string image = model.DefaultFile("");
    std::string error;
    ASSERT_TRUE(MakePrivateFolders(image.substr(0, image.rfind('/')), &error)) << error;
    fs::create_symlink(victim, image);
    EXPECT_EQ(SimStore::Open(model, &error), nullptr);
    EXPECT_EQ(test::ReadWholeFile(victim), "someone's file");

    FileError failure;
    EXPECT_EQ(PlatformFile::OpenAlways(image, &failure), nullptr);
    EXPECT_EQ(failure.kind, FileFailure::NotRegular) << failure.text;
    fs::remove(image);
    auto made = PlatformFile::OpenAlways(image, &failure);
    ASSERT_NE(made, nullptr) << failure.text;
    struct stat st {};
    ASSERT_EQ(::lstat(image.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "made private to the user";
}

// Started without HOME (a service, su, sudo with a cleared environment), the journals still go
// to the user's own home, never to a folder under /tmp that anybody could have made first.
TEST(JournalHome, WithoutHomeTheUsersDatabaseNamesIt) {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(PlatformJournalDirectory(),
              std::string(entry->pw_dir) + "/.local/state/kov-udisk/journals");
    ScopedEnv relative("HOME", "somewhere");
    EXPECT_EQ(PlatformJournalDirectory().rfind("/tmp", 0), std::string::npos);
}

}  // namespace
}  // namespace kov

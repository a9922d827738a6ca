// Interrupted checks as they really end: the checker killed at chosen points of its run,
// on simulated drives and on a loop device; afterwards --recover gives every volume back
// byte for byte, and refuses what it must not apply.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "drives/volume_probe.h"
#include "engine/crc32.h"
#include "engine/journal_recovery.h"
#include "engine/sample_plan.h"
#include "engine/udisk_check.h"
#include "engine/volume_device.h"
#include "sim/sim_store.h"
#include "support/check_runner.h"
#include "support/fake_block_device.h"
#include "support/loop_device.h"
#include "support/subprocess.h"

namespace kov {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;

const std::string kChecker = std::string(KOV_BIN_DIR) + "/kov-udisk-check";

std::uint64_t FileDigest(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buf(1 << 20);
    std::uint64_t h = 1469598103934665603ull;
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf.data(), buf.size())) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            h = (h ^ buf[static_cast<std::size_t>(i)]) * 1099511628211ull;
    if (fd >= 0)
        ::close(fd);
    return h;
}

class RecoverCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kov-recover-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_env = {std::string(kStateDirEnv) + "=" + (m_dir / "journals").string()};
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::size_t Journals() const { return ListJournals((m_dir / "journals").string()).size(); }

    test::ProcessResult Checker(std::vector<std::string> args,
                                std::optional<test::SignalAfter> signal = std::nullopt) {
        args.insert(args.begin(), kChecker);
        return RunProcess(args, m_env, signal);
    }
    test::ProcessResult Checker(std::vector<std::string> args, test::SignalAtHold signal) {
        args.insert(args.begin(), kChecker);
        return RunProcess(args, m_env, std::nullopt, signal);
    }

    // A whole run of args, which must end sound and leave no journal: how many requests it
    // sends to the drive, so that kills can be spread over them.
    std::uint64_t WholeRunRequests(const std::vector<std::string>& args) {
        std::vector<std::string> withJson = args;
        withJson.insert(withJson.begin(), "--json");
        auto r = Checker(withJson);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
        EXPECT_EQ(Journals(), 0u);
        const std::string key = "\"requests\":";
        const auto at = r.out.find(key);
        return at == std::string::npos ? 0 : std::stoull(r.out.substr(at + key.size()));
    }

    // Kills at requests spread evenly over [from, to) of a run, one in each of `rounds` slices
    // (a seeded draw inside the slice), then recovers whatever each kill left: every byte of
    // the drive must come back. kill(n) runs the checker and has it killed at request n; how
    // many kills left a journal is returned.
    template <typename Kill, typename Digest>
    int KillAcross(std::uint64_t from, std::uint64_t to, int rounds, std::uint32_t seed,
                   std::uint64_t before, const std::vector<std::string>& recoverArgs, Kill kill,
                   Digest digest) {
        std::mt19937 rng(seed);
        int interrupted = 0;
        const std::uint64_t slice = std::max<std::uint64_t>((to - from) / rounds, 1);
        for (int round = 0; round < rounds; ++round) {
            const std::uint64_t n = from + round * slice + rng() % slice;
            SCOPED_TRACE("killed at request " + std::to_string(n));
            kill(n);
            if (Journals() > 0) {
                ++interrupted;
                auto r = Checker(recoverArgs);
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_NE(r.err.find("put back"), std::string::npos) << r.err;
            }
            EXPECT_EQ(Journals(), 0u);
            EXPECT_EQ(digest(), before);
            if (HasFailure())
                break;
        }
        return interrupted;
    }

    fs::path m_dir;
    std::vector<std::string> m_env;
};

TEST_F(RecoverCommand, KilledAtRandomPointsOnSimulatedDrives) {
    const std::string sim = std::string(kSimPrefix) + "reported=128M,real=64M,module=64M,file=" +
                            (m_dir / "drive.img").string();
    auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(3));
    const std::uint64_t before = store->PhysicalDigest();
    const std::uint64_t total = WholeRunRequests({"--yes", sim});
    ASSERT_GT(total, 100u);
    ASSERT_EQ(store->PhysicalDigest(), before);
    // The drive ends the process itself at the chosen request: every kill lands in the run.
    const int interrupted = KillAcross(
        1, total, 30, 20261213, before, {"--recover"},
        [&](std::uint64_t n) {
            auto r = Checker({"--yes", sim + ",kill_at=" + std::to_string(n)});
            EXPECT_EQ(r.exitCode, kSimKilledExit) << r.err;
        },
        [&] { return store->PhysicalDigest(); });
    // Only kills before the first block was written leave nothing to put back: the reads of
    // the first batch of samples come first, a small part of the run.
    EXPECT_GE(interrupted, 26);
}

TEST_F(RecoverCommand, KilledWhileOutlastingACache) {
    // A counterfeit with a 32 MiB cache over its missing cells: most of a run goes to writing
    // windows spread over the volume and reading the samples again between steps. Filled with
    // data, those windows go back as they were; fresh from the factory (zeros everywhere),
    // each gets new content, journaled, in real memory as in missing.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh drive" : "drive full of data");
        const std::string sim = std::string(kSimPrefix) + "reported=256M,real=64M,cache=32M,file=" +
                                (m_dir / (fresh ? "fresh.img" : "drive.img")).string();
        auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
        if (!fresh) {
            ASSERT_TRUE(store->FillPhysical(5));
        }
        const std::uint64_t before = store->PhysicalDigest();
        auto whole = Checker({"--yes", "--json", sim});
        ASSERT_EQ(whole.exitCode, 1) << whole.err;
        EXPECT_NE(whole.out.find("\"shrunk\":true"), std::string::npos) << whole.out;
        ASSERT_EQ(store->PhysicalDigest(), before);
        // Most of the run is the rewriting: the kills fall across its later three quarters.
        const std::uint64_t total = WholeRunRequests({"--yes", sim});
        const int interrupted = KillAcross(
            total / 4, total, 12, 1213, before, {"--recover"},
            [&](std::uint64_t n) {
                auto r = Checker({"--yes", sim + ",kill_at=" + std::to_string(n)});
                EXPECT_EQ(r.exitCode, kSimKilledExit) << r.err;
            },
            [&] { return store->PhysicalDigest(); });
        EXPECT_EQ(interrupted, 12);
    }
}

TEST_F(RecoverCommand, KilledAtRandomPointsOnALoopDevice) {
    // A counterfeit stick as a real block device: a loop device over the FUSE rig, which holds
    // the chosen request (armed through the hold file) while the checker is killed, then
    // serves it: the write in flight reaches the drive or not, as the kernel finishes it.
    const std::string hold = (m_dir / "hold").string();
    const std::string model = "reported=96M,real=48M,module=48M,hold=" + hold;
    std::string why;
    bool environment = false;
    auto dev = test::FakeBlockDevice::Start(model, {}, &why, &environment);
    if (!dev) {
        if (environment)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    auto store =
        SimStore::Open(*SimModel::Parse(model + ",file=" + dev->Backing(), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(11));
    const std::uint64_t before = store->PhysicalDigest();
    const std::uint64_t total = WholeRunRequests({"--yes", dev->Device()});
    ASSERT_GT(total, 100u);
    ASSERT_EQ(store->PhysicalDigest(), before);
    auto arm = [&](std::uint64_t n) { std::ofstream(hold + ".at") << n << "\n"; };
    const int interrupted = KillAcross(
        1, total * 9 / 10, 12, 7, before, {"--recover", dev->Device()},
        [&](std::uint64_t n) {
            arm(n);
            Checker({"--yes", dev->Device()}, test::SignalAtHold{SIGKILL, hold});
            arm(0);  // a hold the run did not reach goes before the next one
        },
        [&] { return store->PhysicalDigest(); });
    EXPECT_GE(interrupted, 9);
}

TEST_F(RecoverCommand, PendingJournalComesFirst) {
    const std::string sim =
        std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
    auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(4));
    const std::uint64_t before = store->PhysicalDigest();
    // Pulled out in the middle of the write pass.
    auto pulled = Checker({"--yes", "--json", sim + ",vanish=60"});
    EXPECT_EQ(pulled.exitCode, 2);
    EXPECT_NE(pulled.err.find("--recover"), std::string::npos) << pulled.err;
    ASSERT_EQ(Journals(), 1u);
    // A new check of the same volume is refused until the old one is put back.
    auto again = Checker({"--yes", "--json", sim});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("run kov-udisk-check --recover first"), std::string::npos)
        << again.err;
    // Another drive can be checked; the journal is mentioned.
    const std::string other =
        std::string(kSimPrefix) + "reported=32M,file=" + (m_dir / "o.img").string();
    auto checked = Checker({"--yes", other});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_NE(checked.err.find("was interrupted"), std::string::npos) << checked.err;
    // The stored path still names the fault; the user names the drive as it is now.
    auto r = Checker({"--recover", "--json", sim});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(R"("outcome":"recovered")"), std::string::npos) << r.out;
    EXPECT_EQ(store->PhysicalDigest(), before);
    EXPECT_EQ(Journals(), 0u);
}

TEST_F(RecoverCommand, NothingToDoAbsentAndDamaged) {
    auto none = Checker({"--recover"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.err.find("No interrupted check"), std::string::npos);

    // A journal whose drive is not plugged in is kept and mentioned.
    const std::string sim =
        std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
    ASSERT_TRUE(
        SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr)->FillPhysical(12));
    Checker({"--yes", sim + ",vanish=60"});
    ASSERT_EQ(Journals(), 1u);
    fs::rename(m_dir / "d.img", m_dir / "elsewhere.img");
    auto absent = Checker({"--recover", "--json", (m_dir / "unplugged").string() + "/x"});
    EXPECT_EQ(absent.exitCode, 2);
    auto stored = Checker({"--recover", "--json"});
    EXPECT_EQ(stored.exitCode, 2);
    EXPECT_EQ(Journals(), 1u);

    // A damaged journal is refused; nothing is written anywhere.
    const std::string journal = ListJournals((m_dir / "journals").string())[0];
    fs::resize_file(journal, fs::file_size(journal) - 100);
    fs::rename(m_dir / "elsewhere.img", m_dir / "d.img");
    const std::uint64_t damaged = FileDigest((m_dir / "d.img").string());
    auto r = Checker({"--recover", "--json", sim});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unusable"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(R"("outcome":"damaged")"), std::string::npos) << r.out;
    EXPECT_EQ(FileDigest((m_dir / "d.img").string()), damaged);
}

// A check that runs is neither an interrupted one nor alone on its storage: while it runs,
// its volume under another name (the image behind the loop device) and under its own is in
// use, and --recover leaves its journal alone; then it ends as if nobody had tried.
TEST_F(RecoverCommand, ARunningCheckKeepsItsStorageAndItsJournal) {
    const std::string why = test::LoopUnsupportedReason();
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string image = (m_dir / "v.img").string();
    {
        std::mt19937 rng(12);
        std::string bytes(48 << 20, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng());
        ASSERT_TRUE(test::WriteWholeFile(image, bytes));
    }
    const std::uint64_t before = FileDigest(image);
    std::string error;
    auto loop = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(loop) << error;
    auto info = ProbeVolume(loop->Path(), &error);
    ASSERT_TRUE(info) << error;
    info->letter = 'E';
    ::setenv(kStateDirEnv, (m_dir / "journals").c_str(), 1);

    CUDiskCheck check;
    bool tried = false;
    test::RunToEnd(check, *info, [&](CUDiskCheck& running, int percent) {
        if (tried || percent <= kStageMarks[1] || percent >= kStageMarks[2])
            return;
        tried = true;  // the write pass: blocks are changed, the journal is there
        running.m_pause = 1;
        EXPECT_EQ(Journals(), 1u);
        for (const std::string& target : {image, loop->Path()}) {
            SCOPED_TRACE(target);
            auto r = Checker({"--yes", "--json", target});
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_NE(r.out.find(R"("outcome":"CHECK_LOCK_FAILED")"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(R"("bytes_written":0,)"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--recover", image}, {"--recover"}}) {
            auto r = Checker(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find(kJournalRunning), std::string::npos) << r.err;
        }
        EXPECT_EQ(Journals(), 1u);
        running.m_pause = 0;
    });
    ::unsetenv(kStateDirEnv);
    EXPECT_TRUE(tried);
    EXPECT_EQ(check.m_result, CHECK_OK) << check.m_deviceError;
    EXPECT_EQ(check.m_shrunk, 0);
    EXPECT_EQ(check.m_unrestored, 0u);
    EXPECT_EQ(Journals(), 0u);
    loop.reset();
    EXPECT_EQ(FileDigest(image), before);
}

// A FIFO under a journal's name would hold any open(2) of it until someone writes to it.
TEST_F(RecoverCommand, AFifoInTheJournalFolderBlocksNothing) {
    fs::create_directories(m_dir / "journals");
    ASSERT_EQ(::mkfifo((m_dir / "journals" / "1700000000-1.journal").c_str(), 0600), 0);
    const std::string sim =
        std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
    const test::SignalAfter guard{SIGKILL, std::chrono::seconds(60)};
    auto check = Checker({"--yes", sim}, guard);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.err.find("not a regular file"), std::string::npos) << check.err;
    auto recover = Checker({"--recover"}, guard);
    EXPECT_EQ(recover.exitCode, 2) << recover.err;
    EXPECT_NE(recover.err.find("not a regular file"), std::string::npos) << recover.err;
}

// The journal names its volume by the resolved path: a check started in one folder through a
// relative link is put back by a --recover run from another folder, with no target given.
TEST_F(RecoverCommand, TheJournalKeepsTheResolvedPath) {
    const std::string image = (m_dir / "v.img").string();
    ASSERT_TRUE(test::WriteWholeFile(image, std::string(8 << 20, 'v')));
    const std::uint64_t before = FileDigest(image);
    fs::create_symlink("v.img", m_dir / "link.img");
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    {
        // What a check leaves when it is killed in its write pass: three blocks changed, each
        // journaled first.
        CUDiskDevice device;
        ASSERT_TRUE(device.Open("link.img")) << device.LastError();
        VolumeIdentity identity;
        ASSERT_TRUE(ReadVolumeIdentity(device, 8 << 20, &identity));
        identity.devicePath = "link.img";
        std::string error;
        auto journal =
            JournalWriter::Create((m_dir / "journals").string(), identity, 4096, 3, &error);
        ASSERT_TRUE(journal) << error;
        void* buffer = nullptr;
        ASSERT_EQ(::posix_memalign(&buffer, 4096, 8192), 0);
        auto* original = static_cast<std::uint8_t*>(buffer);
        std::uint8_t* changed = original + 4096;
        BuildCrcTable();
        for (std::uint64_t at : {1 * kMiB, 2 * kMiB, 3 * kMiB}) {
            ASSERT_TRUE(device.ReadAt(at, original, 4096));
            for (int i = 0; i < 4096; ++i)
                changed[i] = static_cast<std::uint8_t>(original[i] ^ (0xA5 + i));
            ASSERT_TRUE(journal->Append(at, at, 0, CalcCrc32(changed, 4096), original, changed));
            ASSERT_TRUE(journal->Commit());
            ASSERT_TRUE(device.WriteAt(at, changed, 4096));
        }
        std::free(buffer);
    }
    fs::current_path(cwd);
    ASSERT_NE(FileDigest(image), before);
    auto r = RunProcess({"/usr/bin/env", "-C", "/", kChecker, "--recover"}, m_env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(fs::canonical(image).string()), std::string::npos) << r.err;
    EXPECT_EQ(FileDigest(image), before);
    EXPECT_EQ(Journals(), 0u);
}

// One journal folder for a check and its recovery: named through a link it is followed by
// both; a relative one is refused by both before anything is written.
TEST_F(RecoverCommand, TheJournalFolderIsResolvedOnceForBoth) {
    const std::string sim =
        std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
    auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(8));
    const std::uint64_t before = store->PhysicalDigest();

    const std::vector<std::string> relative = {std::string(kStateDirEnv) + "=journals"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kChecker, "--yes", sim}, {kChecker, "--recover"}}) {
        auto r = RunProcess(args, relative);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("not an absolute path"), std::string::npos) << r.err;
    }
    EXPECT_EQ(store->PhysicalDigest(), before);

    fs::create_directories(m_dir / "state");
    fs::create_directory_symlink(m_dir / "state", m_dir / "linked");
    const std::vector<std::string> linked = {std::string(kStateDirEnv) + "=" +
                                             (m_dir / "linked").string()};
    auto pulled = RunProcess({kChecker, "--yes", sim + ",vanish=60"}, linked);
    EXPECT_EQ(pulled.exitCode, 2);
    EXPECT_NE(pulled.err.find("--recover"), std::string::npos) << pulled.err;
    ASSERT_EQ(ListJournals((m_dir / "state").string()).size(), 1u) << pulled.err;
    auto r = RunProcess({kChecker, "--recover"}, linked);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(store->PhysicalDigest(), before);
    EXPECT_TRUE(ListJournals((m_dir / "state").string()).empty());
}

}  // namespace
}  // namespace kov

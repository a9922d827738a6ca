// Interrupted checks as they really end: the checker killed at random points of its run,
// on simulated drives and on a loop device; afterwards --recover gives every volume back
// byte for byte, and refuses what it must not apply.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/journal.h"
#include "engine/sample_plan.h"
#include "engine/sim_drive.h"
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
        for (ssize_t i = 0; i < n; ++i) h = (h ^ buf[static_cast<std::size_t>(i)]) * 1099511628211ull;
    if (fd >= 0) ::close(fd);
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

    fs::path m_dir;
    std::vector<std::string> m_env;
};

TEST_F(RecoverCommand, KilledAtRandomPointsOnSimulatedDrives) {
    const std::string sim = std::string(kSimPrefix) + "reported=128M,real=64M,module=64M,latency=1ms,file=" +
                            (m_dir / "drive.img").string();
    auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(3));
    const std::uint64_t before = store->PhysicalDigest();
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> when(0, 900);
    int interrupted = 0;
    for (int round = 0; round < 30; ++round) {
        const int ms = when(rng);
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        Checker({"--yes", sim}, test::SignalAfter{SIGKILL, std::chrono::milliseconds(ms)});
        if (Journals() > 0) {
            ++interrupted;
            auto r = Checker({"--recover"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("put back"), std::string::npos) << r.err;
        }
        ASSERT_EQ(Journals(), 0u);
        ASSERT_EQ(store->PhysicalDigest(), before);
    }
    // Most kills must land while blocks were changed, or the test proves little.
    EXPECT_GE(interrupted, 15);
}

TEST_F(RecoverCommand, KilledWhileOutlastingACache) {
    // A counterfeit with a 32 MiB cache over its missing cells: most of a run (about 1.5 s)
    // goes to rewriting the top of the volume and reading the samples again between steps.
    const std::string sim = std::string(kSimPrefix) +
                            "reported=256M,real=64M,cache=32M,latency=1ms,file=" +
                            (m_dir / "drive.img").string();
    auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(5));
    const std::uint64_t before = store->PhysicalDigest();
    auto whole = Checker({"--yes", "--json", sim});
    ASSERT_EQ(whole.exitCode, 1) << whole.err;
    EXPECT_NE(whole.out.find("\"shrunk\":true"), std::string::npos) << whole.out;
    ASSERT_EQ(store->PhysicalDigest(), before);
    std::mt19937 rng(1213);
    std::uniform_int_distribution<int> when(400, 1500);
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        const int ms = when(rng);
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        Checker({"--yes", sim}, test::SignalAfter{SIGKILL, std::chrono::milliseconds(ms)});
        if (Journals() > 0) {
            ++interrupted;
            auto r = Checker({"--recover"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        ASSERT_EQ(Journals(), 0u);
        ASSERT_EQ(store->PhysicalDigest(), before);
    }
    EXPECT_GE(interrupted, 8);
}

TEST_F(RecoverCommand, KilledAtRandomPointsOnALoopDevice) {
    // A counterfeit stick with a stick's latency, as a real block device: a loop device over
    // the FUSE rig, so runs last long enough to be cut at many points.
    const std::string model = "reported=96M,real=48M,module=48M,latency=1ms";
    std::string why;
    bool environment = false;
    auto dev = test::FakeBlockDevice::Start(model, {}, &why, &environment);
    if (!dev) {
        if (environment) GTEST_SKIP() << why;
        FAIL() << why;
    }
    auto store = SimStore::Open(*SimModel::Parse(model + ",file=" + dev->Backing(), nullptr), nullptr);
    ASSERT_TRUE(store->FillPhysical(11));
    const std::uint64_t before = store->PhysicalDigest();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> when(0, 700);
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        const int ms = when(rng);
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        Checker({"--yes", dev->Device()}, test::SignalAfter{SIGKILL, std::chrono::milliseconds(ms)});
        if (Journals() > 0) {
            ++interrupted;
            auto r = Checker({"--recover", dev->Device()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        ASSERT_EQ(Journals(), 0u);
        ASSERT_EQ(store->PhysicalDigest(), before);
    }
    EXPECT_GE(interrupted, 5);
}

TEST_F(RecoverCommand, PendingJournalComesFirst) {
    const std::string sim = std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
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
    EXPECT_NE(again.err.find("run kov-udisk-check --recover first"), std::string::npos) << again.err;
    // Another drive can be checked; the journal is mentioned.
    const std::string other = std::string(kSimPrefix) + "reported=32M,file=" + (m_dir / "o.img").string();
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
    const std::string sim = std::string(kSimPrefix) + "reported=64M,file=" + (m_dir / "d.img").string();
    ASSERT_TRUE(SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr)->FillPhysical(12));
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

}  // namespace
}  // namespace kov

// The checker run by an unprivileged desktop user against ext4 loop volumes that the user
// mounted through the system's disk service: the drive is listed, a check unmounts it, opens it
// through the service, judges it and mounts it again with its files intact; a busy volume and a
// refused authorization are refused with nothing written; a check killed half-way is put back
// byte for byte by --recover, run by the same user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <random>

#include "support/desktop_user.h"
#include "support/subprocess.h"

namespace kov {
namespace {

const std::string kChecker = std::string(KOV_BIN_DIR) + "/kov-udisk-check";

class DesktopUserCheck : public ::testing::Test {
protected:
    void SetUp() override {
        KOV_NEED_DISK_SERVICE();
        std::string error;
        m_desktop = test::DesktopVolume::Create("KOVCHECK", &error, 96ull << 20);
        ASSERT_TRUE(m_desktop) << error;
        // The user's own state folder for the journals.
        m_state = m_desktop->volume->Image() + ".state";
        ASSERT_EQ(::mkdir(m_state.c_str(), 0700), 0);
        ASSERT_EQ(::chown(m_state.c_str(), m_desktop->user->Uid(), m_desktop->user->Gid()), 0);
    }

    // The checker as the user, with only its own loop device listed.
    test::ProcessResult Checker(const std::vector<std::string>& args,
                                std::optional<test::SignalAfter> signal = std::nullopt) {
        std::vector<std::string> argv{
            "/usr/bin/setpriv", "--reuid=" + std::to_string(m_desktop->user->Uid()),
            "--regid=" + std::to_string(m_desktop->user->Gid()), "--clear-groups", kChecker};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::RunProcess(argv,
                                {"KOV_UDISK_STATE_DIR=" + m_state,
                                 "KOV_UDISK_INCLUDE_LOOP=" + m_desktop->volume->Device()},
                                signal);
    }

    std::size_t Journals() const {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_state, ec)) {
            (void)entry;
            ++n;
        }
        return n;
    }

    std::unique_ptr<test::DesktopVolume> m_desktop;
    std::string m_state;
};

TEST_F(DesktopUserCheck, TheUsersDriveIsListed) {
    auto r = Checker({"--list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"device\":\"" + m_desktop->volume->Device() + "\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(m_desktop->mountPoint), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"label\":\"KOVCHECK\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"file_system\":\"ext4\""), std::string::npos) << r.out;
}

TEST_F(DesktopUserCheck, ACheckUnmountsOpensJudgesAndMountsAgain) {
    auto r = Checker({"--yes", "--json", m_desktop->volume->Device()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"outcome\":\"CHECK_OK\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"shrunk\":false"), std::string::npos) << r.out;
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->Notes(), test::DesktopVolume::kNotes);
    EXPECT_EQ(Journals(), 0u);
    std::string output;
    EXPECT_TRUE(m_desktop->FileSystemClean(&output)) << output;
}

TEST_F(DesktopUserCheck, ABusyDriveIsRefusedWithNothingWritten) {
    const std::size_t before = m_desktop->ImageDigest();
    const int held = ::open((m_desktop->mountPoint + "/notes.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    auto r = Checker({"--yes", "--json", m_desktop->mountPoint});
    ::close(held);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.out.find("\"outcome\":\"CHECK_LOCK_FAILED\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
}

TEST_F(DesktopUserCheck, ARefusedAuthorizationIsSaidPlainlyWithNothingWritten) {
    const std::size_t before = m_desktop->ImageDigest();
    std::string error;
    ASSERT_TRUE(m_desktop->user->Authorize(test::Authorization::Deny, &error)) << error;
    auto r = Checker({"--yes", "--json", m_desktop->volume->Device()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.out.find("\"outcome\":\"CHECK_NOT_AUTHORIZED\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("needs your authorization"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
    EXPECT_EQ(Journals(), 0u);
}

TEST_F(DesktopUserCheck, KilledThenRecoveredByTheSameUserByteForByte) {
    // Mounted read-only, so that unmounting writes nothing either: the whole image must end as
    // it began.
    std::string error;
    ASSERT_TRUE(m_desktop->volume->Unmount(&error)) << error;
    ASSERT_FALSE(m_desktop->volume->Mount("ro", &error).empty()) << error;
    const std::size_t before = m_desktop->ImageDigest();
    // One whole run first, to learn how long a run lasts on this machine: a loop device is
    // fast, and the part of a run that changes blocks is a fraction of it, after the service
    // has unmounted and opened the volume. The kills then fall across that run.
    const auto start = std::chrono::steady_clock::now();
    auto whole = Checker({"--yes", m_desktop->volume->Device()});
    const auto lasts = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(Journals(), 0u);
    ASSERT_TRUE(m_desktop->volume->Unmount(&error)) << error;
    ASSERT_EQ(m_desktop->ImageDigest(), before) << "a whole run changed the image";
    std::mt19937 rng(14);
    std::uniform_int_distribution<long> when(lasts.count() / 5, lasts.count());
    int interrupted = 0;
    for (int round = 0; round < 16 && interrupted < 2; ++round) {
        if (m_desktop->volume->MountPoint().empty()) {
            ASSERT_FALSE(m_desktop->volume->Mount("ro", &error).empty()) << error;
        }
        const long ms = when(rng);
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms of " +
                     std::to_string(lasts.count()));
        Checker({"--yes", m_desktop->volume->Device()},
                test::SignalAfter{SIGKILL, std::chrono::milliseconds(ms)});
        if (Journals() > 0) {
            ++interrupted;
            auto r = Checker({"--recover", m_desktop->volume->Device()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        ASSERT_EQ(Journals(), 0u);
        if (!m_desktop->volume->MountPoint().empty()) {
            ASSERT_TRUE(m_desktop->volume->Unmount(&error)) << error;
        }
        ASSERT_EQ(m_desktop->ImageDigest(), before) << "the image differs";
    }
    EXPECT_GE(interrupted, 1) << "no run was cut while blocks were changed";
}

// The desktop program's windows, run by the user: the windows' own test of a check through the
// disk service (tests/shell/desktop_user_program_test.cpp), once granted and once refused.
TEST_F(DesktopUserCheck, TheDesktopProgramChecksAsTheUser) {
    const std::string windows = std::string(KOV_BIN_DIR) + "/kov_shell_tests";
    if (::access(windows.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the windows' tests are not built (" << windows << ")";
    const std::string home = m_state + "/home";
    for (const std::string& dir : {home, home + "/run"}) {
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
        ASSERT_EQ(::chown(dir.c_str(), m_desktop->user->Uid(), m_desktop->user->Gid()), 0);
    }
    auto program = [&](const char* expect) {
        return test::RunProcess(
            {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_desktop->user->Uid()),
             "--regid=" + std::to_string(m_desktop->user->Gid()), "--clear-groups", windows,
             "--gtest_filter=Plain/DesktopUserProgram.*"},
            {"HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run", "QT_QPA_PLATFORM=offscreen",
             "KOV_UDISK_INCLUDE_LOOP=" + m_desktop->volume->Device(),
             "KOV_TEST_DESKTOP_DEVICE=" + m_desktop->volume->Device(),
             std::string("KOV_TEST_DESKTOP_EXPECT=") + expect});
    };
    auto checked = program("checked");
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("[  PASSED  ] 1 test"), std::string::npos) << checked.out;
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->Notes(), test::DesktopVolume::kNotes);

    const std::size_t before = m_desktop->ImageDigest();
    std::string error;
    ASSERT_TRUE(m_desktop->user->Authorize(test::Authorization::Deny, &error)) << error;
    auto refused = program("refused");
    EXPECT_EQ(refused.exitCode, 0) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("[  PASSED  ] 1 test"), std::string::npos) << refused.out;
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
    std::string output;
    EXPECT_TRUE(m_desktop->FileSystemClean(&output)) << output;
}

}  // namespace
}  // namespace kov

// The drive monitor in the windows' Qt loop: a real loop volume mounted and unmounted reaches
// the handler as an arrival and a removal, on the windows' thread, without anyone polling.
#include "shell/drive_watch.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/main_dlg_fixture.h"
#include "support/qt_test_app.h"

namespace kov {
namespace {

// Runs a system tool; its exit status, and what it wrote.
int RunTool(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::string WhyNoLoopVolumes() {
    if (::geteuid() != 0)
        return "needs root to attach loop devices and mount";
    if (::access("/dev/loop-control", F_OK) != 0)
        return "no loop device support (/dev/loop-control)";
    for (const char* tool : {"losetup", "mkfs.ext4", "mount"})
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
                .isEmpty())
            return std::string("missing tool ") + tool;
    return {};
}

// An ext4 image on a loop device, detached at the end.
class LoopVolume {
public:
    explicit LoopVolume(const std::string& image) {
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 32 << 20);
        QString out;
        if (RunTool("mkfs.ext4", {"-q", "-F", "-L", "WATCH", QString::fromStdString(image)},
                    &out) != 0)
            return;
        if (RunTool("losetup", {"--find", "--show", QString::fromStdString(image)}, &out) == 0)
            m_device = out.toStdString();
    }
    ~LoopVolume() {
        if (!m_device.empty())
            RunTool("losetup", {"--detach", QString::fromStdString(m_device)});
    }
    const std::string& Device() const { return m_device; }

private:
    std::string m_device;
};

DriveMonitor::Options WithLoops() {
    DriveMonitor::Options options;
    options.sources = [] {
        DriveSources sources = DriveSources::FromEnvironment();
        sources.includeLoop = true;
        return sources;
    };
    return options;
}

class DriveWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = WhyNoLoopVolumes();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    // The first batch event of kind for device, while the Qt loop runs.
    std::optional<DriveEvent> Await(DriveEvent::Kind kind, const std::string& device) {
        std::optional<DriveEvent> found;
        test::PumpUntil(
            [&] {
                for (const auto& batch : m_batches)
                    for (const DriveEvent& e : batch)
                        if (e.kind == kind && e.device == device)
                            found = e;
                return found.has_value();
            },
            30000);
        return found;
    }

    test::TempDir m_dir;
    std::vector<std::vector<DriveEvent>> m_batches;
    std::vector<bool> m_onWindowsThread;
};

TEST_F(DriveWatchTest, MountAndUnmountReachTheHandlerInTheLoop) {
    DriveWatch watch(
        [this](const std::vector<DriveEvent>& batch) {
            m_batches.push_back(batch);
            m_onWindowsThread.push_back(QThread::currentThread() ==
                                        QCoreApplication::instance()->thread());
        },
        WithLoops());
    std::string error;
    ASSERT_TRUE(watch.Start(&error)) << error;
    EXPECT_TRUE(watch.IsRunning());

    LoopVolume volume(m_dir.file("stick.img"));
    ASSERT_FALSE(volume.Device().empty()) << "no loop device";
    const std::string mountPoint = m_dir.file("stick");
    std::filesystem::create_directories(mountPoint);
    ASSERT_EQ(RunTool("mount", {QString::fromStdString(volume.Device()),
                                QString::fromStdString(mountPoint)}),
              0);

    auto arrival = Await(DriveEvent::Kind::Arrival, volume.Device());
    ::umount2(mountPoint.c_str(), arrival ? 0 : MNT_DETACH);
    ASSERT_TRUE(arrival) << "no arrival (device messages from " << watch.Source() << ")";
    EXPECT_EQ(arrival->root, mountPoint);

    auto removal = Await(DriveEvent::Kind::Removal, volume.Device());
    ASSERT_TRUE(removal) << "no removal";
    EXPECT_EQ(removal->root, mountPoint);
    for (bool onWindowsThread : m_onWindowsThread)
        EXPECT_TRUE(onWindowsThread);

    // Stopped: nothing more comes.
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    const std::size_t seen = m_batches.size();
    ASSERT_EQ(RunTool("mount", {QString::fromStdString(volume.Device()),
                                QString::fromStdString(mountPoint)}),
              0);
    test::PumpUntil([] { return false; }, 1000);
    ::umount2(mountPoint.c_str(), 0);
    EXPECT_EQ(m_batches.size(), seen);
}

// The whole chain in the program: a volume mounted by someone else shows on the ready page,
// and goes from the drive list when it is unmounted, without a click.
class MainWindowWithRealVolumes : public test::MainWindowTest {
protected:
    void SetUp() override {
        const std::string why = WhyNoLoopVolumes();
        if (!why.empty())
            GTEST_SKIP() << why;
        // No loop device is a drive until the test names its own: volumes that tests beside
        // it mount never reach this window.
        ::unsetenv(kIncludeLoopEnv);
        test::MainWindowTest::SetUp();
    }
    void TearDown() override {
        ::unsetenv(kIncludeLoopEnv);
        test::MainWindowTest::TearDown();
    }
};

TEST_P(MainWindowWithRealVolumes, MountedVolumeAppearsOnTheReadyPage) {
    ASSERT_TRUE(m_main->IsFollowingDrives());
    LoopVolume volume(m_dir.file("real.img"));
    ASSERT_FALSE(volume.Device().empty()) << "no loop device";
    ::setenv(kIncludeLoopEnv, volume.Device().c_str(), 1);
    const std::string mountPoint = m_dir.file("real");
    std::filesystem::create_directories(mountPoint);
    const WindowHandle start = GetDlgItem(Page(PAGE_READY), IDC_START);
    EXPECT_FALSE(IsWindowEnabled(start)) << "no drive yet";
    ASSERT_EQ(RunTool("mount", {QString::fromStdString(volume.Device()),
                                QString::fromStdString(mountPoint)}),
              0);
    // The drive list takes the volume first; the ready page lays itself out when the arrival
    // message that follows reaches it. Both are waited for.
    const UDiskInfoList& drives = UDiskInfoList::Instance();
    const bool arrived =
        test::PumpUntil([&] { return drives.FindByRoot(mountPoint) != nullptr; }, 30000);
    const bool offered = arrived && test::PumpUntil([&] { return IsWindowEnabled(start); }, 30000);
    ::umount2(mountPoint.c_str(), arrived ? 0 : MNT_DETACH);
    ASSERT_TRUE(arrived) << "the drive list did not take the volume";
    EXPECT_TRUE(offered) << "the ready page did not offer the volume";
    EXPECT_TRUE(test::PumpUntil([&] { return drives.FindByRoot(mountPoint) == nullptr; }, 30000))
        << "the drive list kept the unmounted volume";
    EXPECT_TRUE(test::PumpUntil([&] { return !IsWindowEnabled(start); }, 30000))
        << "the ready page still offers the unmounted volume";
}

INSTANTIATE_TEST_SUITE_P(Plain, MainWindowWithRealVolumes, ::testing::Values(false));

TEST(DriveWatch, UnwatchableMountTableDoesNotStart) {
    DriveMonitor::Options options;
    options.sources = [] {
        DriveSources sources;
        sources.mountInfoPath = "/nonexistent/mountinfo";
        return sources;
    };
    DriveWatch watch(nullptr, options);
    std::string error;
    EXPECT_FALSE(watch.Start(&error));
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_NE(error.find("/nonexistent/mountinfo"), std::string::npos);
}

}  // namespace
}  // namespace kov

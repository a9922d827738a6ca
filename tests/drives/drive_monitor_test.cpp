// The drive monitor on the live system: the event source it picks, the fds it offers, and
// the arrival and removal of real loop volumes, in a caller's loop and on its own thread.
#include "drives/drive_monitor.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>

#include "drives/removable_linux.h"
#include "drives/udisk_info_list.h"
#include "support/loop_device.h"

namespace kov {
namespace {

using namespace std::chrono_literals;

// Generous: the monitor reports within a second; a loaded machine may take longer, and the
// test is about whether the events come, not how fast.
constexpr auto kPatience = 10s;

DriveSources WithLoops() {
    DriveSources sources;
    sources.includeLoop = true;
    return sources;
}

DriveMonitor::Options LoopOptions() {
    DriveMonitor::Options options;
    options.sources = &WithLoops;
    return options;
}

TEST(DriveMonitor, SourceFollowsTheUdevControlSocket) {
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(test::WriteWholeFile(dir / "control", ""));
    struct Case {
        std::string control;
        const char* source;
    } cases[] = {{dir / "absent", "kernel"}, {dir / "control", "udev"}};
    for (const Case& c : cases) {
        DriveMonitor::Options options;
        options.udevControl = c.control;
        DriveMonitor monitor(nullptr, options);
        std::string error;
        ASSERT_TRUE(monitor.Start(&error)) << error;
        if (monitor.Source() == "none")
            GTEST_SKIP() << "no netlink socket for device messages here";
        EXPECT_EQ(monitor.Source(), c.source);
        auto fds = monitor.Fds();
        ASSERT_EQ(fds.size(), 2u);
        EXPECT_EQ(fds[0].events, POLLPRI);  // the mount table
        EXPECT_EQ(fds[1].events, POLLIN);   // the device monitor
        EXPECT_GE(fds[0].fd, 0);
        EXPECT_GE(fds[1].fd, 0);
        monitor.Stop();
        EXPECT_TRUE(monitor.Fds().empty());
        EXPECT_EQ(monitor.Source(), "none");
    }
}

TEST(DriveMonitor, UnwatchableMountTableFailsToStart) {
    DriveMonitor::Options options;
    options.sources = [] {
        DriveSources sources;
        sources.mountInfoPath = "/nonexistent/mountinfo";
        return sources;
    };
    DriveMonitor monitor(nullptr, options);
    std::string error;
    EXPECT_FALSE(monitor.Start(&error));
    EXPECT_NE(error.find("/nonexistent/mountinfo"), std::string::npos);
    EXPECT_TRUE(monitor.Fds().empty());
}

TEST(DriveMonitor, NothingPendingNothingDispatched) {
    DriveMonitor monitor([](const DriveEvent&) { ADD_FAILURE() << "no change was made"; });
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;
    EXPECT_EQ(monitor.NextTimeoutMs(), -1);
    EXPECT_EQ(monitor.Dispatch(), 0);
    monitor.Notify(-1);
    monitor.Notify(12345);  // not one of its fds
    EXPECT_EQ(monitor.NextTimeoutMs(), -1);
}

TEST(DriveMonitor, ReportsTheDifferencesOfTheHandMadeDesktop) {
    // The hand-made desktop tree with a mount table the test rewrites: the monitor is told
    // the table changed and compares at once.
    const std::string data = std::string(KOV_TEST_DATA_DIR) + "/sysfs";
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string table = dir / "mountinfo";
    const std::string original = test::ReadWholeFile(data + "/usb_desktop.mountinfo");
    ASSERT_TRUE(test::WriteWholeFile(table, original));
    DriveMonitor::Options options;
    options.sources = [&] {
        DriveSources sources;
        sources.sysfsRoot = data + "/usb_desktop";
        sources.mountInfoPath = table;
        return sources;
    };
    options.quiet = 0ms;
    options.longest = 0ms;
    std::vector<DriveEvent> events;
    DriveMonitor monitor([&](const DriveEvent& e) { events.push_back(e); }, options);
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;
    const int tableFd = monitor.Fds()[0].fd;
    auto change = [&](const std::string& content) {
        events.clear();
        EXPECT_TRUE(test::WriteWholeFile(table, content));
        monitor.Notify(tableFd);
        return monitor.Dispatch();
    };

    // The stick's partition is unmounted everywhere, and the SD card's mounted elsewhere.
    std::string changed;
    std::istringstream lines(original);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" 8:17 ") == std::string::npos)
            changed += line + "\n";
    }
    std::size_t card = changed.find("/media/user/SD\\040卡");
    changed.replace(card, std::string("/media/user/SD\\040卡").size(), "/mnt/card");
    EXPECT_EQ(change(changed), 3);
    ASSERT_EQ(events.size(), 3u);
    // Removals first, then arrivals.
    EXPECT_EQ(events[0].kind, DriveEvent::Kind::Removal);
    EXPECT_EQ(events[1].kind, DriveEvent::Kind::Removal);
    EXPECT_EQ(events[2].kind, DriveEvent::Kind::Arrival);
    std::set<std::pair<std::string, std::string>> removed{{events[0].device, events[0].root},
                                                          {events[1].device, events[1].root}};
    EXPECT_EQ(removed,
              (std::set<std::pair<std::string, std::string>>{
                  {"/dev/sdb1", "/media/user/USB DISK"}, {"/dev/mmcblk0p1", "/media/user/SD 卡"}}));
    EXPECT_EQ(events[2].device, "/dev/mmcblk0p1");
    EXPECT_EQ(events[2].root, "/mnt/card");
    EXPECT_EQ(events[2].letter, 0);  // no list kept

    // A mount table that cannot be read reports nothing, rather than every drive gone.
    ASSERT_EQ(::unlink(table.c_str()), 0);
    monitor.Notify(tableFd);
    events.clear();
    EXPECT_EQ(monitor.Dispatch(), 0);
    EXPECT_TRUE(events.empty());

    // Back as it was.
    EXPECT_EQ(change(original), 3);
    // Nothing changed: nothing to report.
    EXPECT_EQ(change(original), 0);
}

class MonitorLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
    }
    std::unique_ptr<test::LoopDevice> Ext4Loop(const std::string& name) {
        std::string image = m_dir / name;
        std::string output, error;
        EXPECT_TRUE(test::CreateImage(image, 32 << 20));
        EXPECT_TRUE(test::MakeFileSystem("ext4", image, {"-L", "MONITOR"}, &output)) << output;
        auto loop = test::LoopDevice::Attach(image, false, &error);
        EXPECT_TRUE(loop) << error;
        return loop;
    }
    // Runs the monitor's loop until an event of kind for device comes, or patience runs out.
    // Other volumes (other programs' loop devices) may come and go meanwhile.
    std::optional<DriveEvent> Await(DriveMonitor& monitor, DriveEvent::Kind kind,
                                    const std::string& device) {
        auto until = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < until) {
            monitor.PollOnce(100);
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->kind == kind && it->device == device) {
                    DriveEvent event = *it;
                    m_events.erase(it);
                    return event;
                }
            }
        }
        return std::nullopt;
    }

    test::TempDir m_dir;
    std::deque<DriveEvent> m_events;
};

TEST_F(MonitorLoopTest, MountAndUnmountAreArrivalAndRemovalWithTheListsLetter) {
    UDiskInfoList list(&WithLoops);
    list.Rescan();
    DriveMonitor::Options options = LoopOptions();
    options.list = &list;
    DriveMonitor monitor([this](const DriveEvent& e) { m_events.push_back(e); }, options);
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;

    auto loop = Ext4Loop("stick.img");
    ASSERT_TRUE(loop);
    std::string mountPoint = m_dir / "USB stick";
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;

    auto arrival = Await(monitor, DriveEvent::Kind::Arrival, loop->Path());
    ASSERT_TRUE(arrival) << "no arrival of " << loop->Path() << " (source " << monitor.Source()
                         << ")";
    EXPECT_EQ(arrival->root, mountPoint);
    // The list was rescanned before the callback: the drive is there under the event's letter.
    const UDiskInfo* drive = list.FindByRoot(mountPoint);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(arrival->letter, drive->letter);
    EXPECT_EQ(drive->device, loop->Path());

    char letter = drive->letter;
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    auto removal = Await(monitor, DriveEvent::Kind::Removal, loop->Path());
    ASSERT_TRUE(removal) << "no removal of " << loop->Path();
    EXPECT_EQ(removal->root, mountPoint);
    EXPECT_EQ(removal->letter, letter);
    EXPECT_EQ(list.FindByRoot(mountPoint), nullptr);
}

TEST_F(MonitorLoopTest, VolumesWithoutAMountedFileSystemBringNoArrival) {
    DriveMonitor monitor([this](const DriveEvent& e) { m_events.push_back(e); }, LoopOptions());
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;

    // A blank loop device first, then a mounted one: by the time the second arrives, the
    // first would have been reported if it were going to be.
    std::string blankImage = m_dir / "blank.img";
    ASSERT_TRUE(test::CreateImage(blankImage, 16 << 20));
    auto blank = test::LoopDevice::Attach(blankImage, false, &error);
    ASSERT_TRUE(blank) << error;
    auto stick = Ext4Loop("stick.img");
    ASSERT_TRUE(stick);
    ASSERT_TRUE(stick->Mount(m_dir / "mnt", "", &error)) << error;

    ASSERT_TRUE(Await(monitor, DriveEvent::Kind::Arrival, stick->Path()));
    for (const DriveEvent& e : m_events)
        EXPECT_NE(e.device, blank->Path());
}

TEST_F(MonitorLoopTest, MovedMountIsRemovalThenArrival) {
    DriveMonitor monitor([this](const DriveEvent& e) { m_events.push_back(e); }, LoopOptions());
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;
    auto loop = Ext4Loop("stick.img");
    ASSERT_TRUE(loop);
    std::string first = m_dir / "first";
    ASSERT_TRUE(loop->Mount(first, "", &error)) << error;
    ASSERT_TRUE(Await(monitor, DriveEvent::Kind::Arrival, loop->Path()));

    std::string second = m_dir / "second";
    ASSERT_EQ(::umount(first.c_str()), 0);
    ASSERT_TRUE(loop->Mount(second, "", &error)) << error;
    // However the two changes fall into debounce windows, the old place goes and the new
    // place comes.
    auto removal = Await(monitor, DriveEvent::Kind::Removal, loop->Path());
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->root, first);
    auto arrival = Await(monitor, DriveEvent::Kind::Arrival, loop->Path());
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->root, second);
}

TEST_F(MonitorLoopTest, KernelDeviceMessagesArriveWithoutUdevd) {
    // A pulled stick leaves its mount behind until someone unmounts it; only the device
    // message tells. Attaching a loop device sends one (a "change" of its disk).
    DriveMonitor::Options options = LoopOptions();
    options.udevControl = m_dir / "no udevd here";
    DriveMonitor monitor(nullptr, options);
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;
    if (monitor.Source() == "none")
        GTEST_SKIP() << "no netlink socket for device messages here";
    ASSERT_EQ(monitor.Source(), "kernel");
    ASSERT_EQ(monitor.Fds().size(), 2u);
    pollfd deviceFd{monitor.Fds()[1].fd, POLLIN, 0};

    auto loop = Ext4Loop("stick.img");
    ASSERT_TRUE(loop);
    ASSERT_EQ(::poll(&deviceFd, 1, static_cast<int>(kPatience / 1ms)), 1);
    EXPECT_EQ(monitor.NextTimeoutMs(), -1);
    monitor.Notify(deviceFd.fd);
    EXPECT_GE(monitor.NextTimeoutMs(), 0);
}

TEST_F(MonitorLoopTest, ChangesWaitForTheQuietTime) {
    DriveMonitor::Options options = LoopOptions();
    options.quiet = 1h;
    options.longest = 1h;
    int events = 0;
    DriveMonitor monitor([&events](const DriveEvent&) { ++events; }, options);
    std::string error;
    ASSERT_TRUE(monitor.Start(&error)) << error;
    auto loop = Ext4Loop("stick.img");
    ASSERT_TRUE(loop);
    ASSERT_TRUE(loop->Mount(m_dir / "mnt", "", &error)) << error;

    // The mount table's flag is up; the monitor takes it in and waits.
    pollfd mountFd{monitor.Fds()[0].fd, POLLPRI, 0};
    ASSERT_EQ(::poll(&mountFd, 1, 5000), 1);
    monitor.Notify(mountFd.fd);
    EXPECT_GT(monitor.NextTimeoutMs(), 0);
    EXPECT_EQ(monitor.Dispatch(), 0);
    EXPECT_EQ(events, 0);
}

TEST_F(MonitorLoopTest, OwnThreadReportsArrivalAndRemoval) {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<DriveEvent> events;
    DriveMonitorThread thread(
        [&](const DriveEvent& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
            changed.notify_all();
        },
        LoopOptions());
    std::string error;
    ASSERT_TRUE(thread.Start(&error)) << error;

    auto await = [&](DriveEvent::Kind kind, const std::string& device) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] {
            for (const DriveEvent& e : events) {
                if (e.kind == kind && e.device == device)
                    return true;
            }
            return false;
        });
    };
    auto loop = Ext4Loop("stick.img");
    ASSERT_TRUE(loop);
    std::string mountPoint = m_dir / "mnt";
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    EXPECT_TRUE(await(DriveEvent::Kind::Arrival, loop->Path()));
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    EXPECT_TRUE(await(DriveEvent::Kind::Removal, loop->Path()));
    thread.Stop();
    {
        // No list on a monitor thread: no letters.
        std::lock_guard<std::mutex> lock(mutex);
        for (const DriveEvent& e : events)
            EXPECT_EQ(e.letter, 0);
    }
    thread.Stop();  // twice is harmless
}

}  // namespace
}  // namespace kov

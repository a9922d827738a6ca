// Follows removable volumes as they arrive and go.
//
// Two things can change the drive list: a block device appears, changes its medium or goes
// (a uevent of the "block" subsystem, read through a libudev monitor: the "udev" source when
// udevd runs, which announces devices once their rules have run, else the kernel's own
// messages, so that it works without udevd), and a file system is mounted or unmounted (the
// kernel flags /proc/self/mountinfo with POLLPRI). Both come in bursts (a stick brings its
// disk, its partitions and then the automounter's mount), so the monitor waits until things
// have been quiet for a moment, then compares the removable volumes it sees with the ones it
// saw before and reports each difference as an arrival or a removal.
//
// No event loop of its own and no Qt: a program plugs Fds() into its loop (QSocketNotifier:
// Read for POLLIN, Exception for POLLPRI), calls Notify() when one is ready, arms a timer
// with NextTimeoutMs() and calls Dispatch() when it fires, all on its UI thread.
// DriveMonitorThread runs the same loop on a thread of its own for programs without one.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drives/removable_linux.h"

namespace kov {

class UDiskInfoList;
class UDisks2Client;

struct DriveEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::string device;  // block device node of the volume
    std::string root;    // where it is mounted (arrival) or was mounted (removal)
    // Letter of the drive in the monitor's drive list, when it keeps one and the drive is
    // listed there (after the rescan for an arrival, before it for a removal); else 0.
    char letter = 0;
};

class DriveMonitor {
public:
    using Callback = std::function<void(const DriveEvent&)>;

    struct Options {
        // Where to look (asked again at every comparison, so the loop switch is honoured).
        std::function<DriveSources()> sources = &DriveSources::FromEnvironment;
        // Quiet time after the last raw event, and the longest a burst may delay a report.
        std::chrono::milliseconds quiet{150};
        std::chrono::milliseconds longest{600};
        // A drive list rescanned once for every batch of changes, before the callback runs,
        // and used for the letters of the events. Only for a monitor dispatched on the list's
        // own thread.
        UDiskInfoList* list = nullptr;
        // Where udevd announces itself.
        std::string udevControl = "/run/udev/control";
    };

    struct WatchedFd {
        int fd;
        short events;  // POLLIN or POLLPRI
    };

    DriveMonitor(Callback callback, Options options);
    explicit DriveMonitor(Callback callback);
    ~DriveMonitor();
    DriveMonitor(const DriveMonitor&) = delete;
    DriveMonitor& operator=(const DriveMonitor&) = delete;

    // Opens the mount-table watch and the device monitor and takes the first picture of the
    // volumes (reported as nothing: only changes are events). False with *error when the
    // mount table cannot be watched. Without a device monitor (no netlink socket allowed)
    // mounts and unmounts are still followed and Source() says "none".
    bool Start(std::string* error);
    void Stop();

    // "udev", "kernel", "udisks2" (the disk service's signals) or "none".
    const std::string& Source() const { return m_source; }
    std::vector<WatchedFd> Fds() const;

    // Poll (or a socket notifier) found fd ready: takes in what is waiting there.
    void Notify(int fd);
    // Milliseconds until Dispatch() has a comparison due; -1 when nothing is pending.
    int NextTimeoutMs() const;
    // Compares and reports when the quiet time is over. Returns the number of events.
    int Dispatch();
    // One round of the loop: waits up to timeoutMs (-1: no limit) for an fd or for the
    // pending comparison, then notifies and dispatches. Returns the number of events.
    int PollOnce(int timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Seen {
        std::string device;
        std::string root;
    };
    // The mounted removable volumes by identity and place; nullopt when the mount table
    // cannot be read (then nothing is compared, rather than every drive reported gone).
    std::optional<std::map<std::string, Seen>> Snapshot() const;
    void MarkPending();

    Callback m_callback;
    Options m_options;
    std::string m_source = "none";
    int m_mountFd = -1;
    UDisks2Client* m_service = nullptr;  // the disk service's client, not owned
    struct Udev;
    std::unique_ptr<Udev> m_udev;
    std::map<std::string, Seen> m_seen;
    bool m_pending = false;
    Clock::time_point m_firstRaw, m_lastRaw;
};

// A DriveMonitor on a thread of its own. The callback runs on that thread: hand the event to
// the UI thread from there (the desktop program plugs DriveMonitor into its own loop instead).
class DriveMonitorThread {
public:
    DriveMonitorThread(DriveMonitor::Callback callback, DriveMonitor::Options options);
    ~DriveMonitorThread();
    DriveMonitorThread(const DriveMonitorThread&) = delete;
    DriveMonitorThread& operator=(const DriveMonitorThread&) = delete;

    bool Start(std::string* error);
    void Stop();
    const std::string& Source() const { return m_monitor.Source(); }

private:
    DriveMonitor m_monitor;
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace kov

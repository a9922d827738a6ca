/*
 * Implements DriveMonitor on Linux and a threaded runner for it. Start picks the change source:
 * the disk service client when DriveSources has one, else a POLLPRI watch on the mount table plus
 * an optional libudev block monitor. It then takes the first snapshot into m_seen. Notify drains a
 * ready fd and calls MarkPending, which stamps the first and latest raw event. NextTimeoutMs and
 * Dispatch hold the comparison until the burst is quiet or has lasted too long, then diff a new
 * Snapshot against m_seen. DriveMonitorThread runs the same Fds, Notify and Dispatch cycle around
 * poll, with an eventfd to wake it for shutdown.
 */
#include "drives/drive_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_service.h"
#include "drives/udisk_info_list.h"

namespace kov {

// The monitor is released before the context it was created from.
struct DriveMonitor::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~Udev() {
        if (monitor != nullptr)
            udev_monitor_unref(monitor);
        if (context != nullptr)
            udev_unref(context);
    }
};

DriveMonitor::DriveMonitor(Callback callback, Options options)
    : m_callback(std::move(callback)), m_options(std::move(options)) {}

DriveMonitor::DriveMonitor(Callback callback) : DriveMonitor(std::move(callback), Options{}) {}

DriveMonitor::~DriveMonitor() {
    Stop();
}

bool DriveMonitor::Start(std::string* error) {
    // Start may be called again: any earlier watch is torn down first.
    Stop();
    DriveSources sources = m_options.sources();
    // With a service client, no mount-table fd or udev monitor is opened, so the service's
    // descriptor is the only one Fds can return.
    if (sources.service) {
        // The service sees devices come and go, and mounts and unmounts, and says so in its
        // signals; its client follows them on its own connection.
        m_service = sources.service;
        m_source = "udisks2";
        // An unreadable mount table starts from an empty picture, so the first good comparison
        // reports every mounted volume as an arrival.
        m_seen = Snapshot().value_or(std::map<std::string, Seen>{});
        m_pending = false;
        return true;
    }
    m_mountFd = ::open(sources.mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_mountFd < 0) {
        if (error)
            *error = "cannot watch " + sources.mountInfoPath + ": " + std::strerror(errno);
        return false;
    }

    // udevd's socket only exists while it runs; without it the kernel's messages are the
    // only ones there are.
    const char* source = ::access(m_options.udevControl.c_str(), F_OK) == 0 ? "udev" : "kernel";
    auto udev = std::make_unique<Udev>();
    udev->context = udev_new();
    if (udev->context != nullptr)
        udev->monitor = udev_monitor_new_from_netlink(udev->context, source);
    // Any failure here drops the half-built Udev and leaves m_source "none"; Start still succeeds,
    // because mounts alone are still followed.
    if (udev->monitor != nullptr &&
        udev_monitor_filter_add_match_subsystem_devtype(udev->monitor, "block", nullptr) >= 0 &&
        udev_monitor_enable_receiving(udev->monitor) >= 0) {
        m_udev = std::move(udev);
        m_source = source;
    } else {
        m_source = "none";
    }
    m_seen = Snapshot().value_or(std::map<std::string, Seen>{});
    m_pending = false;
    return true;
}

void DriveMonitor::Stop() {
    m_service = nullptr;
    m_udev.reset();
    if (m_mountFd >= 0)
        ::close(m_mountFd);
    m_mountFd = -1;
    m_source = "none";
    m_pending = false;
}

std::vector<DriveMonitor::WatchedFd> DriveMonitor::Fds() const {
    std::vector<WatchedFd> fds;
    if (m_service && m_service->Fd() >= 0)
        fds.push_back({m_service->Fd(), POLLIN});
    if (m_mountFd >= 0)
        fds.push_back({m_mountFd, POLLPRI});
    if (m_udev)
        fds.push_back({udev_monitor_get_fd(m_udev->monitor), POLLIN});
    return fds;
}

void DriveMonitor::MarkPending() {
    Clock::time_point now = Clock::now();
    if (!m_pending)
        m_firstRaw = now;
    m_lastRaw = now;
    m_pending = true;
}

void DriveMonitor::Notify(int fd) {
    if (fd < 0)
        return;
    // A comparison is scheduled only when Process() returns true.
    if (m_service && fd == m_service->Fd()) {
        if (m_service->Process())
            MarkPending();
        return;
    }
    if (fd == m_mountFd) {
        // The kernel clears the flag when it is polled; the table itself is read at the
        // comparison.
        MarkPending();
        return;
    }
    if (m_udev && fd == udev_monitor_get_fd(m_udev->monitor)) {
        // The socket is non-blocking: take every message that waits, so that poll does not
        // report it again.
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(m_udev->monitor)) {
            udev_device_unref(device);
            any = true;
        }
        if (any)
            MarkPending();
    }
}

int DriveMonitor::NextTimeoutMs() const {
    if (!m_pending)
        return -1;
    // Due at whichever comes first: quiet after the last event, or longest after the first. With
    // the defaults, events at 0, 100 and 500 ms give min(650, 600) = 600 ms.
    Clock::time_point due = std::min(m_lastRaw + m_options.quiet, m_firstRaw + m_options.longest);
    // Rounded up so a timer armed with the result never fires before the deadline; a deadline
    // already past gives 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::optional<std::map<std::string, DriveMonitor::Seen>> DriveMonitor::Snapshot() const {
    DriveSources sources = m_options.sources();
    auto mounts = ReadMountInfoFile(sources.mountInfoPath, nullptr);
    if (!mounts)
        return std::nullopt;
    std::map<std::string, Seen> seen;
    for (const RemovableVolume& volume : RemovableVolumesOf(sources, &*mounts, nullptr)) {
        // Unmounted volumes are left out, so a mount counts as an arrival and an unmount as a
        // removal.
        if (volume.mountPoint.empty())
            continue;
        // Mounted elsewhere counts as gone from one place and come at the other.
        seen[volume.key + '\n' + volume.mountPoint] = Seen{volume.node, volume.mountPoint};
    }
    return seen;
}

int DriveMonitor::Dispatch() {
    // NextTimeoutMs of 0 means the comparison is due; anything larger returns early.
    if (!m_pending || NextTimeoutMs() > 0)
        return 0;
    // Cleared first: if the snapshot fails, this batch is dropped and m_seen keeps the old picture
    // until the next raw event.
    m_pending = false;
    std::optional<std::map<std::string, Seen>> snapshot = Snapshot();
    if (!snapshot)
        return 0;
    std::map<std::string, Seen>& now = *snapshot;

    std::vector<DriveEvent> events;
    // Removals are listed before arrivals, so a volume remounted elsewhere is reported gone from
    // its old place before it is reported at the new one.
    for (const auto& [id, before] : m_seen) {
        if (now.count(id) == 0)
            events.push_back({DriveEvent::Kind::Removal, before.device, before.root, 0});
    }
    for (const auto& [id, after] : now) {
        if (m_seen.count(id) == 0)
            events.push_back({DriveEvent::Kind::Arrival, after.device, after.root, 0});
    }
    m_seen = std::move(now);
    // Signals that came while the service answered wait in the client, where the descriptor
    // no longer shows them: they make the next comparison.
    bool more = m_service && m_service->Process();
    if (events.empty()) {
        if (more)
            MarkPending();
        return 0;
    }

    // Removal letters are read before Rescan, while the list still holds the drive, and arrival
    // letters after it. A drive not found by its root keeps letter 0.
    if (UDiskInfoList* list = m_options.list) {
        for (DriveEvent& event : events) {
            if (event.kind != DriveEvent::Kind::Removal)
                continue;
            if (const UDiskInfo* drive = list->FindByRoot(event.root))
                event.letter = drive->letter;
        }
        list->Rescan();
        for (DriveEvent& event : events) {
            if (event.kind != DriveEvent::Kind::Arrival)
                continue;
            if (const UDiskInfo* drive = list->FindByRoot(event.root))
                event.letter = drive->letter;
        }
    }
    for (const DriveEvent& event : events) {
        if (m_callback)
            m_callback(event);
    }
    // Checked again after the callbacks, as signals may have queued while they ran.
    more = (m_service && m_service->Process()) || more;
    if (more)
        MarkPending();
    return static_cast<int>(events.size());
}

int DriveMonitor::PollOnce(int timeoutMs) {
    std::vector<WatchedFd> watched = Fds();
    std::vector<pollfd> fds;
    fds.reserve(watched.size());
    for (const WatchedFd& w : watched)
        fds.push_back({w.fd, w.events, 0});
    int wait = NextTimeoutMs();
    // Uses the smaller of the caller's limit and the pending deadline; -1 on either side means
    // that side sets no limit.
    if (wait < 0 || (timeoutMs >= 0 && timeoutMs < wait))
        wait = timeoutMs;
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready > 0) {
        for (const pollfd& p : fds) {
            if (p.revents != 0)
                Notify(p.fd);
        }
    }
    // Dispatch runs even after a timeout or a poll error, since the deadline itself may be what
    // ended the wait.
    return Dispatch();
}

DriveMonitorThread::DriveMonitorThread(DriveMonitor::Callback callback,
                                       DriveMonitor::Options options)
    : m_monitor(std::move(callback), [&options] {
          // The list belongs to another thread: this monitor never touches it.
          options.list = nullptr;
          return std::move(options);
      }()) {}

DriveMonitorThread::~DriveMonitorThread() {
    Stop();
}

bool DriveMonitorThread::Start(std::string* error) {
    Stop();
    if (!m_monitor.Start(error))
        return false;
    // On failure the monitor is stopped again, so a failed Start leaves nothing running.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        if (error)
            *error = std::string("cannot create an eventfd: ") + std::strerror(errno);
        m_monitor.Stop();
        return false;
    }
    m_thread = std::thread([this] {
        for (;;) {
            // The wake fd is always first, so fds[0] alone tells whether shutdown was asked for;
            // the set is rebuilt from Fds() every round.
            std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
            for (const DriveMonitor::WatchedFd& w : m_monitor.Fds())
                fds.push_back({w.fd, w.events, 0});
            int ready = ::poll(fds.data(), fds.size(), m_monitor.NextTimeoutMs());
            // EINTR just starts another round; any other poll error ends the thread.
            if (ready < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
                break;
            for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
                if (fds[i].revents != 0)
                    m_monitor.Notify(fds[i].fd);
            }
            m_monitor.Dispatch();
        }
    });
    return true;
}

void DriveMonitorThread::Stop() {
    // The write makes fds[0] readable, which breaks the thread's loop before the join.
    if (m_thread.joinable()) {
        std::uint64_t one = 1;
        // An eventfd write of 8 bytes cannot be short; it fails only on overflow.
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    // The monitor is stopped only after the join, so the thread never polls fds that are being
    // closed.
    m_monitor.Stop();
}

}  // namespace kov

// The drive monitor in the message loop of the windows' thread. The events of one comparison
// reach the handler together, on the windows' thread, as one batch: the main window treats a
// batch like one device-change broadcast.
//
// The loop's side is the platform's (drive_watch_qt.cpp on Linux: a socket notifier on each
// of the monitor's descriptors, read for the device messages and exception for the mount
// table's POLLPRI, and a single-shot timer for the quiet time after a burst).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drives/drive_monitor.h"

namespace kov {

class DriveWatch {
public:
    using Handler = std::function<void(const std::vector<DriveEvent>& batch)>;

    explicit DriveWatch(Handler handler, DriveMonitor::Options options = {});
    ~DriveWatch();
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    // Starts the monitor and plugs its descriptors into the loop. False with *error when
    // the mount table cannot be watched (nothing is then followed).
    bool Start(std::string* error);
    void Stop();
    bool IsRunning() const;
    // "udev", "kernel" or "none" (mount table only).
    const std::string& Source() const;

private:
    class Platform;
    std::unique_ptr<Platform> m_platform;
};

}  // namespace kov

// The drive monitor in the Qt loop of the windows' thread: a socket notifier on each of the
// monitor's descriptors (read for the device messages, exception for the mount table's
// POLLPRI) and a single-shot timer for the quiet time after a burst. The events of one
// comparison reach the handler together, on the windows' thread, as one batch: the main
// window treats a batch like one device-change broadcast.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drives/drive_monitor.h"

class QSocketNotifier;

namespace kov {

class DriveWatch : public QObject {
public:
    using Handler = std::function<void(const std::vector<DriveEvent>& batch)>;

    explicit DriveWatch(Handler handler, DriveMonitor::Options options = {});
    ~DriveWatch() override;
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    // Starts the monitor and plugs its descriptors into the loop. False with *error when
    // the mount table cannot be watched (nothing is then followed).
    bool Start(std::string* error);
    void Stop();
    bool IsRunning() const { return m_running; }
    // "udev", "kernel" or "none" (mount table only).
    const std::string& Source() const { return m_monitor.Source(); }

private:
    void OnReady(int fd);
    void OnTimer();
    void ArmTimer();

    Handler m_handler;
    DriveMonitor m_monitor;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    QTimer m_timer;
    std::vector<DriveEvent> m_batch;
    bool m_running = false;
};

}  // namespace kov

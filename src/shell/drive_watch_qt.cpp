// The drive watch on Qt's loop: QSocketNotifier on the monitor's descriptors and a QTimer
// for its quiet time.
#include "shell/drive_watch.h"

#include <poll.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace kov {

// Platform is a QObject, so the connections that use it as their context are dropped when it is
// destroyed.
class DriveWatch::Platform : public QObject {
public:
    Platform(Handler handler, DriveMonitor::Options options)
        : m_handler(std::move(handler)),
          m_monitor([this](const DriveEvent& event) { m_batch.push_back(event); },
                    std::move(options)) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    }
    // Stopping first removes the notifiers and stops the timer and the monitor before the members
    // go away.
    ~Platform() override { Stop(); }

    bool Start(std::string* error);
    void Stop();
    bool IsRunning() const { return m_running; }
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

// Calling Stop first means a repeated Start does not add a second notifier for the same
// descriptor. If the monitor fails to start, the watch stays stopped.
bool DriveWatch::Platform::Start(std::string* error) {
    Stop();
    if (!m_monitor.Start(error))
        return false;
    for (const DriveMonitor::WatchedFd& watched : m_monitor.Fds()) {
        // The mount table signals a change with POLLPRI only, which Qt reports as an
        // exception on the descriptor.
        const QSocketNotifier::Type type =
            (watched.events & POLLPRI) ? QSocketNotifier::Exception : QSocketNotifier::Read;
        auto notifier = std::make_unique<QSocketNotifier>(watched.fd, type);
        // The descriptor is copied into the lambda so OnReady knows which one fired.
        const int fd = watched.fd;
        QObject::connect(notifier.get(), &QSocketNotifier::activated, this,
                         [this, fd] { OnReady(fd); });
        m_notifiers.push_back(std::move(notifier));
    }
    m_running = true;
    return true;
}

void DriveWatch::Platform::Stop() {
    m_timer.stop();
    m_notifiers.clear();
    m_monitor.Stop();
    m_batch.clear();
    m_running = false;
}

// Each ready descriptor is read first, and then the timer is set again from the monitor's next
// timeout. That way, every read during a burst moves the comparison later.
void DriveWatch::Platform::OnReady(int fd) {
    m_monitor.Notify(fd);
    ArmTimer();
}

void DriveWatch::Platform::ArmTimer() {
    // A negative wait means nothing is pending, so any running timer is stopped.
    const int wait = m_monitor.NextTimeoutMs();
    if (wait < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(wait);
}

void DriveWatch::Platform::OnTimer() {
    // Cleared first so that the batch holds only the events of this one dispatch.
    m_batch.clear();
    m_monitor.Dispatch();
    // A burst that went on past the timer leaves a comparison pending: wait again.
    ArmTimer();
    if (m_batch.empty())
        return;
    // Swapped out so the handler gets a vector of its own. A Stop called from inside the handler
    // clears m_batch without touching what the handler is reading.
    std::vector<DriveEvent> batch;
    batch.swap(m_batch);
    // An empty handler means events are still read and batched, but nobody is told.
    if (m_handler)
        m_handler(batch);
}

DriveWatch::DriveWatch(Handler handler, DriveMonitor::Options options)
    : m_platform(std::make_unique<Platform>(std::move(handler), std::move(options))) {}

DriveWatch::~DriveWatch() = default;

bool DriveWatch::Start(std::string* error) {
    return m_platform->Start(error);
}

void DriveWatch::Stop() {
    m_platform->Stop();
}

bool DriveWatch::IsRunning() const {
    return m_platform->IsRunning();
}

const std::string& DriveWatch::Source() const {
    return m_platform->Source();
}

}  // namespace kov

/*
 * Turns SIGHUP, SIGTERM and SIGINT into calls on the loop's thread, through a non-blocking pipe
 * shared between the signal handler and the object. Install creates the pipe, attaches a Qt socket
 * notifier to its read end and only then swaps in OnSignal, so a signal that comes at once already
 * finds the pipe. OnSignal writes one byte per signal, and OnReadable reads those bytes and calls
 * the handler once per byte. Uninstall undoes the steps in reverse order. The pipe and the saved
 * dispositions are file globals, so only one object can hold them at a time.
 */
#include "shell/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace kov {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};
int g_pipe[2] = {-1, -1};
// Parallel to kSignals: entry i keeps the disposition that kSignals[i] had before Install.
struct sigaction g_former[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int signal) {
    // write may change errno, and the code this handler interrupted may still be about to read it.
    const int saved = errno;
    const char number = static_cast<char>(signal);
    // A full pipe already holds a wake-up: the signal is not lost, only merged.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

}  // namespace

class EndSignals::Notifier : public QSocketNotifier {
public:
    using QSocketNotifier::QSocketNotifier;
};

EndSignals::EndSignals() = default;

EndSignals::~EndSignals() {
    Uninstall();
}

bool EndSignals::Install(Handler handler) {
    // A pipe that is still open means another object holds the signals.
    if (m_installed || g_pipe[0] >= 0)
        return false;
    // O_NONBLOCK lets a write from the handler fail instead of blocking when the pipe is full.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    m_handler = std::move(handler);
    m_notifier = std::make_unique<Notifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    // Interrupted calls of the worker and of the toolkit go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_former[i]);
    m_installed = true;
    return true;
}

void EndSignals::Uninstall() {
    if (!m_installed)
        return;
    // Dispositions come back before the pipe closes, so OnSignal can no longer write to a
    // descriptor that is closed.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_former[i], nullptr);
    // The notifier goes before its descriptor is closed.
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    m_handler = nullptr;
    m_installed = false;
}

void EndSignals::OnReadable() {
    char numbers[16];
    // At most 16 queued signals per call; any bytes past that stay in the pipe for a later read. A
    // failed read returns -1 and runs no handler.
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i) {
        if (m_handler)
            m_handler(numbers[i]);
    }
}

}  // namespace kov

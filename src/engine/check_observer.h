// How a run tells its owner where it is. The calls come on the worker thread: the desktop
// program turns them into messages for the checking page's window, the checker and the tests
// queue them for a thread that waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kov {

class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    // The run has reached this point of its stages, 0..100.
    virtual void OnCheckProgress(int value) = 0;
    // Exactly once per start, whatever the outcome: the results are final and the worker is
    // idle again, so the next run may be started from here.
    virtual void OnCheckDone() = 0;
};

struct CheckEvent {
    bool done = false;
    int progress = 0;  // when not done
};

// Keeps the events of the runs it watches, in order, for one waiting thread.
class CheckEventQueue final : public CheckObserver {
public:
    void OnCheckProgress(int value) override { Push({false, value}); }
    void OnCheckDone() override { Push({true, 0}); }

    // Takes the oldest event, waiting at most timeout for one.
    std::optional<CheckEvent> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [this] { return !m_events.empty(); }))
            return {};
        return TakeLocked();
    }
    std::optional<CheckEvent> TryTake() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.empty())
            return {};
        return TakeLocked();
    }

private:
    void Push(CheckEvent event) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        m_cv.notify_one();
    }
    CheckEvent TakeLocked() {
        CheckEvent event = m_events.front();
        m_events.pop_front();
        return event;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CheckEvent> m_events;
};

}  // namespace kov

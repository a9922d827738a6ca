/*
 * Implements MessagePoster with a mutex-guarded deque of messages and a set of live handles, which
 * a consumer drains with Wait or TryTake. A condition variable wakes waiting consumers whenever
 * PostMessage queues a message.
 */
#include "engine/message_queue.h"

#include <algorithm>
#include <atomic>

namespace kov {

namespace {
// The process-wide poster; it is atomic so any thread may read it after start-up.
std::atomic<MessagePoster*> g_poster{nullptr};
}

void SetMessagePoster(MessagePoster* poster) { g_poster.store(poster); }
MessagePoster* GetMessagePoster() { return g_poster.load(); }

WindowHandle MessageQueue::CreateWindowHandle() {
    std::lock_guard lock(m_mutex);
    // The first handle is 0x1001, well clear of 0, which means no window.
    WindowHandle h = ++m_next;
    m_windows.insert(h);
    return h;
}

void MessageQueue::DestroyWindowHandle(WindowHandle hwnd) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(hwnd);
    std::erase_if(m_queue, [hwnd](const QueuedMessage& m) { return m.hwnd == hwnd; });
}

bool MessageQueue::IsWindow(WindowHandle hwnd) const {
    std::lock_guard lock(m_mutex);
    return m_windows.count(hwnd) != 0;
}

bool MessageQueue::PostMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    {
        std::lock_guard lock(m_mutex);
        if (m_windows.count(hwnd) == 0) return false;
        m_queue.push_back({hwnd, msg, wParam, lParam});
    }
    // The notify comes after the lock is released, so woken waiters do not block on it.
    m_cv.notify_all();
    return true;
}

std::optional<QueuedMessage> MessageQueue::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wake-ups. With a zero timeout it only checks once,
    // which is how TryTake never blocks.
    if (!m_cv.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
    QueuedMessage m = m_queue.front();
    m_queue.pop_front();
    return m;
}

std::optional<QueuedMessage> MessageQueue::TryTake() {
    return Wait(std::chrono::milliseconds(0));
}

}  // namespace kov

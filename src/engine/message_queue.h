// A plain message queue that stands in for windows where there are none: the
// command-line checker and the engine tests register a handle and pump its messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "engine/notify.h"

namespace kov {

struct QueuedMessage {
    WindowHandle hwnd = 0;
    std::uint32_t msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class MessageQueue : public MessagePoster {
public:
    // A new live handle that messages can be posted to.
    WindowHandle CreateWindowHandle();
    // The handle stops being a window; messages already queued for it are discarded.
    void DestroyWindowHandle(WindowHandle hwnd);

    bool IsWindow(WindowHandle hwnd) const override;
    bool PostMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                     std::intptr_t lParam) override;

    // Takes the oldest message, waiting at most timeout for one.
    std::optional<QueuedMessage> Wait(std::chrono::milliseconds timeout);
    std::optional<QueuedMessage> TryTake();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QueuedMessage> m_queue;
    std::set<WindowHandle> m_windows;
    WindowHandle m_next = 0x1000;
};

}  // namespace kov

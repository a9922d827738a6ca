// How the worker reaches the window that watches it: a window handle, a post and an
// is-window test. The engine owns this interface; the desktop program implements it
// with its window layer, the command-line checker with a plain queue.
#pragma once

#include <cstdint>

namespace kov {

// Opaque window handle; 0 is no window.
using WindowHandle = std::uintptr_t;

class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    // True while the handle names a live window.
    virtual bool IsWindow(WindowHandle hwnd) const = 0;
    // Queues the message for the window's thread; callable from any thread. A post to a
    // window that is gone is dropped and answers false.
    virtual bool PostMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
};

// The process-wide poster used by the worker. Set once at start-up, before any check.
void SetMessagePoster(MessagePoster* poster);
MessagePoster* GetMessagePoster();

}  // namespace kov

// How code off the main thread reaches a window: a window handle, a post and an is-window
// test. The window manager implements it; the checking page's worker posts through it.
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

// The process-wide poster. Set once at start-up, before any check.
void SetMessagePoster(MessagePoster* poster);
MessagePoster* GetMessagePoster();

}  // namespace kov

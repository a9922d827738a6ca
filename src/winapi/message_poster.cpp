/*
 * Keeps the process-wide poster in an atomic, so any thread may read it once set.
 */
#include "winapi/message_poster.h"

#include <atomic>

namespace kov {

namespace {
std::atomic<MessagePoster*> g_poster{nullptr};
}

void SetMessagePoster(MessagePoster* poster) {
    g_poster.store(poster);
}
MessagePoster* GetMessagePoster() {
    return g_poster.load();
}

}  // namespace kov

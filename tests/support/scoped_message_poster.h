// Sets the process-wide message poster for a scope and puts back the one before when the
// scope ends, also when a failing assertion leaves the test early, so that no later test
// finds a poster that points at a queue or windows already gone.
#pragma once

#include "winapi/message_poster.h"

namespace kov::test {

class ScopedMessagePoster {
public:
    explicit ScopedMessagePoster(MessagePoster* poster) : m_previous(GetMessagePoster()) {
        SetMessagePoster(poster);
    }
    ~ScopedMessagePoster() { SetMessagePoster(m_previous); }
    ScopedMessagePoster(const ScopedMessagePoster&) = delete;
    ScopedMessagePoster& operator=(const ScopedMessagePoster&) = delete;

private:
    MessagePoster* m_previous;
};

}  // namespace kov::test

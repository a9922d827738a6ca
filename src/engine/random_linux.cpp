// Cryptographic random bytes on Linux: the kernel's generator (getrandom), which blocks only
// until it is seeded after boot.
#include <sys/random.h>

#include <cerrno>

#include "engine/random.h"

namespace kov {

bool FillRandom(void* buffer, std::size_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(p + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kov

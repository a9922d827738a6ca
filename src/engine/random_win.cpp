// Cryptographic random bytes on Windows: the system's preferred generator (BCryptGenRandom),
// which needs no provider handle to be acquired and released.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "engine/random.h"

namespace kov {

bool FillRandom(void* buffer, std::size_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(length, 1u << 30));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        p += n;
        length -= n;
    }
    return true;
}

}  // namespace kov

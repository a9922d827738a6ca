#include "base/capped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

CappedRead ReadCappedFile(const std::string& path, std::size_t maxBytes, std::string* bytes) {
    bytes->clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads
    // the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? CappedRead::Missing : CappedRead::Refused;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::size_t>(st.st_size) <= maxBytes;
    while (ok) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes->append(buf, static_cast<std::size_t>(n));
        ok = bytes->size() <= maxBytes;  // the file may grow while it is read
    }
    ::close(fd);
    if (!ok)
        bytes->clear();
    return ok ? CappedRead::Read : CappedRead::Refused;
}

}  // namespace kov

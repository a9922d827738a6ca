// Parsers that read a file get each input as a file of this process's own in /dev/shm.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kov::fuzz {

// Writes the input to the named file in a private folder and answers its path.
inline const std::string& WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    static std::string path;
    if (path.empty()) {
        const std::string dir = "/dev/shm/kov-fuzz-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        path = dir + "/" + name;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

}  // namespace kov::fuzz

// A journal file is outside input by the time it is read back: a crash, a full disk or a
// person may have cut or edited it. Whatever its bytes, loading answers a journal that holds
// together or a refusal; it never puts back a block of the wrong size or more records than
// the run planned.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/journal.h"

namespace {

const std::string& JournalPath() {
    static const std::string path = [] {
        std::string dir = "/dev/shm/kov-fuzz-journal-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        return dir + "/run.journal";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = JournalPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::string error;
    kov::JournalState state{};
    const auto journal = kov::LoadJournal(path, &error, &state);
    if (journal) {
        if (state != kov::JournalState::Usable) std::abort();
        if (journal->blockSize == 0) std::abort();
        if (journal->records.size() > journal->sampleCount) std::abort();
        for (const kov::JournalRecord& r : journal->records)
            if (r.original.size() != journal->blockSize) std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}

/*
 * Creates, checks and removes private temporary files with POSIX calls. A caller first asks
 * OthersCannotReplaceNamesIn whether a folder is safe to create names in, then WriteNewPrivateFile
 * creates a fresh owner-only file there and writes every byte through WriteAll, unlinking it again
 * if writing or closing fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "config/file_system.h"

namespace kov {
namespace {

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal before any byte went out is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever without progress.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The folder and every folder above it belong to this user or to root, and others may not
// write to them, or they are sticky (as /tmp is).
bool OthersCannotReplaceNamesIn(const std::string& folder) {
    std::error_code ec;
    // canonical resolves every symlink, so the walk checks the real folders and not the folders
    // the links sit in.
    std::filesystem::path path = std::filesystem::canonical(folder, ec);
    if (ec)
        return false;
    for (;;) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return false;
        // With the sticky bit set, others may not rename or delete entries they do not own, so
        // group- or world-writable is allowed there.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return false;
        // Only the root "/" has no relative part, so the walk ends after checking it.
        if (!path.has_relative_path())
            return true;
        path = path.parent_path();
    }
}

TempFileResult WriteNewPrivateFile(const std::string& path,
                                   const std::vector<unsigned char>& bytes) {
    // O_CREAT with O_EXCL fails with EEXIST if anything already has the name, a symlink included,
    // and O_NOFOLLOW adds to that; mode 0600 leaves the file to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? TempFileResult::NameTaken : TempFileResult::Failed;
    const bool written = WriteAll(fd, bytes);
    // The close result is checked too, and a failure there also counts as failure.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return TempFileResult::Written;
    ::unlink(path.c_str());
    return TempFileResult::Failed;
}

void RemoveTempFile(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace kov

// Files on Linux: descriptors with O_CLOEXEC, open-file-description locks (F_OFD_SETLK) that
// exclude two descriptors of one process as well, fdatasync, renameat2 without replacing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/open_linux.h"
#include "engine/platform_file.h"

namespace kov {

namespace {

// Maps an errno value to a FileFailure kind; ELOOP counts as "not regular" because O_NOFOLLOW
// makes open(2) fail with it when the name is a symbolic link, and any code not listed becomes
// Other.
FileFailure FailureOf(int error) {
    switch (error) {
        case ENOENT:
            return FileFailure::NotFound;
        case EEXIST:
            return FileFailure::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFailure::NotPermitted;
        case ELOOP:
            return FileFailure::NotRegular;
        default:
            return FileFailure::Other;
    }
}

// Fills the error only when the caller passed one, and always returns false so that callers can
// write "return Fail(error, errno)".
bool Fail(FileError* error, int code) {
    if (error)
        *error = {FailureOf(code), std::strerror(code)};
    return false;
}

bool FailNotRegular(FileError* error) {
    if (error)
        *error = {FileFailure::NotRegular, "not a regular file"};
    return false;
}

// The handle is stored as an intptr_t shared with the Windows build; on Linux it only ever holds a
// descriptor, so narrowing it back to int loses nothing.
int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// An fstat failure counts as "not regular", so the caller closes the descriptor and refuses it.
bool IsRegularFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Every descriptor opened here gets O_CLOEXEC. An open interrupted by a signal is retried, and any
// other failure returns -1 with errno left for the caller. The mode only matters when flags
// include O_CREAT.
int OpenNoEintr(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::unique_ptr<PlatformFile> PlatformFile::OpenRegular(const std::string& path, Access access,
                                                        FileError* error) {
    // A FIFO would wait for a writer in open(2), a device may do anything: look first.
    struct stat named {};
    // lstat rather than stat, so that a symbolic link in the file's place is seen as a link and
    // refused below instead of being followed.
    if (::lstat(path.c_str(), &named) != 0) {
        Fail(error, errno);
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        FailNotRegular(error);
        return nullptr;
    }
    // O_NONBLOCK keeps open(2) from waiting should a FIFO take the name after the lstat, and
    // O_NOFOLLOW turns a link that appeared meanwhile into ELOOP.
    const int flags =
        (access == Access::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    const int fd = OpenNoEintr(path, flags);
    if (fd < 0) {
        Fail(error, errno);
        return nullptr;
    }
    // Replaced by something else between the look and the open.
    if (!IsRegularFd(fd)) {
        ::close(fd);
        FailNotRegular(error);
        return nullptr;
    }
    // The descriptor now belongs to the PlatformFile, and the destructor closes it.
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = fd;
    return file;
}

std::unique_ptr<PlatformFile> PlatformFile::CreateNew(const std::string& path, FileError* error) {
    // O_EXCL fails with EEXIST (reported as Exists) if anything has the name, even a dangling
    // link. The 0600 mode keeps a new file to its owner, and the umask can only narrow it.
    const int fd = OpenNoEintr(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Fail(error, errno);
        return nullptr;
    }
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = fd;
    return file;
}

std::unique_ptr<PlatformFile> PlatformFile::OpenAlways(const std::string& path, FileError* error) {
    // Never through a link in the file's place, and a file made here is made by this call
    // alone: a name that appears in between is opened as it is, if it is a regular file.
    int fd = -1;
    // Each round first opens an existing file and, only on ENOENT, tries to create it exclusively.
    // An EEXIST means another process made it in between, so the next round opens theirs. For
    // example, round 0 gets ENOENT and then EEXIST, and round 1 opens the file. If the name keeps
    // appearing and vanishing for 8 rounds, the loop gives up with the last errno.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = OpenNoEintr(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        // Any failure other than "does not exist" is final, for example ELOOP for a link or
        // EACCES.
        if (fd >= 0 || errno != ENOENT)
            break;
        fd = OpenNoEintr(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // errno still holds the code of the last failed open, since nothing in between has changed it.
    if (fd < 0) {
        Fail(error, errno);
        return nullptr;
    }
    if (!IsRegularFd(fd)) {
        ::close(fd);
        FailNotRegular(error);
        return nullptr;
    }
    // Back to blocking I/O for the regular file it is.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = fd;
    return file;
}

// A negative handle means there is no descriptor to close.
PlatformFile::~PlatformFile() {
    if (m_handle >= 0)
        ::close(Fd(m_handle));
}

// pread may move fewer bytes than asked, so the loop goes on from where it stopped. An end of file
// before length bytes is a failure: with 10 bytes left and 100 wanted, pread returns 10 and then
// 0, giving false. The LLONG_MAX check keeps the offset from turning negative as an off_t.
bool PlatformFile::ReadAllAt(void* data, std::size_t length, std::uint64_t offset) {
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        if (offset > static_cast<std::uint64_t>(LLONG_MAX))
            return false;
        const ssize_t n = ::pread(Fd(m_handle), p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Unlike ReadAllAt, an end of file is not an error. The count read so far is returned, and a read
// at or past the end returns 0. A failure after a partial read still discards the count.
std::optional<std::size_t> PlatformFile::ReadUpTo(void* data, std::size_t length,
                                                  std::uint64_t offset) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
        if (offset > static_cast<std::uint64_t>(LLONG_MAX))
            return std::nullopt;
        const ssize_t n =
            ::pread(Fd(m_handle), p + done, length - done, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return done;
}

// A zero-byte write is treated as failure so the loop cannot spin forever. Failure can leave a
// prefix of the data already written.
bool PlatformFile::WriteAllAt(const void* data, std::size_t length, std::uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        if (offset > static_cast<std::uint64_t>(LLONG_MAX))
            return false;
        const ssize_t n = ::pwrite(Fd(m_handle), p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// fdatasync flushes the data and the metadata needed to read it back, such as the size, but not
// timestamps.
bool PlatformFile::SyncData() {
    return ::fdatasync(Fd(m_handle)) == 0;
}

// Asks the descriptor rather than the path, so the answer stays right after RenameNoReplace or
// after the name is removed.
std::optional<std::uint64_t> PlatformFile::Size() const {
    struct stat st {};
    if (::fstat(Fd(m_handle), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// ftruncate cuts the file or extends it with zeros. The bound keeps the off_t cast from turning
// negative.
bool PlatformFile::Resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    return ::ftruncate(Fd(m_handle), static_cast<off_t>(length)) == 0;
}

FileIdentity PlatformFile::Identity() const {
    struct stat st {};
    if (::fstat(Fd(m_handle), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// l_start and l_len left at zero cover the whole file, however far it grows. l_pid must be zero
// for OFD locks, which the value-initialised struct gives. The call fails at once on a conflict
// instead of waiting. A second call on the same descriptor converts the lock between shared and
// exclusive.
bool PlatformFile::TryLock(bool exclusive) {
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(Fd(m_handle), F_OFD_SETLK, &lock) == 0;
}

// Asks whether a shared lock could be placed. Only an exclusive lock held through another open
// file description reports a conflict, so shared holders and this descriptor's own lock both
// answer false, as does a failing fcntl.
bool PlatformFile::HeldByAnother() const {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(Fd(m_handle), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Alternates SEEK_DATA and SEEK_HOLE, clipping each range to limit. For example, data at [0,4096)
// and [1 MiB, 1 MiB+4096) with limit 2 MiB gives exactly those two pairs. A limit of 0 gives an
// empty list. The lseek calls move the file offset, which pread and pwrite ignore.
std::vector<std::pair<std::uint64_t, std::uint64_t>> PlatformFile::DataRanges(
    std::uint64_t limit) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    off_t pos = 0;
    while (static_cast<std::uint64_t>(pos) < limit) {
        const off_t data = ::lseek(Fd(m_handle), pos, SEEK_DATA);
        if (data < 0) {
            // ENXIO: no data past pos. Anything else: the file system cannot tell holes.
            if (errno != ENXIO)
                ranges.assign(1, {0, limit});
            break;
        }
        if (static_cast<std::uint64_t>(data) >= limit)
            break;
        off_t hole = ::lseek(Fd(m_handle), data, SEEK_HOLE);
        // If the hole cannot be found, the data is taken to run to the limit.
        std::uint64_t end = hole < 0 ? limit : std::min<std::uint64_t>(hole, limit);
        ranges.emplace_back(static_cast<std::uint64_t>(data), end);
        pos = static_cast<off_t>(end);
    }
    return ranges;
}

// Paths are relative to the current folder. With RENAME_NOREPLACE an existing target makes the
// call fail with EEXIST. m_path changes only once the new name exists.
bool PlatformFile::RenameNoReplace(const std::string& path, FileError* error) {
    if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL)
            return Fail(error, errno);
        // A file system without renameat2 flags: a new hard link never replaces either.
        if (::link(m_path.c_str(), path.c_str()) != 0)
            return Fail(error, errno);
        ::unlink(m_path.c_str());
    }
    m_path = path;
    return true;
}

// Creates each prefix of the path in turn with mode 0700. For example, "/a/b" gives "/a" and then
// "/a/b", since substr(0, npos) is the whole path. Folders that already exist keep their modes,
// which is why the result is checked by IsPrivateFolder afterwards.
bool MakePrivateFolders(const std::string& path, std::string* error) {
    if (!IsAbsolutePath(path)) {
        if (error)
            *error = "\"" + path + "\" is not an absolute path";
        return false;
    }
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        // EEXIST is also what a non-folder of that name gives; a later prefix then fails with
        // ENOTDIR, and the last one fails the check below.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = partial + ": " + std::strerror(errno);
            return false;
        }
    }
    return IsPrivateFolder(path, error);
}

// Resolves links first, then climbs from the resolved folder to "/". The folder itself must belong
// to the effective user and not be writable by group or others. Each folder above must belong to
// this user or to root, and if others may write to it, it must have the sticky bit, as /tmp does.
bool IsPrivateFolder(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& where, const std::string& why) {
        // The resolved name matches path only when path was already canonical; otherwise both are
        // shown.
        if (error)
            *error = (where == path ? path : path + ": " + where) + " " + why;
        return false;
    };
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    const uid_t self = ::geteuid();
    std::string folder = real;
    for (bool first = true;; first = false) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0)
            return refuse(folder, std::strerror(errno));
        if (!S_ISDIR(st.st_mode))
            return refuse(folder, "is not a folder");
        if (first) {
            if (st.st_uid != self)
                return refuse(folder, "belongs to another user (uid " + std::to_string(st.st_uid) +
                                          "), not to this one (uid " + std::to_string(self) + ")");
            if (st.st_mode & (S_IWGRP | S_IWOTH))
                return refuse(folder, "may be written by other users");
        } else {
            // Above the folder: nobody but root and this user may move or replace it.
            if (st.st_uid != self && st.st_uid != 0)
                return refuse(folder, "(a folder above it) belongs to another user (uid " +
                                          std::to_string(st.st_uid) + ")");
            if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
                return refuse(folder, "(a folder above it) may be written by other users");
        }
        if (folder == "/")
            return true;
        // Drops the last part of the name, for example "/home/u" becomes "/home" and then "/".
        const std::size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

// An fsync on the folder makes the creations, renames and removals of names in it durable.
bool SyncFolder(const std::string& path) {
    const int fd = OpenNoEintr(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// unlink removes no folders; EISDIR there maps to Other.
bool RemoveFile(const std::string& path, FileError* error) {
    if (::unlink(path.c_str()) == 0)
        return true;
    return Fail(error, errno);
}

// A folder that cannot be opened gives an empty list, indistinguishable from an empty folder.
// Names come in readdir's order, and "." and ".." are left out.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// realpath resolves links, "." and "..", and fails if any part of the path is missing.
std::optional<std::string> RealPath(const std::string& path, FileError* error) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        Fail(error, errno);
        return std::nullopt;
    }
    return std::string(real);
}

// access follows links, so a dangling link reports NotFound.
bool PathExists(const std::string& path, FileError* error) {
    if (::access(path.c_str(), F_OK) == 0)
        return true;
    return Fail(error, errno);
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

char PathSeparator() {
    return '/';
}

bool IsPathSeparator(char c) {
    return c == '/';
}

std::size_t PathRootLength(const std::string& path) {
    return IsAbsolutePath(path) ? 1 : 0;
}

// XDG_RUNTIME_DIR is used only when it is absolute. For example, with it unset, name "kov" and
// euid 1000 give "/tmp/kov-1000".
std::string UserRuntimeFolder(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = (runtime && *runtime == '/') ? runtime : "/tmp";
    // The effective user's: a program made set-user-id, or run through sudo without a new
    // environment, keeps another user's number as its real one.
    return dir + "/" + name + "-" + std::to_string(::geteuid());
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace kov

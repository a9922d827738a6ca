// Files and folders as the recovery journal and the backing files of modelled drives need them, one
// file per platform behind this header (platform_file_linux.cpp, platform_file_win.cpp): whole
// transfers at an offset, writes made durable, a whole-file lock that dies with its process,
// folders private to the user, a rename that never replaces, and the real path of a name.
// Paths are UTF-8 on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kov {

// Why a file operation failed, as far as a caller decides on it.
enum class FileFailure {
    None,
    NotFound,      // the name does not exist (or is being removed)
    Exists,        // the name is taken
    NotPermitted,  // no right to do it, or a read-only file system
    NotRegular,    // a folder, FIFO, device or link where a regular file was asked for
    Other,
};

struct FileError {
    FileFailure kind = FileFailure::None;
    std::string text;  // the system's reason in a few words, without the path
};

// What a file is, whatever name it is reached by.
struct FileIdentity {
    std::uint64_t device = 0;  // file system (Windows: volume serial number)
    std::uint64_t inode = 0;   // file within it (Windows: file index)
    bool operator==(const FileIdentity&) const = default;
};

class PlatformFile {
public:
    enum class Access { Read, ReadWrite };

    // Opens an existing regular file. A symbolic link as the last part of the path, a FIFO,
    // a device or a folder is refused (NotRegular) without blocking.
    static std::unique_ptr<PlatformFile> OpenRegular(const std::string& path, Access access,
                                                     FileError* error);
    // Creates a file that did not exist (Exists when the name is taken), private to the user.
    static std::unique_ptr<PlatformFile> CreateNew(const std::string& path, FileError* error);
    // Opens a regular file for reading and writing, creating it private to the user when it
    // is missing (exclusively: never through a link in its place). A created file may be
    // sparse.
    static std::unique_ptr<PlatformFile> OpenAlways(const std::string& path, FileError* error);

    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // Whole transfers: a read that meets the end of the file, or a write that cannot place
    // every byte, is a failure.
    bool ReadAllAt(void* data, std::size_t length, std::uint64_t offset);
    bool WriteAllAt(const void* data, std::size_t length, std::uint64_t offset);
    // Reads until length bytes are in or the end of the file is met: the count read, or
    // nullopt when the system failed the read.
    std::optional<std::size_t> ReadUpTo(void* data, std::size_t length, std::uint64_t offset);
    // What was written is on stable storage when this returns true.
    bool SyncData();
    std::optional<std::uint64_t> Size() const;
    // Sets the length; a longer file reads zeros past the old end.
    bool Resize(std::uint64_t length);
    FileIdentity Identity() const;

    // A lock on the whole file held through this open file: released when it is closed or
    // its process ends, and exclusive between two open files of one process too. False
    // when another open file holds a conflicting lock.
    bool TryLock(bool exclusive);
    // Whether another open file holds an exclusive lock on this file.
    bool HeldByAnother() const;

    // The ranges [from, to) that may hold data, in order, within [0, limit). Holes of a
    // sparse file are left out where the system tells them; otherwise the whole range.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> DataRanges(std::uint64_t limit) const;

    // Renames the file to path, never over an existing name (Exists when it is taken).
    bool RenameNoReplace(const std::string& path, FileError* error);
    const std::string& Path() const { return m_path; }

private:
    PlatformFile() = default;
    std::string m_path;
    std::intptr_t m_handle = -1;  // a descriptor, or a Windows HANDLE
};

// Makes every missing folder of an absolute path, private to the user. Existing parts may be
// links to folders. False with *error ("<path>: <reason>") when the path is relative, a part
// cannot be made, or the path is not a private folder in the end (IsPrivateFolder).
bool MakePrivateFolders(const std::string& path, std::string* error);
// Whether a folder is the effective user's own and nobody else can change what its path
// names: the folder (links followed) belongs to the user and others may not write to it, and
// every folder above it belongs to the user or to root and either others may not write to it
// or it is sticky (as /tmp is: others may add names there, but not move or remove the user's).
// Files opened in such a folder without following a link in their place are the user's.
// False with *error ("<path>: <reason>") otherwise. On Windows the per-user folders are the
// user's by their access lists: any folder is taken.
bool IsPrivateFolder(const std::string& path, std::string* error);
// Makes the folder's entries (names created, renamed or removed in it) durable.
bool SyncFolder(const std::string& path);
// Removes a file's name. NotFound when it was already gone.
bool RemoveFile(const std::string& path, FileError* error);
// The names in a folder (no "." or ".."), unsorted; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);
// The absolute path with every link followed; nullopt with *error when it does not exist.
std::optional<std::string> RealPath(const std::string& path, FileError* error);
// Whether path names something; false with error->kind NotFound when it does not, and with
// another kind when that cannot be told.
bool PathExists(const std::string& path, FileError* error);
bool IsFolder(const std::string& path);
// Absolute on this platform: "/x" here, "C:\x" or "\\server\share" on Windows.
bool IsAbsolutePath(const std::string& path);
// The platform's separator between a folder and a name in it.
char PathSeparator();
// How much of an absolute path names its root: 1 for "/" here; 3 for "C:\", and up to the
// separator after the share for "\\server\share\" on Windows. 0 for a relative path.
std::size_t PathRootLength(const std::string& path);
// Whether c separates the parts of a path: '/' here, '/' or '\' on Windows.
bool IsPathSeparator(char c);
// A folder for this user's files that need not outlive the session, named after name:
// "$XDG_RUNTIME_DIR/<name>-<euid>" (under /tmp without that variable) here, "%TEMP%\<name>" on
// Windows. The caller makes it, and takes it only when it is private (MakePrivateFolders).
std::string UserRuntimeFolder(const std::string& name);
std::uint32_t CurrentProcessId();

}  // namespace kov

// Raw access to one volume below its file system: unbuffered positioned I/O, an exclusive
// lock, the write-protection test and the device's own strings. A volume is named by a
// path: a block device (partition or whole disk), a regular file holding a volume image, or a
// target of a volume kind registered by its prefix (volume_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kov {

// Why a volume could not be opened: the kinds a caller acts on, and the reason for people.
struct VolumeError {
    enum class Kind {
        Other,
        Denied,  // this process may not open it (a desktop user's raw device)
    };
    Kind kind = Kind::Other;
    std::string text;
};

// Why a lock failed.
enum class LockFailure {
    InUse,          // someone else uses the volume
    NotAuthorized,  // the disk service that opens it was refused the user's authorization
};

// What one kind of volume offers. Created open; destroyed = closed.
class VolumeBackend {
public:
    virtual ~VolumeBackend() = default;
    // Exclusive use of the volume: false while another program uses it, or while its storage
    // is reached under another name (a loop device and the file behind it are one storage).
    virtual bool Lock() = 0;
    // Why the last Lock failed, when there is more to say than "in use".
    virtual std::string LockError() const { return {}; }
    virtual LockFailure LockFailureKind() const { return LockFailure::InUse; }
    // Gives the volume back to others (and remounts it where it was). Harmless when not locked.
    virtual void Unlock() = 0;
    // Whole transfers only: a short read or write is a failure.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) = 0;
    virtual bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) = 0;
    // Commits what was written to stable storage, the device's own write cache included.
    virtual bool Flush() { return true; }
    // Bytes addressable on the volume.
    virtual std::uint64_t Size() const = 0;
    // Alignment that buffers, offsets and lengths must keep (the logical sector size at least).
    virtual std::size_t Alignment() const = 0;
};

// One handle on a volume for the length of a run.
class CUDiskDevice {
public:
    CUDiskDevice();
    virtual ~CUDiskDevice();
    CUDiskDevice(const CUDiskDevice&) = delete;
    CUDiskDevice& operator=(const CUDiskDevice&) = delete;

    // Read-write, bypassing the page cache. False when the volume cannot be opened.
    bool Open(const std::string& volumePath);
    bool Lock();
    bool ReadAt(std::uint64_t offset, void* buffer, std::uint32_t length);
    bool WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t length);
    void Unlock();
    // Unlock, then close. Closing twice is harmless.
    void Close();

    bool Flush();
    bool IsOpen() const { return m_hVolume != nullptr; }
    std::uint64_t Size() const;
    std::size_t Alignment() const;
    // Why the last Open or Lock failed, for the command line.
    const std::string& LastError() const { return m_lastError; }
    // Whether the last Open failed because this process may not open the volume.
    bool OpenDenied() const { return m_openDenied; }
    LockFailure LastLockFailure() const { return m_lockFailure; }

private:
    std::unique_ptr<VolumeBackend> m_hVolume;
    std::string m_lastError;
    bool m_openDenied = false;
    LockFailure m_lockFailure = LockFailure::InUse;
};

// Opens the backend that serves the path: its registered kind's, else the platform's; nullptr
// with *error set on failure.
std::unique_ptr<VolumeBackend> OpenVolumeBackend(const std::string& volumePath, VolumeError* error);

// True when the medium refuses writes. Any problem answers false: the run's own open reports it.
bool IsWriteProtected(const std::string& volumePath);

struct StorageStrings {
    std::string vendor;
    std::string product;
    std::string revision;
};
// The device's vendor, product and revision; empty strings where it gives none.
StorageStrings QueryStorageStrings(const std::string& volumePath);

// Implemented per platform (volume_device_linux.cpp) for every path no registered kind takes.
std::unique_ptr<VolumeBackend> OpenPlatformVolume(const std::string& volumePath,
                                                  VolumeError* error);
bool PlatformIsWriteProtected(const std::string& volumePath);
StorageStrings PlatformQueryStorageStrings(const std::string& volumePath);

// Cuts a descriptor string that starts at data: it ends at the first NUL or at the first
// space followed by a second space, never past length. A string with no end inside the data,
// or 100 bytes long or longer, is empty.
std::string TrimDescriptorString(const char* data, std::size_t length);

}  // namespace kov

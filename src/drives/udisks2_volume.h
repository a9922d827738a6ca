// A volume reached through the disk service (UDisks2), for a process that may not open block
// devices itself: a desktop user's.
//
// The lock first has the service open the device for reading, which is where polkit asks the
// user (a refusal leaves the volume as it was); then it asks the service to unmount the file
// system without force (a volume with open files is refused: in use, nothing written), and to
// open the device read-write with O_EXCL and O_DIRECT and hand the descriptor over. Giving the
// volume back closes that descriptor and asks the service to mount the file system again: it comes
// back where the desktop mounts volumes, with as many of its former options as the service allows.
// Every request may have polkit ask the user through the desktop's authentication agent; a refused
// or dismissed question fails the lock before anything is written.
//
// A check owns its storage, not a name: the chain of loop devices under the volume is followed to
// the bottom as the direct path follows it; a chain that another loop device reaches, or one
// with a mounted link, is refused, and the files of the chain are held with flock as the direct
// path holds them. A device below the volume is held only by a process that may open it. The
// list of loop devices is the direct path's too: sysfs, which every user may read, and the
// kernel's own answer where the loop device can be opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drives/udisks2_client.h"
#include "engine/loop_devices.h"
#include "engine/mountinfo.h"
#include "engine/volume_device.h"

namespace kov {

class UDisks2VolumeBackend final : public VolumeBackend {
public:
    // The volume at path (a block device node, links followed) as the service knows it;
    // nullptr with *error when there is no service or it does not know the device. Nothing is
    // opened, mounted or asked of the user yet.
    static std::unique_ptr<UDisks2VolumeBackend> Open(const std::string& path, UDisks2Error* error);
    ~UDisks2VolumeBackend() override;

    bool Lock() override;
    void Unlock() override;
    std::string LockError() const override { return m_lockError; }
    // In use only when the volume is busy; a refused or dismissed authorization, or a service
    // that fails, is the user's authorization missing.
    LockFailure LockFailureKind() const override {
        return m_failure == UDisks2Error::Kind::Busy ? LockFailure::InUse
                                                     : LockFailure::NotAuthorized;
    }
    // Reads before the lock open the device read-only through the service.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override;
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override;
    bool Flush() override;
    std::uint64_t Size() const override { return m_size; }
    std::size_t Alignment() const override { return m_alignment; }

    // Why the last Lock (or read before it) failed: NotAuthorized or Dismissed when the user's
    // authorization is missing, Busy when the volume is in use, None when it did not fail.
    UDisks2Error::Kind Failure() const { return m_failure; }
    // Where the last Unlock mounted the file system ("" when it was not mounted before the lock
    // or could not be mounted again), the options the service refused of the former mount, and
    // why the mount failed ("" when it did not).
    const std::string& MountedAt() const { return m_mountedAt; }
    const std::vector<std::string>& RefusedOptions() const { return m_refusedOptions; }
    const std::string& RemountError() const { return m_remountError; }

private:
    UDisks2VolumeBackend() = default;

    bool OpenForReading();
    bool ClaimStorage();
    void ReleaseStorage();
    bool UnmountAll();
    void MountAgain();
    bool Fail(const UDisks2Error& error, const std::string& what);

    std::unique_ptr<UDisks2Client> m_client;
    std::string m_path;  // the device node
    std::string m_object;
    unsigned m_major = 0, m_minor = 0;
    std::uint64_t m_size = 0;
    std::size_t m_alignment = 512;
    int m_fd = -1;  // read-write and exclusive while locked; read-only before
    bool m_fdWritable = false;
    ChainHold m_chainHold;  // holds the storage below a locked loop device
    bool m_locked = false;
    bool m_written = false;
    bool m_unmounted = false;
    std::vector<std::string> m_remountOptions;
    UDisks2Error::Kind m_failure = UDisks2Error::Kind::None;
    std::string m_lockError;
    std::string m_mountedAt;
    std::vector<std::string> m_refusedOptions;
    std::string m_remountError;
};

// The options to ask the service for when it mounts a file system again as entry had it: the
// per-mount choices (ro, noexec, the atime policy, nosymfollow) and the file system's own
// options, without what the service always sets itself (nosuid, nodev) or what is only the
// default (rw, relatime).
std::vector<std::string> RemountOptionsFor(const MountEntry& entry);

// The option the service names in its OptionNotPermitted message ("Mount option `x' is not
// allowed"); "" when the message names none.
std::string RefusedMountOption(const std::string& message);

// Whether sysfs marks block device major:minor read-only (what BLKROGET answers), read under
// sysfsRoot; false when it cannot tell.
bool SysfsReadOnly(const std::string& sysfsRoot, unsigned major, unsigned minor);

}  // namespace kov

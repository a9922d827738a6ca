/*
 * Picks the backend for a volume path and wraps it in CUDiskDevice for one run. A kind registered
 * for the path's prefix wins, then the fallback kind, then the platform code. CUDiskDevice owns
 * the backend: Open replaces it, Close and the destructor unlock before dropping it, and I/O calls
 * answer false or a default while nothing is open.
 */
#include "engine/volume_device.h"

#include "engine/volume_kinds.h"

namespace kov {

std::unique_ptr<VolumeBackend> OpenVolumeBackend(const std::string& volumePath,
                                                 VolumeError* error) {
    // A kind that is found but has no open function falls through to the platform backend.
    const VolumeKind* kind = OwnKindOf(volumePath);
    if (!kind)
        kind = FallbackKind();
    if (kind && kind->open)
        return kind->open(volumePath, error);
    return OpenPlatformVolume(volumePath, error);
}

bool IsWriteProtected(const std::string& volumePath) {
    // Unlike OpenVolumeBackend, this skips the fallback kind, and an owning kind without this test
    // answers false.
    if (const VolumeKind* kind = OwnKindOf(volumePath))
        return kind->isWriteProtected && kind->isWriteProtected(volumePath);
    return PlatformIsWriteProtected(volumePath);
}

StorageStrings QueryStorageStrings(const std::string& volumePath) {
    if (const VolumeKind* kind = OwnKindOf(volumePath))
        return kind->storageStrings ? kind->storageStrings(volumePath) : StorageStrings{};
    return PlatformQueryStorageStrings(volumePath);
}

CUDiskDevice::CUDiskDevice() = default;

CUDiskDevice::~CUDiskDevice() {
    Close();
}

bool CUDiskDevice::Open(const std::string& volumePath) {
    // Closing first releases the lock on any volume held from an earlier Open.
    Close();
    VolumeError error;
    m_hVolume = OpenVolumeBackend(volumePath, &error);
    m_lastError = m_hVolume ? std::string() : error.text;
    m_openDenied = !m_hVolume && error.kind == VolumeError::Kind::Denied;
    return m_hVolume != nullptr;
}

bool CUDiskDevice::Lock() {
    if (!m_hVolume)
        return false;
    if (m_hVolume->Lock())
        return true;
    // Only a failed Lock updates these fields, so a later success leaves the old error text in
    // place.
    m_lastError = m_hVolume->LockError();
    m_lockFailure = m_hVolume->LockFailureKind();
    return false;
}

bool CUDiskDevice::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t length) {
    return m_hVolume && m_hVolume->ReadAt(offset, buffer, length);
}

bool CUDiskDevice::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t length) {
    return m_hVolume && m_hVolume->WriteAt(offset, buffer, length);
}

bool CUDiskDevice::Flush() {
    return m_hVolume && m_hVolume->Flush();
}

void CUDiskDevice::Unlock() {
    if (m_hVolume)
        m_hVolume->Unlock();
}

void CUDiskDevice::Close() {
    Unlock();
    m_hVolume.reset();
}

std::uint64_t CUDiskDevice::Size() const {
    return m_hVolume ? m_hVolume->Size() : 0;
}

std::size_t CUDiskDevice::Alignment() const {
    return m_hVolume ? m_hVolume->Alignment() : 4096;
}

}  // namespace kov

#include "engine/volume_device.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/sim_drive.h"

namespace kov {

namespace {
std::atomic<ServiceVolumeOpener> g_serviceOpener{nullptr};
}  // namespace

void SetServiceVolumeOpener(ServiceVolumeOpener opener) { g_serviceOpener = opener; }

std::unique_ptr<VolumeBackend> OpenVolumeBackend(const std::string& volumePath,
                                                 std::string* error) {
    if (IsSimulatedPath(volumePath)) return OpenSimulatedVolume(volumePath, error);
    if (ServiceVolumeOpener opener = g_serviceOpener.load()) return opener(volumePath, error);
    return OpenPlatformVolume(volumePath, error);
}

bool IsWriteProtected(const std::string& volumePath) {
    if (IsSimulatedPath(volumePath)) {
        auto model = SimModel::Parse(volumePath.substr(4), nullptr);
        return model && model->readOnly;
    }
    return PlatformIsWriteProtected(volumePath);
}

StorageStrings QueryStorageStrings(const std::string& volumePath) {
    if (IsSimulatedPath(volumePath)) {
        auto model = SimModel::Parse(volumePath.substr(std::strlen(kSimPrefix)), nullptr);
        if (!model) return {};
        return {model->vendor, model->product, kSimRevision};
    }
    return PlatformQueryStorageStrings(volumePath);
}

CUDiskDevice::CUDiskDevice() = default;

CUDiskDevice::~CUDiskDevice() { Close(); }

bool CUDiskDevice::Open(const std::string& volumePath) {
    Close();
    m_lastError.clear();
    errno = 0;
    m_hVolume = OpenVolumeBackend(volumePath, &m_lastError);
    m_openDenied = !m_hVolume && (errno == EACCES || errno == EPERM);
    return m_hVolume != nullptr;
}

bool CUDiskDevice::Lock() {
    if (!m_hVolume) return false;
    if (m_hVolume->Lock()) return true;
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

bool CUDiskDevice::Flush() { return m_hVolume && m_hVolume->Flush(); }

void CUDiskDevice::Unlock() {
    if (m_hVolume) m_hVolume->Unlock();
}

void CUDiskDevice::Close() {
    Unlock();
    m_hVolume.reset();
}

std::uint64_t CUDiskDevice::Size() const { return m_hVolume ? m_hVolume->Size() : 0; }

std::size_t CUDiskDevice::Alignment() const { return m_hVolume ? m_hVolume->Alignment() : 4096; }

}  // namespace kov

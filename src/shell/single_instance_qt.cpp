/*
 * Keeps one instance per user session with a lock file and a local socket, both in the runtime
 * folder. Check takes the lock or, when another process holds it, sends that holder a restore
 * request. Serve listens on the socket only while the lock is held, and hands each request to
 * HandleInstanceRequest, whose result is the answer. RequestSkinReload needs no SingleInstance: it
 * computes the same paths and sends copy-data.
 */
#include "shell/single_instance.h"

#include <QByteArray>

#include <algorithm>

#include "winapi/instance_channel_qt.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Both kinds act on the main window found by its class, and 0 means no window was found.
std::int32_t HandleInstanceRequest(const InstanceRequest& request) {
    switch (request.kind) {
        case InstanceRequestKind::Restore: {
            const WindowHandle hwnd = FindWindow(kMainWindowClass);
            if (!hwnd)
                return 0;
            ShowWindow(hwnd, SW_RESTORE);
            SetForegroundWindow(hwnd);
            return 1;
        }
        case InstanceRequestKind::CopyData: {
            // Every code reaches the window, which answers TRUE and acts on the skin reload
            // only, as a copy-data message sent to it directly would.
            const WindowHandle hwnd = FindWindow(kMainWindowClass);
            if (!hwnd)
                return 0;
            COPYDATASTRUCT cds;
            cds.dwData = static_cast<std::uintptr_t>(request.dwData);
            cds.cbData = static_cast<std::uint32_t>(request.data.size());
            // An empty payload passes a null pointer with size 0.
            cds.lpData = request.data.isEmpty() ? nullptr : request.data.constData();
            return static_cast<std::int32_t>(
                SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
        }
    }
    return 0;
}

}  // namespace

class SingleInstance::Platform {
public:
    InstanceLock lock;
    InstanceServer server;
};

bool GetInstancePaths(InstancePaths* paths) {
    std::string dir;
    if (!ResolveRuntimeDir(&dir))
        return false;
    // Every start of the session computes the same two paths, which is how the starts find each
    // other.
    paths->lockFile = dir + "/" + SanitizeObjectName(kInstanceMutexName) + ".lock";
    paths->socket = dir + "/" + SanitizeObjectName(kMainWindowClass) + ".socket";
    return true;
}

SingleInstance::SingleInstance() : m_platform(std::make_unique<Platform>()) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::Check() {
    m_unavailable = false;
    if (!GetInstancePaths(&m_paths)) {
        // Without a lock there is no way to tell; run as the only instance.
        m_unavailable = true;
        return Outcome::OnlyInstance;
    }
    // A lock that cannot be made counts as the only instance, but m_unavailable tells it apart
    // from a real hold.
    switch (m_platform->lock.Acquire(m_paths.lockFile)) {
        case InstanceLock::Result::Acquired:
            return Outcome::OnlyInstance;
        case InstanceLock::Result::Unavailable:
            m_unavailable = true;
            return Outcome::OnlyInstance;
        case InstanceLock::Result::HeldByAnother:
            break;
    }
    // Whether or not the first instance answers (it may have no window yet, or no longer),
    // this start ends here.
    InstanceRequest restore;
    restore.kind = InstanceRequestKind::Restore;
    // The answer is not read and a failed send is not reported.
    SendInstanceRequest(m_paths.socket, restore, kInstanceRequestTimeoutMs, nullptr);
    return Outcome::AnotherRuns;
}

bool SingleInstance::Serve() {
    // Without the lock held nothing listens.
    if (!m_platform->lock.IsHeld())
        return false;
    return m_platform->server.Listen(m_paths.socket, HandleInstanceRequest);
}

void SingleInstance::StopServing() {
    m_platform->server.Close();
}

void SingleInstance::Release() {
    m_platform->server.Close();
    m_platform->lock.Release();
}

bool RequestSkinReload(const std::string& data, std::int32_t* answer) {
    InstancePaths paths;
    if (!GetInstancePaths(&paths))
        return false;
    InstanceRequest request;
    request.kind = InstanceRequestKind::CopyData;
    request.dwData = kSkinReloadCopyData;
    // Longer data is cut to its first kMaxCopyDataBytes bytes.
    request.data =
        QByteArray(data.data(), static_cast<qsizetype>(std::min(data.size(), kMaxCopyDataBytes)));
    return SendInstanceRequest(paths.socket, request, kInstanceRequestTimeoutMs, answer);
}

}  // namespace kov

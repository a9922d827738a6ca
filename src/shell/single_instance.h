// One instance per user session. The first start holds the instance lock (named after
// the mutex "Global//KovUDiskIdentityMutex__") for its whole life and takes requests on
// the local socket named after the main window class "KovUDiskIdentity"; a later start
// finds the lock held, asks the holder to restore and raise its main window, and ends.
// The same socket carries the skin reload request (WM_COPYDATA with dwData 0x6402).
#pragma once

#include <cstdint>
#include <string>

#include "resources/resource_ids.h"  // kMainWindowClass
#include "winapi/instance_channel.h"

namespace kov {

constexpr const char* kInstanceMutexName = "Global//KovUDiskIdentityMutex__";
constexpr std::uintptr_t kSkinReloadCopyData = 0x6402;

// How long a later start waits for the first one to answer.
constexpr int kInstanceRequestTimeoutMs = 3000;

struct InstancePaths {
    std::string lockFile;
    std::string socket;
};

// The lock file and socket in the user's runtime folder; false when there is no usable
// runtime folder.
bool GetInstancePaths(InstancePaths* paths);

// What the first instance does with a request: restore and raise the window of class
// "KovUDiskIdentity" (answers 1 when there is one), or hand copy-data of any code to it as
// WM_COPYDATA (answers the window's result, 0 when there is no window).
std::int32_t HandleInstanceRequest(const InstanceRequest& request);

class SingleInstance {
public:
    enum class Outcome {
        OnlyInstance,  // this process holds the lock (or no lock can be made at all)
        AnotherRuns,   // another process holds it; it was asked to show itself
    };

    // Takes the lock; when another process holds it, sends it the restore request.
    Outcome Check();
    // For the holder: takes requests on the socket from now on.
    bool Serve();
    // Stops taking requests; the lock stays held until the process ends, so that a start
    // during teardown still finds this instance.
    void StopServing();
    // Gives up the lock and the socket (tests only).
    void Release();

    bool LockUnavailable() const { return m_unavailable; }
    const InstancePaths& Paths() const { return m_paths; }

private:
    InstancePaths m_paths;
    InstanceLock m_lock;
    InstanceServer m_server;
    bool m_unavailable = false;
};

// Sends the skin reload request to the running instance; false when none answered.
bool RequestSkinReload(const QByteArray& data, std::int32_t* answer = nullptr);

}  // namespace kov

// One instance per user session. The first start holds the instance lock (named after
// the mutex "Global//KovUDiskIdentityMutex__") for its whole life and takes requests
// addressed to the main window class "KovUDiskIdentity"; a later start finds the lock held,
// asks the holder to restore and raise its main window, and ends. The same way carries the
// skin reload request (WM_COPYDATA with dwData 0x6402).
//
// The lock and the requests are the platform's (single_instance_qt.cpp on Linux: a lock file
// and a local socket in the user's runtime folder, winapi/instance_channel_qt.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resources/resource_ids.h"  // kMainWindowClass

namespace kov {

constexpr const char* kInstanceMutexName = "Global//KovUDiskIdentityMutex__";
constexpr std::uintptr_t kSkinReloadCopyData = 0x6402;

// How long a later start waits for the first one to answer.
constexpr int kInstanceRequestTimeoutMs = 3000;

// Where the starts of a session meet: the lock file and the socket.
struct InstancePaths {
    std::string lockFile;
    std::string socket;
};

// The lock file and socket in the user's runtime folder; false when there is no usable
// runtime folder.
bool GetInstancePaths(InstancePaths* paths);

class SingleInstance {
public:
    enum class Outcome {
        OnlyInstance,  // this process holds the lock (or no lock can be made at all)
        AnotherRuns,   // another process holds it; it was asked to show itself
    };

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; when another process holds it, sends it the restore request.
    Outcome Check();
    // For the holder: takes requests from now on. What it does with them: restore and raise
    // the window of class "KovUDiskIdentity" (answering 1 when there is one), or hand
    // copy-data of any code to it as WM_COPYDATA (answering the window's result, 0 when there
    // is no window).
    bool Serve();
    // Stops taking requests; the lock stays held until the process ends, so that a start
    // during teardown still finds this instance.
    void StopServing();
    // Gives up the lock and the requests (tests only).
    void Release();

    bool LockUnavailable() const { return m_unavailable; }
    const InstancePaths& Paths() const { return m_paths; }

private:
    // The lock and the request server.
    class Platform;

    InstancePaths m_paths;
    std::unique_ptr<Platform> m_platform;
    bool m_unavailable = false;
};

// Sends the skin reload request, with data (its bytes, at most 4096 of them, are passed on),
// to the running instance; false when none answered.
bool RequestSkinReload(const std::string& data, std::int32_t* answer = nullptr);

}  // namespace kov

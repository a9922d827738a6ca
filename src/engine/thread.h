// Small worker-thread base: one run per Start, the same object started again for
// every check, a new thread each time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kov {

enum ThreadState : int {
    THREAD_IDLE = 0,      // never started
    THREAD_STARTING = 1,  // thread being created
    THREAD_RUNNING = 2,   // inside Run
    THREAD_FINISHED = 3,  // Run has returned
};

class CThread {
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // Waits for a thread that is still running: the object must outlive its thread.
    virtual ~CThread();

    // Launches the thread unless one still runs. False when it could not be created.
    virtual bool Start();
    virtual int GetState() const { return m_state.load(); }
    virtual void Hook() {}
    // Base: nothing. Overrides raise their stop request and may wait.
    virtual void Stop(bool wait, std::uint32_t timeoutMs);
    virtual void Run() {}

    // True while a thread of this object exists (m_hThread non-zero).
    bool IsRunning() const { return m_hThread.load() != 0; }
    // Blocks until the current thread (if any) has ended, at most timeoutMs. True when none runs.
    bool Join(std::uint32_t timeoutMs);
    // True when called from this object's own thread.
    bool IsWorkerThread() const;

protected:
    std::atomic<int> m_state{THREAD_IDLE};
    std::atomic<std::uintptr_t> m_hThread{0};
    std::atomic<std::uint32_t> m_threadId{0};

private:
    void ThreadMain();

    std::mutex m_joinMutex;
    std::thread m_thread;
    std::atomic<std::thread::id> m_nativeId{};
};

// The system's number for the calling thread (implemented per platform: thread_linux.cpp,
// thread_win.cpp).
std::uint32_t CurrentThreadNumber();

}  // namespace kov

#include "engine/thread.h"

#include <chrono>
#include <condition_variable>

namespace kov {

namespace {
// Signals the end of every worker so that Join can wait with a timeout.
std::mutex g_endMutex;
std::condition_variable g_endCv;
}  // namespace

CThread::~CThread() {
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool CThread::Start() {
    std::lock_guard lock(m_joinMutex);
    if (m_hThread.load() != 0)
        return false;  // a thread still runs
    if (m_thread.joinable())
        m_thread.join();  // the previous one has ended; reap it
    m_state = THREAD_STARTING;
    m_hThread = 1;  // set before the thread exists, so a second Start cannot race it
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        m_hThread = 0;
        m_state = THREAD_FINISHED;
        return false;
    }
    return true;
}

void CThread::Stop(bool, std::uint32_t) {}

void CThread::ThreadMain() {
    m_nativeId = std::this_thread::get_id();
    m_threadId = CurrentThreadNumber();
    m_hThread = static_cast<std::uintptr_t>(m_threadId.load()) | 1u;
    m_state = THREAD_RUNNING;
    Run();
    m_state = THREAD_FINISHED;
    {
        std::lock_guard lock(g_endMutex);
        m_threadId = 0;
        m_nativeId = std::thread::id();
        m_hThread = 0;
    }
    g_endCv.notify_all();
}

bool CThread::IsWorkerThread() const {
    return m_nativeId.load() == std::this_thread::get_id();
}

bool CThread::Join(std::uint32_t timeoutMs) {
    if (IsWorkerThread())
        return false;
    {
        std::unique_lock lock(g_endMutex);
        if (!g_endCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_hThread.load() == 0; }))
            return false;
    }
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

}  // namespace kov

/*
 * The process-wide module record. Every method takes m_lock, so any thread can read the handles
 * and its own loop. Loops are keyed by thread id, so each thread holds at most one. Init records
 * the calling thread as the main thread and clears the loops. Term clears them again, and
 * AddMessageLoop refuses any loop while the module is not initialised.
 */
#include "shell/app_module.h"

namespace kov {

bool CAppModuleEx::Init(ModuleHandle module) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_module = module;
    m_resources = module;  // the program holds its own templates and strings
    m_mainThread = std::this_thread::get_id();
    // A second Init starts from an empty loop table.
    m_loops.clear();
    m_initialized = true;
    return true;
}

void CAppModuleEx::Term() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loops.clear();
    m_initialized = false;
}

bool CAppModuleEx::IsInitialized() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_initialized;
}

bool CAppModuleEx::AddMessageLoop(CMessageLoop* loop) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A loop is refused before Init, after Term, and when it is null.
    if (!m_initialized || !loop)
        return false;
    // emplace leaves an existing entry in place and returns false, so the thread's first loop
    // stays registered.
    return m_loops.emplace(std::this_thread::get_id(), loop).second;
}

bool CAppModuleEx::RemoveMessageLoop() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loops.erase(std::this_thread::get_id()) != 0;
}

CMessageLoop* CAppModuleEx::GetMessageLoop() const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_loops.find(std::this_thread::get_id());
    return it == m_loops.end() ? nullptr : it->second;
}

ModuleHandle CAppModuleEx::GetModuleInstance() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_module;
}

ModuleHandle CAppModuleEx::GetResourceInstance() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_resources;
}

std::thread::id CAppModuleEx::GetMainThreadId() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mainThread;
}

// A function-local static, built on the first call and shared by every caller.
CAppModuleEx& AppModule() {
    static CAppModuleEx module;
    return module;
}

}  // namespace kov

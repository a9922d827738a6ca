// The application module: the program's module handle, the module that holds its dialog
// templates and strings, the thread that initialised it, and the message loop of each
// thread that runs windows. The main window finds the loop of its thread here to add
// itself as message filter and idle handler.
#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "winapi/module.h"

namespace kov {

class CMessageLoop;

class CAppModuleEx {
public:
    bool Init(ModuleHandle module);
    void Term();
    bool IsInitialized() const;

    // Registers the loop of the calling thread; false when the thread already has one.
    bool AddMessageLoop(CMessageLoop* loop);
    // Removes the loop of the calling thread.
    bool RemoveMessageLoop();
    // The loop of the calling thread, or null.
    CMessageLoop* GetMessageLoop() const;

    ModuleHandle GetModuleInstance() const;
    ModuleHandle GetResourceInstance() const;
    std::thread::id GetMainThreadId() const;

private:
    mutable std::mutex m_lock;
    bool m_initialized = false;
    ModuleHandle m_module = 0;
    ModuleHandle m_resources = 0;
    std::thread::id m_mainThread;
    std::map<std::thread::id, CMessageLoop*> m_loops;
};

// The one module object of the process.
CAppModuleEx& AppModule();

}  // namespace kov

// The main thread's message loop. It offers each message to the message filters (the most
// recently added first; the first that consumes it ends the offer) before the message
// reaches its window, and calls every idle handler once, in the order they were added,
// when the queue runs empty after activity. It ends only through the quit request
// (PostQuitMessage) and answers the request's value.
//
// The loop itself is the platform's (message_loop_qt.cpp on Linux). It offers its filters
// the messages posted to the program's windows and the key and button input of those
// windows; input to other windows (a message box, a menu) and the platform's own
// housekeeping are not offered. Nested loops (modal dialogs, menus, message boxes) offer
// nothing and call no idle handler: filters and idle handlers belong to the main loop, whose
// windows the modal one holds still.
#pragma once

#include <memory>
#include <vector>

#include "winapi/win_types.h"

namespace kov {

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // True when the message is consumed: it then reaches no window.
    virtual bool PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
public:
    virtual ~CIdleHandler() = default;
    // The answer is not used.
    virtual bool OnIdle() = 0;
};

class CMessageLoop {
public:
    CMessageLoop();
    ~CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    bool AddMessageFilter(CMessageFilter* filter);
    bool RemoveMessageFilter(CMessageFilter* filter);
    bool AddIdleHandler(CIdleHandler* handler);
    bool RemoveIdleHandler(CIdleHandler* handler);

    // Runs until the quit request; returns its value. -1 when the loop already runs, or
    // the platform has no loop to run (no application object).
    int Run();

    // What the platform's loop calls. A message taken from the queue, offered to the
    // filters: true when one consumed it. It becomes m_msg.
    bool PreTranslateMessage(MSG* msg);
    // The queue ran empty after activity: every idle handler, once.
    void OnIdle();

    // The last message taken from the queue.
    MSG m_msg;

private:
    class Platform;

    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
    std::unique_ptr<Platform> m_platform;
};

// Ends every loop the thread runs now, nested modal loops included, at once; the main loop
// answers exitCode. For an end that cannot wait for the windows (a signal).
void EndAllMessageLoops(int exitCode);

}  // namespace kov

// The main thread's message loop. It offers each message to the message filters (the most
// recently added first; the first that consumes it ends the offer) before the message
// reaches its window, and calls every idle handler once, in the order they were added,
// when the queue runs empty after activity. It ends only through the quit request
// (PostQuitMessage) and answers the request's value.
//
// Built on Qt's loop: messages are Qt events. The loop offers its filters the messages
// posted to the program's windows and the key and button input of those windows; input
// to other windows (a message box, a menu) and Qt's own housekeeping are not offered.
// Nested loops (modal dialogs, menus, message boxes) offer nothing and call no idle
// handler: filters and idle handlers belong to the main loop, whose windows the modal one
// holds still.
#pragma once

#include <QObject>

#include <vector>

#include "winapi/win_types.h"

class QEventLoop;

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

class CMessageLoop : public QObject {
public:
    CMessageLoop();
    ~CMessageLoop() override;

    bool AddMessageFilter(CMessageFilter* filter);
    bool RemoveMessageFilter(CMessageFilter* filter);
    bool AddIdleHandler(CIdleHandler* handler);
    bool RemoveIdleHandler(CIdleHandler* handler);

    // Runs until the quit request; returns its value. -1 without a Qt application.
    int Run();

    // The last message taken from the queue.
    MSG m_msg;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnAboutToBlock();
    void OnIdleProbe();
    bool CheckQuit();

    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
    QEventLoop* m_loop = nullptr;
    bool m_idleArmed = true;
    bool m_probePending = false;
    bool m_quitting = false;
    const QEvent* m_lastInput = nullptr;
    int m_lastInputType = 0;
    quint64 m_lastInputStamp = 0;
};

}  // namespace kov

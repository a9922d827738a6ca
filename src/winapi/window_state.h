// What every window shares, on every platform: a window's place in the window system
// (class, id, parent), the thread's quit request, the depth of nested modal loops and the
// registered window classes.
#pragma once

#include <string>

#include "winapi/message_poster.h"

namespace kov {

struct WindowInfo {
    std::string className;    // window class; "#32770" for a dialog without its own class
    int id = 0;               // control id of a child window
    WindowHandle parent = 0;  // parent of a child window, owner of a top-level one
    bool child = false;       // a child window (lives inside its parent)
    bool dialog = false;      // made from a dialog template
};

// The thread's quit request, kept as a flag rather than as a queued event, so that a
// request made while no loop runs is not lost: the next loop ends at once with its value.
// UI thread only.
void PostQuitMessage(int exitCode);
bool QuitRequested(int* exitCode = nullptr);
void ClearQuitRequest();

// Nested loops (modal dialogs, message boxes, popup menus) run inside the main loop; the
// main loop offers messages to its filters and calls its idle handlers only at depth 0.
int ModalDepth();
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

// Window classes known by name; a window made from a template that names a class carries
// it, and FindWindow looks top-level windows up by it.
bool RegisterWindowClass(const std::string& className, const std::string& baseClass);
bool IsWindowClassRegistered(const std::string& className);

// The poster through which other threads reach the program's windows.
MessagePoster* WindowMessagePoster();

}  // namespace kov

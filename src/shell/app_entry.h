// The process entry and its run step. The command line is not read: a start with any
// arguments behaves exactly like one without (the platform's toolkit is not shown them
// either).
#pragma once

#include <memory>

namespace kov {

// Exit code 0 when another instance runs or the main window cannot be made; otherwise the
// value the main window closed with (2 for a close, 1 for OK).
int ProcessEntry(const char* programPath, int showCmd);

// The single-instance check, the main window and the message loop. Returns the loop's
// value, or 0 when the loop does not run.
int RunApplication(int showCmd);

// The platform's application object, for the length of ProcessEntry (app_entry_qt.cpp: the
// QApplication, which sees the program's name only; the loop ends through the main window's
// quit request only, never because the last window closed).
class PlatformApplication {
public:
    explicit PlatformApplication(const char* programPath);
    ~PlatformApplication();
    PlatformApplication(const PlatformApplication&) = delete;
    PlatformApplication& operator=(const PlatformApplication&) = delete;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kov

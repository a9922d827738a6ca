// Log-out, shut-down and Ctrl-C end a program with SIGHUP, SIGTERM and SIGINT, whose default
// kills it at once: a check running then would leave its sample blocks changed (and a journal
// for the next start). The program takes these signals on its window thread instead, where it
// stops the check, waits until every block is back, and only then ends.
//
// The handler only writes the signal's number into a pipe; the window thread's loop watches
// the pipe (end_signals_qt.cpp: a socket notifier in Qt's loop), reads it and calls the
// program's handler there, outside the signal's context.
#pragma once

#include <functional>
#include <memory>

namespace kov {

class EndSignals {
public:
    using Handler = std::function<void(int signal)>;

    EndSignals();
    // The signals' former dispositions come back.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Takes SIGHUP, SIGTERM and SIGINT from now on; handler runs on the calling (window)
    // thread, once for each signal that arrives. False when the pipe or a disposition cannot
    // be set up (the signals then keep their defaults). One object at a time.
    bool Install(Handler handler);
    void Uninstall();

private:
    void OnReadable();

    // The loop's watch on the pipe.
    class Notifier;

    Handler m_handler;
    std::unique_ptr<Notifier> m_notifier;
    bool m_installed = false;
};

}  // namespace kov

// The main window as start-up sees it: made by CreateMainDialogObject, created as a
// modeless top-level dialog from template 129, shown, and ended by CloseMainWindow, whose
// exit code ends the message loop.
#pragma once

#include <memory>

#include "winapi/dialog.h"
#include "winapi/main_window_handle.h"

namespace kov {

constexpr int IDD_MAIN_WINDOW = 129;

std::unique_ptr<CDialogBase> CreateMainDialogObject();

// The program is told to end (log-out, shut-down, Ctrl-C: the signal's number): a check that
// runs is stopped without asking and every block is put back before the message loop, and any
// modal loop open in it, ends with 128 + signal. mainDlg is what CreateMainDialogObject made.
void EndMainWindowForSignal(CDialogBase* mainDlg, int signal);

}  // namespace kov

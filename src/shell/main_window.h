// The main window as start-up sees it: made by CreateMainDialogObject, created as a
// modeless top-level dialog from template 129, shown, and ended by CloseMainWindow, whose
// exit code ends the message loop.
#pragma once

#include <memory>

#include "platform/dialog.h"
#include "platform/main_window_handle.h"

namespace kov {

constexpr int IDD_MAIN_WINDOW = 129;

std::unique_ptr<CDialogBase> CreateMainDialogObject();

}  // namespace kov

/*
 * Runs the program's resource setup once per process, and lets a click on a window drag the main
 * window by sending it a caption click.
 */
#include "widgets/dialog_impl_ex.h"

#include "resources/dialog_templates.h"
#include "resources/resource_images.h"
#include "winapi/main_window_handle.h"
#include "winapi/window.h"

namespace kov {

void PrepareDialogResources() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    InitProgramResources();
    RegisterProgramTemplates();
    ApplyProgramIcon();
}

LRESULT HitTestDragsMainWindow(LPARAM hitTestPosition) {
    // The caption click is sent only while the main window is active. HTCLIENT is answered either
    // way.
    if (g_hMainWnd && GetActiveWindow() == g_hMainWnd)
        SendMessage(g_hMainWnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), hitTestPosition);
    return HTCLIENT;
}

}  // namespace kov

/*
 * Shows the box with MessageBoxW, owned by the owner's root window and run under a modal loop
 * scope; an answer of 0 is mapped to the id of the last button.
 */
#include "winapi/windows_h.h"

#include "winapi/message_box.h"
#include "winapi/utf16_win.h"
#include "winapi/win32_layer.h"
#include "winapi/window_state.h"

namespace kov {

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, UINT type) {
    // A handle the layer does not know gives no owner, and the box becomes task-modal instead of
    // application-modal.
    HWND top = win32::Data(owner) ? ::GetAncestor(win32::H(owner), GA_ROOT) : nullptr;
    const UINT buttons = type & 0x0F;
    const UINT icon = type & 0xF0;
    int answer = 0;
    {
        ModalLoopScope scope;
        answer = ::MessageBoxW(top, Widen(text).c_str(), Widen(caption).c_str(),
                               buttons | icon | (top ? MB_APPLMODAL : MB_TASKMODAL));
    }
    // Closing the box answers as its last button would.
    if (answer == 0)
        return buttons == MB_OKCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
    return answer;
}

}  // namespace kov

/*
 * Builds a Win32 menu from the items and tracks it with TrackPopupMenu, always asking for the
 * chosen id; Track then returns that id or posts it as WM_COMMAND. The owner recorded while
 * tracking marks a menu as open, so CancelActivePopupMenu can end it with EndMenu.
 */
#include "winapi/windows_h.h"

#include "winapi/popup_menu.h"
#include "winapi/utf16_win.h"
#include "winapi/win32_layer.h"
#include "winapi/window_state.h"

namespace kov {
namespace {
HWND g_menuOwner = nullptr;
}  // namespace

UINT CPopupMenu::Track(UINT flags, const Point& screenPos, WindowHandle owner) {
    // Refuses while a menu is open or when the layer does not know the owner.
    if (m_items.empty() || g_menuOwner || !win32::Data(owner))
        return 0;
    HMENU menu = ::CreatePopupMenu();
    for (const Item& item : m_items) {
        if (item.separator) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        ::AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.id,
                      Widen(item.text).c_str());
    }
    HWND ownerHwnd = win32::H(owner);
    // A menu closes when its owner's thread is not in front: bring it there first.
    ::SetForegroundWindow(::GetAncestor(ownerHwnd, GA_ROOT));
    g_menuOwner = ownerHwnd;
    UINT id = 0;
    {
        ModalLoopScope scope;
        // Only the caller's alignment flags are passed on; TPM_RETURNCMD is always set, so the
        // menu sends no WM_COMMAND itself and returns 0 when nothing is picked.
        id = static_cast<UINT>(::TrackPopupMenu(
            menu,
            (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN | TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) |
                TPM_RETURNCMD | TPM_LEFTBUTTON,
            screenPos.x(), screenPos.y(), 0, ownerHwnd, nullptr));
    }
    // Cleared before the id is used, so the caller can open another menu once it has the answer.
    g_menuOwner = nullptr;
    ::DestroyMenu(menu);
    if (flags & TPM_RETURNCMD)
        return id;
    if (id != 0)
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return id != 0 ? 1 : 0;
}

bool CancelActivePopupMenu() {
    if (!g_menuOwner)
        return false;
    ::EndMenu();
    return true;
}

bool IsPopupMenuActive() {
    return g_menuOwner != nullptr;
}

}  // namespace kov

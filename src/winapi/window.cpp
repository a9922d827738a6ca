// What every platform's window object does the same way: the empty message table, default
// processing through the layer's DefWindowProc, and the last call when the window goes.
#include "winapi/window.h"

namespace kov {

bool CWindowBase::ProcessWindowMessage(WindowHandle, UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

LRESULT CWindowBase::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return kov::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

void CWindowBase::OnFinalMessage(WindowHandle) {}

void CWindowBase::DetachFromWindow(WindowHandle hwnd) {
    if (m_hWnd == hwnd)
        m_hWnd = 0;
    OnDetached(hwnd);
    OnFinalMessage(hwnd);
}

void CWindowBase::OnDetached(WindowHandle) {}

}  // namespace kov

#include "winapi/windows_h.h"

#include "winapi/dialog.h"
#include "winapi/dialog_template.h"
#include "winapi/win32_layer.h"

namespace kov {

using namespace win32;

namespace {

// The template's font in pixels at the screen's 96 dots per inch, as the dialog manager
// sizes it.
Font TemplateFont(const DialogTemplate& tpl) {
    Font font = DefaultFont();
    font.families.insert(font.families.begin(), tpl.fontFace);
    font.pixelSize = (tpl.fontPoints * 96 + 36) / 72;
    return font;
}

}  // namespace

WindowHandle CDialogBase::Create(WindowHandle parent, LPARAM initParam) {
    return CreateFromTemplate(parent, false, initParam);
}

WindowHandle CDialogBase::CreateFromTemplate(WindowHandle parent, bool modal, LPARAM initParam) {
    const DialogTemplate* tpl = FindDialogTemplate(m_templateId);
    if (!tpl || m_hWnd)
        return 0;
    const bool child = tpl->child && !modal;
    if (child && !Data(parent))
        return 0;
    // A pop-up is owned by the top-level window of the window it was created for, never by
    // a child: it stays above the whole window, and goes when that window goes.
    const WindowHandle ownerTop = Data(parent) ? W(::GetAncestor(H(parent), GA_ROOT)) : 0;

    WindowData data;
    data.object = this;
    data.info.className = tpl->className.empty() ? "#32770" : tpl->className;
    data.info.dialog = true;
    data.info.child = child;
    data.info.parent = child ? parent : ownerTop;
    data.font = TemplateFont(*tpl);
    data.text = tpl->caption;
    data.dialogKeys = modal;
    const Size size = DialogUnitsToPixels(tpl->size);
    // The skin draws frames and captions; the window system draws none. A top-level window
    // without an owner still gets its taskbar button and its minimise command.
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    if (child) {
        style |= WS_CHILD;
    } else {
        style |= WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
        if (!ownerTop)
            exStyle |= WS_EX_APPWINDOW;
    }
    const Rect rect = child ? Rect(0, 0, size.width(), size.height())
                            : Rect(CW_USEDEFAULT, CW_USEDEFAULT, size.width(), size.height());
    const WindowHandle hwnd =
        CreateLayerWindow(std::move(data), style, exStyle, rect, child ? parent : ownerTop);
    if (!hwnd)
        return 0;
    if (!child) {
        // CW_USEDEFAULT gives no place to a pop-up: start at the top-left of the work area,
        // as the toolkit's windows do, until the program centres the window.
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        ::SetWindowPos(H(hwnd), nullptr, work.left, work.top, size.width(), size.height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }

    for (const ControlTemplate& c : tpl->controls) {
        const WindowHandle control =
            CreateControl(hwnd, c.kind, c.id, c.text, DialogUnitsToPixels(c.rect), c.visible);
        if (control && c.disabled)
            ::EnableWindow(H(control), FALSE);
    }

    SendMessage(hwnd, WM_INITDIALOG, 0, initParam);
    if (!IsWindow(hwnd))
        return 0;
    if (tpl->visible && !modal)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

INT_PTR CDialogBase::DoModal(WindowHandle owner, LPARAM initParam) {
    if (m_hWnd)
        return -1;
    m_ended = false;
    m_result = -1;
    const WindowHandle hwnd = CreateFromTemplate(owner, true, initParam);
    if (!hwnd)
        return m_ended ? m_result : -1;
    const WindowHandle ownerTop = GetParent(hwnd);

    if (!m_ended) {
        // The owner takes no input while the dialog runs.
        const bool ownerWasEnabled = ownerTop && ::IsWindowEnabled(H(ownerTop));
        if (ownerWasEnabled)
            ::EnableWindow(H(ownerTop), FALSE);
        ShowWindow(hwnd, SW_SHOW);
        bool running = true;
        m_modalLoop = &running;
        {
            ModalLoopScope scope;
            RunNestedLoop([&] { return m_ended || !IsWindow(hwnd); });
        }
        m_modalLoop = nullptr;
        // Enabled again before the dialog goes, so that activation returns to the owner.
        if (ownerWasEnabled && IsWindow(ownerTop))
            ::EnableWindow(H(ownerTop), TRUE);
    }
    const INT_PTR result = m_result;
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (IsWindow(ownerTop))
        SetForegroundWindow(ownerTop);
    return result;
}

bool CDialogBase::EndDialog(INT_PTR result) {
    if (!m_hWnd)
        return false;
    m_result = result;
    m_ended = true;
    if (m_modalLoop) {
        ::ShowWindow(H(m_hWnd), SW_HIDE);
        ::PostMessageW(H(m_hWnd), WM_NULL, 0, 0);  // wakes the loop
    }
    return true;
}

void CDialogBase::OnDetached(WindowHandle) {}

}  // namespace kov

/*
 * Runs the cancel confirmation dialog as a two-state machine held in m_asking. While asking, it
 * shows the question and two buttons; once waiting, it hides them, shows the hint and drops the
 * caption buttons. Button and Esc commands are ignored once waiting, so after a confirm these
 * handlers end the dialog only on WM_CANCEL_DONE.
 */
#include "pages/cancel_confirm_dlg.h"

#include "pages/page_command.h"
#include "pages/result_actions.h"
#include "resources/strings.h"
#include "skin/skin_engine.h"
#include "winapi/center_window.h"
#include "winapi/window.h"

namespace kov {

bool CCancelConfirmDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    static constexpr MessageEntry<CCancelConfirmDlg> kMap[] = {
        OnMessage<CCancelConfirmDlg>(WM_INITDIALOG, &CCancelConfirmDlg::OnInitDialog),
        OnMessage<CCancelConfirmDlg>(WM_CANCEL_DONE, &CCancelConfirmDlg::OnCancelDone),
        OnCommand<CCancelConfirmDlg>(IDC_CONFIRM_STOP, &CCancelConfirmDlg::OnConfirm),
        OnCommand<CCancelConfirmDlg>(IDC_KEEP_CHECKING, &CCancelConfirmDlg::OnKeepChecking),
        OnCommand<CCancelConfirmDlg>(IDCANCEL, &CCancelConfirmDlg::OnCancelCommand),
        OnCommand<CCancelConfirmDlg>(IDOK, &CCancelConfirmDlg::OnOkCommand),
    };
    // The base class gets a message only when the map's dispatch returns false, so the map's
    // handlers see IDOK, IDCANCEL and both buttons first.
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CCancelConfirmDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    AttachSkin(kFrameStylePopup);
    SetupCaption(CaptionFlags{1, 0, 0});
    SetButtonImage(IDC_CONFIRM_STOP, IDB_BUTTON, 4);
    SetButtonImage(IDC_KEEP_CHECKING, IDB_BUTTON, 4);
    // The window is sized to kWidth by kHeight before centering, so centering uses the final size.
    MoveWindow(m_hWnd, 0, 0, kWidth, kHeight);
    CenterWindow(m_hWnd);
    CenterWindow(m_hWnd);
    EnterAsking();
    // The buttons are placed after EnterAsking has shown them; only the first move asks for a
    // repaint.
    MoveWindow(GetDlgItem(m_hWnd, IDC_CONFIRM_STOP), 222, 139, 60, 26, true);
    MoveWindow(GetDlgItem(m_hWnd, IDC_KEEP_CHECKING), 287, 139, 60, 26, false);
    // Returning 1 from WM_INITDIALOG lets the system set the default focus.
    return 1;
}

void CCancelConfirmDlg::EnterAsking() {
    m_asking = 1;
    ShowWindow(GetDlgItem(m_hWnd, IDC_CONFIRM_STOP), SW_SHOW);
    ShowWindow(GetDlgItem(m_hWnd, IDC_KEEP_CHECKING), SW_SHOW);
    ShowWindow(GetDlgItem(m_hWnd, IDC_HINT_TEXT), SW_HIDE);
    const WindowHandle text = GetDlgItem(m_hWnd, IDC_CONFIRM_TEXT);
    MoveWindow(text, 61, 70, 230, 23);
    SetWindowText(text, LoadString(IDS_CONFIRM_STOP));
}

void CCancelConfirmDlg::EnterWaiting() {
    m_asking = 0;
    const WindowHandle text = GetDlgItem(m_hWnd, IDC_CONFIRM_TEXT);
    const WindowHandle hint = GetDlgItem(m_hWnd, IDC_HINT_TEXT);
    SetWindowText(text, LoadString(IDS_CANCELLING));
    ShowWindow(GetDlgItem(m_hWnd, IDC_CONFIRM_STOP), SW_HIDE);
    ShowWindow(GetDlgItem(m_hWnd, IDC_KEEP_CHECKING), SW_HIDE);
    ShowWindow(hint, SW_SHOW);
    MoveWindow(text, 115, 70, 163, 19);
    MoveWindow(hint, 56, 96, 274, 19);
    // No way out while the blocks go back: the caption loses its close button too, and the
    // bar is stretched over the room the buttons took.
    if (SetCaptionFlags(m_hWnd, CaptionFlags{0, 0, 0})) {
        const WindowHandle caption = GetDlgItem(m_hWnd, kCaptionBarId);
        const Rect bar = GetClientRect(caption);
        MoveWindow(caption, 0, 0, bar.width() + kCaptionButtonsWidth, bar.height());
    }
}

LRESULT CCancelConfirmDlg::OnConfirm(WORD, WORD, WindowHandle, bool&) {
    // The m_asking guard means a second click after the switch posts nothing more, so the main
    // window gets PAGECMD_CANCEL_CONFIRMED once per asking state.
    if (!m_asking)
        return 0;
    // The dialog switches to waiting before the command is posted, so its controls already show
    // the waiting state by the time the main window handles the command.
    EnterWaiting();
    PageCommand command;
    command.command = PAGECMD_CANCEL_CONFIRMED;
    PostPageCommand(m_hWnd, command);
    return 0;
}

LRESULT CCancelConfirmDlg::OnKeepChecking(WORD, WORD, WindowHandle, bool&) {
    // Once waiting, the stop is under way: the dialog ends only with the worker.
    if (m_asking)
        EndDialog(IDCANCEL);
    return 0;
}

LRESULT CCancelConfirmDlg::OnCancelCommand(WORD, WORD, WindowHandle, bool&) {
    // Esc and the close command follow the same rule as the keep-checking button.
    if (m_asking)
        EndDialog(IDCANCEL);
    return 0;
}

LRESULT CCancelConfirmDlg::OnOkCommand(WORD, WORD, WindowHandle, bool&) {
    // IDOK is taken and ignored, so Enter does nothing; the dialog ends with IDOK only from
    // OnCancelDone.
    return 0;
}

LRESULT CCancelConfirmDlg::OnCancelDone(UINT, WPARAM, LPARAM, bool&) {
    // Ends with IDOK whatever m_asking holds.
    EndDialog(IDOK);
    return 0;
}

}  // namespace kov

/*
 * Runs the risk notice as a modal dialog. Its own table ends the dialog with IDOK for the accept
 * button and IDOK, and with IDCANCEL for the back button and IDCANCEL; every other message falls
 * through to CDialogImplEx.
 */
#include "pages/risk_notice_dlg.h"

#include "skin/skin_engine.h"
#include "winapi/center_window.h"
#include "winapi/window.h"

namespace kov {

bool CEducationRiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    static constexpr MessageEntry<CEducationRiskDlg> kMap[] = {
        OnMessage<CEducationRiskDlg>(WM_INITDIALOG, &CEducationRiskDlg::OnInitDialog),
        OnCommand<CEducationRiskDlg>(IDC_ACCEPT_RISK, &CEducationRiskDlg::OnAccept),
        OnCommand<CEducationRiskDlg>(IDOK, &CEducationRiskDlg::OnAccept),
        OnCommand<CEducationRiskDlg>(IDC_BACK, &CEducationRiskDlg::OnDecline),
        OnCommand<CEducationRiskDlg>(IDCANCEL, &CEducationRiskDlg::OnDecline),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CEducationRiskDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    // Centres the dialog, skins the frame as a popup and sets both buttons' images, then moves the
    // title and the two risk points to fixed pixel places after the skin is attached. Returning 1
    // lets the dialog manager set the default focus.
    CenterWindow(m_hWnd);
    AttachSkin(kFrameStylePopup);
    SetupCaption(CaptionFlags{1, 0, 0});
    SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    SetButtonImage(IDC_ACCEPT_RISK, IDB_BUTTON, 4);
    MoveWindow(GetDlgItem(m_hWnd, IDC_TITLE), 19, 42, 100, 21);
    MoveWindow(GetDlgItem(m_hWnd, IDC_RISK_POINT1), 19, 72, 275, 40);
    MoveWindow(GetDlgItem(m_hWnd, IDC_RISK_POINT2), 19, 107, 275, 40);
    return 1;
}

LRESULT CEducationRiskDlg::OnAccept(WORD, WORD, WindowHandle, bool&) {
    EndDialog(IDOK);
    return 0;
}

LRESULT CEducationRiskDlg::OnDecline(WORD, WORD, WindowHandle, bool&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace kov

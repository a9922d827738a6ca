/*
 * Shows the failed-check page. OnInitDialog sets the skin, picture, button and layout once. The
 * text and outcome are filled only when page data carrying PAGECMD_SHOW_FAILED arrives. The back
 * button posts the ready command.
 */
#include "pages/failed_page.h"

#include "pages/page_command.h"
#include "pages/result_actions.h"
#include "resources/strings.h"
#include "skin/skin_engine.h"
#include "winapi/window.h"

namespace kov {

bool CFailedCheckedDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    using T = CFailedCheckedDlg;
    // IDOK and IDCANCEL map to a no-op handler, so the keys that send them do nothing on this
    // page.
    static constexpr MessageEntry<T> kMap[] = {
        OnMessage<T>(WM_INITDIALOG, &T::OnInitDialog),
        OnMessage<T>(WM_SHOWWINDOW, &T::OnShowWindow),
        OnMessage<T>(WM_PAGE_DATA, &T::OnPageData),
        OnCommand<T>(IDC_BACK, &T::OnBack),
        OnCommand<T>(IDOK, &T::OnIgnoredCommand),
        OnCommand<T>(IDCANCEL, &T::OnIgnoredCommand),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CFailedCheckedDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    AttachSkin(kFrameStylePage);
    SetShapeImage(IDC_PICTURE, IDB_DRIVE_WARNING);
    SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    MoveWindow(GetDlgItem(m_hWnd, IDC_FAILED_TEXT), 21, 22, 400, 26);
    MoveWindow(GetDlgItem(m_hWnd, IDC_PICTURE), 105, 110, 215, 86);
    MoveWindow(GetDlgItem(m_hWnd, IDC_BACK), 320, 343, 76, 25);
    return 1;
}

// Showing changes nothing; the text is set by the page data instead.
LRESULT CFailedCheckedDlg::OnShowWindow(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

LRESULT CFailedCheckedDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    // A null record, or one with another code, is ignored, so the text and outcome stay from the
    // last failed run.
    if (!record || record->command != PAGECMD_SHOW_FAILED)
        return 1;
    // Opening and reading failures, and any code the run might leave, have one message:
    // the drive may have come loose.
    m_outcome = record->outcome;
    // The markup string comes first and the message text follows, whatever the outcome code is.
    SetWindowText(GetDlgItem(m_hWnd, IDC_FAILED_TEXT),
                  LoadString(IDS_FAILED_MARKUP) + LoadString(IDS_FAILED_TEXT));
    return 1;
}

LRESULT CFailedCheckedDlg::OnBack(WORD, WORD, WindowHandle, bool&) {
    PostShowReady(m_hWnd);
    return 0;
}

LRESULT CFailedCheckedDlg::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 0;
}

}  // namespace kov

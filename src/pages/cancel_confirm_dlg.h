// The cancel confirmation (template 227). It asks whether a check that is already changing
// blocks of the drive should stop. "取消" (or Esc) keeps the check: the dialog answers
// IDCANCEL. "确定" switches it to its waiting state and posts PAGECMD_CANCEL_CONFIRMED to
// the main window, which has the checking page stop the worker; the dialog then stays, and
// cannot be left, until the checking page reports with WM_CANCEL_DONE that the worker has
// put every block back and ended, and answers IDOK.
#pragma once

#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

class CCancelConfirmDlg : public CDialogImplEx<CCancelConfirmDlg>,
                          public CBaseUIImpl<CCancelConfirmDlg> {
public:
    static constexpr int IDD = IDD_CANCEL_CONFIRM;
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 172;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // 1 while asking, 0 once waiting.
    int IsAsking() const { return m_asking; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnCancelDone(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnConfirm(WORD, WORD, WindowHandle, bool&);
    LRESULT OnKeepChecking(WORD, WORD, WindowHandle, bool&);
    LRESULT OnCancelCommand(WORD, WORD, WindowHandle, bool&);
    LRESULT OnOkCommand(WORD, WORD, WindowHandle, bool&);

    void EnterAsking();
    void EnterWaiting();

    int m_asking = 1;
};

}  // namespace kov

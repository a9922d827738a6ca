// The failed-check page (template 214): the check ended early because the drive could not
// be opened or read. One message above a grey drive with an exclamation mark, and "返回"
// (back) to the ready page.
#pragma once

#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"
#include "winapi/message_map.h"

namespace kov {

class CFailedCheckedDlg : public CDialogImplEx<CFailedCheckedDlg>,
                          public CBaseUIImpl<CFailedCheckedDlg> {
public:
    static constexpr int IDD = IDD_FAILED_PAGE;

    CFailedCheckedDlg() = default;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // The outcome of the last failed run shown (0 before the first).
    int Outcome() const { return m_outcome; }

private:
    LRESULT OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnShowWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnPageData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnBack(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnIgnoredCommand(WORD code, WORD id, WindowHandle control, bool& handled);

    int m_outcome = 0;
};

}  // namespace kov

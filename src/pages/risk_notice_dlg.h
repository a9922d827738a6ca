// The risk notice (template 228): before a check starts the user confirms that it writes to
// the drive and that the drive must stay plugged in. Answers IDOK when accepted, IDCANCEL
// otherwise (back button, Esc, the close command).
#pragma once

#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

class CEducationRiskDlg : public CDialogImplEx<CEducationRiskDlg>,
                          public CBaseUIImpl<CEducationRiskDlg> {
public:
    static constexpr int IDD = IDD_RISK_NOTICE;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnAccept(WORD, WORD, WindowHandle, bool&);
    LRESULT OnDecline(WORD, WORD, WindowHandle, bool&);
};

}  // namespace kov

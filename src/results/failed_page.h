// The failed-check page (template 214): the check ended early because the drive could not
// be opened or read. The page grows in the following commits: its message, picture and back.
#pragma once

#include "platform/dialog.h"

namespace kov {

class CFailedCheckedDlg : public CDialogBase {
public:
    CFailedCheckedDlg();

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // The outcome of the last failed run shown (0 before the first).
    int Outcome() const { return m_outcome; }

private:
    LRESULT OnPageData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    int m_outcome = 0;
};

}  // namespace kov

// The failed-check page. The page grows in the following commits.
#include "results/failed_page.h"

#include "platform/message_map.h"
#include "resources/resource_ids.h"
#include "ui/page_command.h"

namespace kov {

CFailedCheckedDlg::CFailedCheckedDlg() : CDialogBase(IDD_FAILED_PAGE) {}

bool CFailedCheckedDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    using T = CFailedCheckedDlg;
    static constexpr MessageEntry<T> kMap[] = {
        OnMessage<T>(WM_PAGE_DATA, &T::OnPageData),
    };
    // The page's own map is tried first; any message it does not take goes on to the base dialog.
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CFailedCheckedDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    // A null record, or one for another command, is ignored and leaves m_outcome as it was; both
    // paths answer 1.
    if (!record || record->command != PAGECMD_SHOW_FAILED)
        return 1;
    // Only the outcome is kept from the record.
    m_outcome = record->outcome;
    return 1;
}

}  // namespace kov

// The shrunk-result page. The page grows in the following commits.
#include "results/shrunk_result_page.h"

#include "platform/message_map.h"
#include "resources/resource_ids.h"
#include "ui/page_command.h"

namespace kov {

CCheckedShrinkUDiskDlg::CCheckedShrinkUDiskDlg() : CDialogBase(IDD_SHRUNK_PAGE) {}

bool CCheckedShrinkUDiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                               LPARAM lParam, LRESULT& result) {
    using T = CCheckedShrinkUDiskDlg;
    static constexpr MessageEntry<T> kMap[] = {
        OnMessage<T>(WM_PAGE_DATA, &T::OnPageData),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CCheckedShrinkUDiskDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    if (!record || record->command != PAGECMD_SHOW_SHRUNK)
        return 1;
    m_letter = record->letter;
    m_measured = record->measured;
    m_nominal = record->nominal;
    return 1;
}

}  // namespace kov

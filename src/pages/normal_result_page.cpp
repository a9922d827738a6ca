/*
 * Fills the three hooks that the verdict page base overrides: the layout, the two result texts
 * built from m_measured and m_nominal, and the share text.
 */
#include "pages/normal_result_page.h"

#include "pages/page_command.h"
#include "pages/share.h"
#include "resources/strings.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Shared by the control list and the layout, so both place the retest button in the same spot.
constexpr Rect kRetestPlace{21, 343, 70, 25};

constexpr ControlPlace kPlaces[] = {
    {IDC_TITLE, {21, 22, 400, 26}},
    {IDC_NORMAL_COMPARE, {21, 53, 400, 26}},
    {IDC_SHARE_LABEL, {235, 346, 47, 18}},
    {IDC_SHARE_ICON, {280, 346, 16, 16}},
    {IDC_SHARE_LINK, {300, 346, 50, 18}},
    {IDC_BACK, {359, 343, 50, 25}},
    {IDC_RETEST, kRetestPlace},
};

}  // namespace

const VerdictLayout& CCheckedFullDiskDlg::Layout() const {
    // Static, so every call returns the same object, tagged with PAGECMD_SHOW_NORMAL.
    static constexpr VerdictLayout kLayout{
        PAGECMD_SHOW_NORMAL, {105, 128, 215, 86}, kRetestPlace, kPlaces};
    return kLayout;
}

void CCheckedFullDiskDlg::ShowResult() {
    // The headline is filled even when the drive has already left the drive list.
    SetWindowText(GetDlgItem(m_hWnd, IDC_TITLE),
                  FormatString(LoadString(IDS_NORMAL_HEADLINE), {CapacityText(m_measured)}));
    SetWindowText(GetDlgItem(m_hWnd, IDC_NORMAL_COMPARE),
                  FormatString(LoadString(IDS_NORMAL_COMPARE), {CapacityText(m_nominal)}));
}

std::string CCheckedFullDiskDlg::ShareText() const {
    // The share text depends only on the nominal capacity.
    return NormalShareText(m_nominal);
}

}  // namespace kov

/*
 * Fills the shrunk-result page from the result stored by its base. The layout gives the page
 * command the page accepts and where every control goes. ShowResult writes each text from the
 * measured and nominal capacities and sizes the drive graphic.
 */
#include "pages/shrunk_result_page.h"

#include "drives/udisk_info_list.h"
#include "pages/page_command.h"
#include "pages/share.h"
#include "resources/strings.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Shared by the retest button's creation and by the place list, so the button is made at the same
// spot it is later moved to.
constexpr Rect kRetestPlace{21, 345, 70, 25};

constexpr ControlPlace kPlaces[] = {
    {IDC_TITLE, {21, 22, 400, 26}},
    {IDC_SHRUNK_COMPARE, {20, 50, 390, 20}},
    {IDC_LEGEND_REAL_SWATCH, {70, 197, 15, 16}},
    {IDC_LEGEND_REAL, {90, 195, 130, 16}},
    {IDC_LEGEND_SHRUNK_SWATCH, {227, 197, 15, 16}},
    {IDC_LEGEND_SHRUNK, {248, 195, 180, 16}},
    {IDC_ADVICE, {22, 243, 376, 53}},
    {IDC_SHARE_LABEL, {235, 348, 47, 18}},
    {IDC_SHARE_ICON, {280, 348, 16, 16}},
    {IDC_SHARE_LINK, {300, 348, 50, 18}},
    {IDC_BACK, {359, 345, 50, 25}},
    {IDC_RETEST, kRetestPlace},
};

// Each text takes one capacity, written in the CapacityText format.
void SetText(WindowHandle page, int id, int stringId, std::uint64_t bytes) {
    SetWindowText(GetDlgItem(page, id), FormatString(LoadString(stringId), {CapacityText(bytes)}));
}

}  // namespace

std::uint64_t ShrunkGraphicCapacity(std::uint64_t measured, std::uint64_t nominal) {
    // For a nominal 8,000,000,000 bytes the floor is 160,000,000. A measured 100,000,000 is drawn
    // as 160,000,000, and a measured 5,000,000,000 as itself.
    const std::uint64_t floor = nominal * 2 / 100;
    return floor > measured ? floor : measured;
}

const VerdictLayout& CCheckedShrinkUDiskDlg::Layout() const {
    static constexpr VerdictLayout kLayout{
        PAGECMD_SHOW_SHRUNK, {105, 90, 206, 87}, kRetestPlace, kPlaces};
    return kLayout;
}

void CCheckedShrinkUDiskDlg::InitContent() {
    SetShapeImage(IDC_LEGEND_REAL_SWATCH, IDB_LEGEND_REAL);
    SetShapeImage(IDC_LEGEND_SHRUNK_SWATCH, IDB_LEGEND_SHRUNK);
}

void CCheckedShrinkUDiskDlg::ShowResult() {
    // A drive that has already left the list keeps the headline it had.
    if (UDiskInfoList::Instance().FindByLetter(m_letter))
        SetText(m_hWnd, IDC_TITLE, IDS_SHRUNK_HEADLINE, m_measured);
    SetText(m_hWnd, IDC_SHRUNK_COMPARE, IDS_SHRUNK_COMPARE, m_nominal);
    SetText(m_hWnd, IDC_ADVICE, IDS_SHRUNK_ADVICE, m_measured);
    SetText(m_hWnd, IDC_LEGEND_REAL, IDS_LEGEND_REAL, m_measured);
    SetText(m_hWnd, IDC_LEGEND_SHRUNK, IDS_LEGEND_SHRUNK, m_nominal - m_measured);
    // The graphic receives the raised capacity, while the texts above keep the true measured
    // value.
    m_graphic.SetCapacities(ShrunkGraphicCapacity(m_measured, m_nominal), m_nominal);
}

std::string CCheckedShrinkUDiskDlg::ShareText() const {
    return ShrunkShareText(m_measured, m_nominal);
}

}  // namespace kov

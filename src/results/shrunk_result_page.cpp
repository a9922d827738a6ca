/*
 * The shrunk-result page. It works like the normal-result page but shows more text and a drive
 * graphic. On init it adds the retest button, skins the page, sets the button and legend swatch
 * images, creates the graphic and moves each control to its place in a table. A show-shrunk record
 * fills the headline, the compare line, the advice and two legends, stores the sizes and gives the
 * graphic its fill and total. Showing the page starts the graphic's animation and hiding stops it.
 * Share uses both sizes, back asks for the ready page, and retest uses the stored letter.
 */
#include "results/shrunk_result_page.h"

#include "drives/udisk_info_list.h"
#include "base/capacity_text.h"
#include "platform/window.h"
#include "resources/strings.h"
#include "results/result_actions.h"
#include "results/share.h"
#include "skin/skin_engine.h"
#include "ui/page_command.h"

namespace kov {
namespace {

// A control id and the rectangle it is moved to, in the page's client pixels.
struct Place {
    int id;
    QRect rect;
};

// The retest entry reads kRetestPlace, the same rectangle AddRetestButton uses, so the later move
// does not shift that button.
constexpr Place kPlaces[] = {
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
    {IDC_RETEST, CCheckedShrinkUDiskDlg::kRetestPlace},
};

QString Capacity(std::uint64_t bytes) {
    return QString::fromStdString(FormatCapacity(static_cast<std::int64_t>(bytes)));
}

// Loads the string, puts the formatted capacity into its single placeholder and sets the result as
// the text of control id on the page.
void SetText(WindowHandle page, int id, int stringId, std::uint64_t bytes) {
    SetWindowText(GetDlgItem(page, id), FormatString(LoadString(stringId), {Capacity(bytes)}));
}

}  // namespace

// The result is the larger of the measured size and the 2 % floor. For example, nominal
// 16,000,000,000 and measured 100,000,000 give a floor of 320,000,000, which is used; a measured
// size of 8,000,000,000 is used as it stands.
std::uint64_t ShrunkGraphicCapacity(std::uint64_t measured, std::uint64_t nominal) {
    // Integer division truncates, so a nominal size below 50 bytes gives a floor of 0 (49 * 2 /
    // 100 = 0).
    const std::uint64_t floor = nominal * 2 / 100;
    return floor > measured ? floor : measured;
}

bool CCheckedShrinkUDiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                                  LPARAM lParam, LRESULT& result) {
    using T = CCheckedShrinkUDiskDlg;
    static constexpr MessageEntry<T> kMap[] = {
        OnMessage<T>(WM_INITDIALOG, &T::OnInitDialog),
        OnMessage<T>(WM_SHOWWINDOW, &T::OnShowWindow),
        OnMessage<T>(WM_PAGE_DATA, &T::OnPageData),
        OnMessage<T>(WM_UDISK_ARRIVED, &T::OnDriveNotice),
        OnMessage<T>(WM_UDISK_REMOVED, &T::OnDriveNotice),
        // The icon shares here too, as it does on the normal-result page.
        OnCommand<T>(IDC_SHARE_LINK, &T::OnShare),
        OnCommand<T>(IDC_SHARE_ICON, &T::OnShare),
        OnCommand<T>(IDC_BACK, &T::OnBack),
        OnCommand<T>(IDC_RETEST, &T::OnRetest),
        OnCommand<T>(IDOK, &T::OnIgnoredCommand),
        OnCommand<T>(IDCANCEL, &T::OnIgnoredCommand),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CCheckedShrinkUDiskDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    // The retest button is not in the template; it is added first so that the skin takes
    // it together with the template's buttons.
    AddRetestButton(m_hWnd, kRetestPlace);
    AttachSkin(kFrameStylePage);
    SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    SetButtonImage(IDC_RETEST, IDB_BUTTON, 4);
    SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
    // The swatches show the two legend colours beside the real and shrunk legend texts.
    SetShapeImage(IDC_LEGEND_REAL_SWATCH, IDB_LEGEND_REAL);
    SetShapeImage(IDC_LEGEND_SHRUNK_SWATCH, IDB_LEGEND_SHRUNK);
    // The graphic is a child of the page at kGraphicPlace and has no capacities until the first
    // show-shrunk record.
    m_graphic.Create(m_hWnd, kGraphicPlace);
    for (const Place& p : kPlaces)
        MoveWindow(GetDlgItem(m_hWnd, p.id), p.rect.x(), p.rect.y(), p.rect.width(),
                   p.rect.height());
    return 1;
}

LRESULT CCheckedShrinkUDiskDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, bool&) {
    if (wParam)
        m_graphic.StartAnimation();
    else
        m_graphic.StopAnimation();
    return 0;
}

LRESULT CCheckedShrinkUDiskDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    // A null record, or a record of another kind, is answered with 1 and changes nothing.
    if (!record || record->command != PAGECMD_SHOW_SHRUNK)
        return 1;
    m_letter = record->letter;
    // The sizes are read into locals, and the members are updated only after all the texts are
    // set.
    const std::uint64_t measured = record->measured;
    const std::uint64_t nominal = record->nominal;
    // A drive that has already left the list keeps the headline it had.
    if (UDiskInfoList::Instance().FindByLetter(m_letter))
        SetText(m_hWnd, IDC_TITLE, IDS_SHRUNK_HEADLINE, measured);
    SetText(m_hWnd, IDC_SHRUNK_COMPARE, IDS_SHRUNK_COMPARE, nominal);
    SetText(m_hWnd, IDC_ADVICE, IDS_SHRUNK_ADVICE, measured);
    SetText(m_hWnd, IDC_LEGEND_REAL, IDS_LEGEND_REAL, measured);
    // The shrunk amount: for example, nominal 16,000,000,000 minus measured 4,000,000,000 shows
    // 12,000,000,000.
    SetText(m_hWnd, IDC_LEGEND_SHRUNK, IDS_LEGEND_SHRUNK, nominal - measured);
    // OnShare reads these stored values.
    m_measured = measured;
    m_nominal = nominal;
    // The graphic fills to the floored capacity out of the nominal one.
    m_graphic.SetCapacities(ShrunkGraphicCapacity(measured, nominal), nominal);
    return 1;
}

// Arrivals and removals are taken here but leave the shown result unchanged.
LRESULT CCheckedShrinkUDiskDlg::OnDriveNotice(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

// The shared text carries both the measured and the nominal size.
LRESULT CCheckedShrinkUDiskDlg::OnShare(WORD, WORD, WindowHandle, bool&) {
    ShareResult(ShrunkShareText(m_measured, m_nominal));
    return 0;
}

LRESULT CCheckedShrinkUDiskDlg::OnBack(WORD, WORD, WindowHandle, bool&) {
    PostShowReady(m_hWnd);
    return 0;
}

// Retest posts a start-check only if the stored letter is still in the drive list. Otherwise it
// posts show-ready.
LRESULT CCheckedShrinkUDiskDlg::OnRetest(WORD, WORD, WindowHandle, bool&) {
    PostPageCommand(m_hWnd, RetestCommand(m_letter));
    return 0;
}

LRESULT CCheckedShrinkUDiskDlg::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 0;
}

}  // namespace kov

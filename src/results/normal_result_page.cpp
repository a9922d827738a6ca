/*
 * The normal-result page: on init it adds the retest button, skins the page, sets the button
 * images, creates the animation and moves each control to its place in a fixed table. A
 * show-normal page record stores the drive letter and the measured and nominal sizes and fills the
 * headline and the compare line. Showing the page starts the animation and hiding stops it. Share,
 * back and retest work from the stored values and hand the rest to the helpers in result_actions.
 */
#include "results/normal_result_page.h"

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

// The retest entry reads kRetestPlace, the same rectangle AddRetestButton is given, so the move in
// OnInitDialog leaves that button where it was made.
constexpr Place kPlaces[] = {
    {IDC_TITLE, {21, 22, 400, 26}},
    {IDC_NORMAL_COMPARE, {21, 53, 400, 26}},
    {IDC_SHARE_LABEL, {235, 346, 47, 18}},
    {IDC_SHARE_ICON, {280, 346, 16, 16}},
    {IDC_SHARE_LINK, {300, 346, 50, 18}},
    {IDC_BACK, {359, 343, 50, 25}},
    {IDC_RETEST, CCheckedFullDiskDlg::kRetestPlace},
};

// FormatCapacity takes a signed count, so the byte count is cast before formatting.
QString Capacity(std::uint64_t bytes) {
    return QString::fromStdString(FormatCapacity(static_cast<std::int64_t>(bytes)));
}

}  // namespace

bool CCheckedFullDiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                               LPARAM lParam, LRESULT& result) {
    using T = CCheckedFullDiskDlg;
    // Built once. Both drive notices go to the same handler, and the share link and share icon
    // share one handler.
    static constexpr MessageEntry<T> kMap[] = {
        OnMessage<T>(WM_INITDIALOG, &T::OnInitDialog),
        OnMessage<T>(WM_SHOWWINDOW, &T::OnShowWindow),
        OnMessage<T>(WM_PAGE_DATA, &T::OnPageData),
        OnMessage<T>(WM_UDISK_ARRIVED, &T::OnDriveNotice),
        OnMessage<T>(WM_UDISK_REMOVED, &T::OnDriveNotice),
        OnCommand<T>(IDC_SHARE_LINK, &T::OnShare),
        OnCommand<T>(IDC_SHARE_ICON, &T::OnShare),
        OnCommand<T>(IDC_BACK, &T::OnBack),
        OnCommand<T>(IDC_RETEST, &T::OnRetest),
        OnCommand<T>(IDOK, &T::OnIgnoredCommand),
        OnCommand<T>(IDCANCEL, &T::OnIgnoredCommand),
    };
    // Any message the map does not take falls through to the CDialogImplEx handler.
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CCheckedFullDiskDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    // The retest button is not in the template; it is added first so that the skin takes
    // it together with the template's buttons.
    AddRetestButton(m_hWnd, kRetestPlace);
    AttachSkin(kFrameStylePage);
    SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    SetButtonImage(IDC_RETEST, IDB_BUTTON, 4);
    SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
    // The animation is a child of the page at kAnimationPlace, and it stays still until
    // OnShowWindow starts it.
    m_animation.Create(m_hWnd, kAnimationPlace);
    // This runs after AddRetestButton, so GetDlgItem also finds IDC_RETEST here.
    for (const Place& p : kPlaces)
        MoveWindow(GetDlgItem(m_hWnd, p.id), p.rect.x(), p.rect.y(), p.rect.width(),
                   p.rect.height());
    return 1;
}

// A nonzero wParam means the page is being shown, so the animation plays only while the page is
// visible.
LRESULT CCheckedFullDiskDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, bool&) {
    if (wParam)
        m_animation.StartAnimation();
    else
        m_animation.StopAnimation();
    return 0;
}

// lParam carries a PageCommand pointer. The page only reads it and keeps its own copies of the
// values.
LRESULT CCheckedFullDiskDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    // A null record, or a record meant for another page, is answered with 1 and leaves the stored
    // values as they were.
    if (!record || record->command != PAGECMD_SHOW_NORMAL)
        return 1;
    m_letter = record->letter;
    m_measured = record->measured;
    m_nominal = record->nominal;
    // The headline is filled even when the drive has already left the drive list.
    SetWindowText(GetDlgItem(m_hWnd, IDC_TITLE),
                  FormatString(LoadString(IDS_NORMAL_HEADLINE), {Capacity(m_measured)}));
    SetWindowText(GetDlgItem(m_hWnd, IDC_NORMAL_COMPARE),
                  FormatString(LoadString(IDS_NORMAL_COMPARE), {Capacity(m_nominal)}));
    return 1;
}

// Arrivals and removals are taken here but change nothing, so the page keeps showing the last
// result.
LRESULT CCheckedFullDiskDlg::OnDriveNotice(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

// The shared text is built from the nominal capacity only.
LRESULT CCheckedFullDiskDlg::OnShare(WORD, WORD, WindowHandle, bool&) {
    ShareResult(NormalShareText(m_nominal));
    return 0;
}

LRESULT CCheckedFullDiskDlg::OnBack(WORD, WORD, WindowHandle, bool&) {
    PostShowReady(m_hWnd);
    return 0;
}

// RetestCommand starts a check only if the stored letter is still in the drive list. Otherwise it
// asks for the ready page.
LRESULT CCheckedFullDiskDlg::OnRetest(WORD, WORD, WindowHandle, bool&) {
    PostPageCommand(m_hWnd, RetestCommand(m_letter));
    return 0;
}

LRESULT CCheckedFullDiskDlg::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 0;
}

}  // namespace kov

/*
 * Implements the message handling shared by the verdict pages. The table routes initialisation,
 * visibility, page data and commands to VerdictPageCore, which calls back into the page through
 * its virtuals for the layout, pictures, graphic and texts. A page builds itself in OnInitDialog
 * and shows a result only when a WM_PAGE_DATA record for its own page command arrives. Back and
 * retest post new page commands to the main window instead of acting here.
 */
#include "pages/verdict_page.h"

#include "base/capacity_text.h"
#include "pages/page_command.h"
#include "pages/result_actions.h"
#include "pages/share.h"
#include "skin/skin_engine.h"
#include "widgets/skin_setup.h"
#include "winapi/message_map.h"
#include "winapi/window.h"

namespace kov {

std::string CapacityText(std::uint64_t bytes) {
    return FormatCapacity(static_cast<std::int64_t>(bytes));
}

bool VerdictPageCore::ProcessVerdictMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
    using P = VerdictPageCore;
    static constexpr MessageEntry<P> kMap[] = {
        OnMessage<P>(WM_INITDIALOG, &P::OnInitDialog),
        OnMessage<P>(WM_SHOWWINDOW, &P::OnShowWindow),
        OnMessage<P>(WM_PAGE_DATA, &P::OnPageData),
        OnMessage<P>(WM_UDISK_ARRIVED, &P::OnDriveNotice),
        OnMessage<P>(WM_UDISK_REMOVED, &P::OnDriveNotice),
        // The icon shares as the link does.
        OnCommand<P>(IDC_SHARE_LINK, &P::OnShare),
        OnCommand<P>(IDC_SHARE_ICON, &P::OnShare),
        OnCommand<P>(IDC_BACK, &P::OnBack),
        OnCommand<P>(IDC_RETEST, &P::OnRetest),
        OnCommand<P>(IDOK, &P::OnIgnoredCommand),
        OnCommand<P>(IDCANCEL, &P::OnIgnoredCommand),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result);
}

LRESULT VerdictPageCore::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    const WindowHandle page = PageWindow();
    const VerdictLayout& layout = Layout();
    // The retest button is not in the template; it is added first so that the skin takes it
    // together with the template's buttons.
    AddRetestButton(page, layout.retest);
    AttachSkin(page, kFrameStylePage);
    SetUpPictures();
    // The controls are moved only after the skin and pictures are set up, each one found by its id
    // in the page's list.
    for (const ControlPlace& p : layout.controls)
        MoveWindow(GetDlgItem(page, p.id), p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
    return 1;
}

LRESULT VerdictPageCore::OnShowWindow(UINT, WPARAM wParam, LPARAM, bool&) {
    // A nonzero wParam means the page is being shown, which starts the graphic's animation; zero
    // stops it.
    ShowGraphic(wParam != 0);
    return 0;
}

LRESULT VerdictPageCore::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* record = reinterpret_cast<const PageCommand*>(lParam);
    // A null record, or one meant for the other verdict page, leaves the stored result unchanged.
    if (!record || record->command != Layout().command)
        return 1;
    m_letter = record->letter;
    m_measured = record->measured;
    m_nominal = record->nominal;
    ShowResult();
    return 1;
}

// Drive arrivals and removals are taken and change nothing on the page.
LRESULT VerdictPageCore::OnDriveNotice(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

LRESULT VerdictPageCore::OnShare(WORD, WORD, WindowHandle, bool&) {
    ShareResult(ShareText());
    return 0;
}

LRESULT VerdictPageCore::OnBack(WORD, WORD, WindowHandle, bool&) {
    PostShowReady(PageWindow());
    return 0;
}

LRESULT VerdictPageCore::OnRetest(WORD, WORD, WindowHandle, bool&) {
    // Before any page data arrives m_letter is 0, so retest falls back to the ready page.
    PostPageCommand(PageWindow(), RetestCommand(m_letter));
    return 0;
}

// Enter and Esc arrive here as IDOK and IDCANCEL, and are taken and do nothing.
LRESULT VerdictPageCore::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 0;
}

}  // namespace kov

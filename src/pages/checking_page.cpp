/*
 * Runs one drive check on a worker thread behind the checking page and turns the end of the run
 * into the next page command. Page data stores the drive letter. Showing the page starts the
 * worker, or posts one of the page's own messages when the drive is gone or its volume holds a
 * pending journal. Progress messages move the bar until a confirmed cancel sets m_progressIgnored.
 * The done message settles any open confirmation, maps the run through EndOfRunOf, posts the
 * command and may show a message box. A worker that outlives a timed wait moves to a static list
 * that StopRunAndWait joins.
 */
#include "pages/checking_page.h"

#include "engine/journal.h"
#include "engine/recovery_scan.h"
#include "pages/recovery_offer.h"

#include <vector>

#include "drives/udisk_info_list.h"
#include "pages/cancel_confirm_dlg.h"
#include "pages/page_command.h"
#include "pages/result_actions.h"
#include "resources/strings.h"
#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "widgets/progress_wnd.h"
#include "winapi/window.h"

namespace kov {

namespace {

// Place of the progress bar that OnInitDialog creates.
constexpr Rect kProgressPlace(21, 145, 376, 15);
// The program never waits inside Stop; the worker only sees the flag.
constexpr std::uint32_t kNoWait = 16777215;

// Workers that did not end while their window waited: kept, and waited for, until the process
// ends, so that each still puts its blocks back with its object intact.
std::vector<std::unique_ptr<CUDiskCheck>>& WorkersKeptUntilExit() {
    // Function-local static, created on first use. Entries are never removed, so each kept worker
    // object lives until static destruction at process end.
    static std::vector<std::unique_ptr<CUDiskCheck>> kept;
    return kept;
}

}  // namespace

// Maps an outcome code to a page command and an optional message. For example, CHECK_OK with
// shrunk nonzero gives PAGECMD_SHOW_SHRUNK and no box, and CHECK_LOCK_FAILED gives the ready page
// with IDS_DRIVE_IN_USE and an error icon. Any code not listed here goes to the failed page.
EndOfRun EndOfRunFor(int outcome, int shrunk) {
    switch (outcome) {
        case CHECK_OK:
            return {shrunk ? PAGECMD_SHOW_SHRUNK : PAGECMD_SHOW_NORMAL, 0, 0};
        case CHECK_CANCELLED:
            return {PAGECMD_SHOW_READY, 0, 0};
        case CHECK_LOCK_FAILED:
            return {PAGECMD_SHOW_READY, IDS_DRIVE_IN_USE, MB_ICONERROR};
        case CHECK_WRITE_PROTECTED:
            return {PAGECMD_SHOW_READY, IDS_WRITE_PROTECTED, MB_ICONERROR};
        case CHECK_NO_GEOMETRY:
            return {PAGECMD_SHOW_READY, IDS_UNREADABLE, MB_ICONERROR};
        case CHECK_TOO_SMALL:
            return {PAGECMD_SHOW_READY, IDS_TOO_SMALL, MB_ICONWARNING};
        // Nothing was written: the ready page stays, with the reason.
        case CHECK_NOT_AUTHORIZED:
            return {PAGECMD_SHOW_READY, IDS_NEEDS_AUTHORIZATION, MB_ICONWARNING};
        case CHECK_NO_ACCESS:
            return {PAGECMD_SHOW_READY, IDS_NEEDS_DISK_ACCESS, MB_ICONWARNING};
        default:
            return {PAGECMD_SHOW_FAILED, 0, 0};
    }
}

EndOfRun EndOfRunOf(const CUDiskCheck& run) {
    // This case applies only when m_unrestored is 0. An I/O error that left blocks unrestored, or
    // that is not a journal failure, falls through to EndOfRunFor and so to the failed page.
    if (run.m_result == CHECK_IO_ERROR && run.m_unrestored == 0 &&
        IsJournalFailure(run.m_deviceError))
        return {PAGECMD_SHOW_READY, IDS_JOURNAL_UNWRITABLE, MB_ICONERROR};
    return EndOfRunFor(run.m_result, run.m_shrunk);
}

// The worker is created with the page, so m_worker stays non-null until FinishWorker moves it to
// the kept list.
CCheckingUDiskDlg::CCheckingUDiskDlg() : m_worker(std::make_unique<CWindowCheck>()) {}

// Waits at most kStopWaitMs, the default of FinishWorker.
CCheckingUDiskDlg::~CCheckingUDiskDlg() {
    FinishWorker();
}

bool CCheckingUDiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    // The table is tried before the base class. IDOK and IDCANCEL are swallowed here so that they
    // never reach the base class's handling.
    static constexpr MessageEntry<CCheckingUDiskDlg> kMap[] = {
        OnMessage<CCheckingUDiskDlg>(WM_INITDIALOG, &CCheckingUDiskDlg::OnInitDialog),
        OnMessage<CCheckingUDiskDlg>(WM_PAGE_DATA, &CCheckingUDiskDlg::OnPageData),
        OnMessage<CCheckingUDiskDlg>(WM_SHOWWINDOW, &CCheckingUDiskDlg::OnShowWindow),
        OnMessage<CCheckingUDiskDlg>(WM_CHECK_PROGRESS, &CCheckingUDiskDlg::OnCheckProgress),
        OnMessage<CCheckingUDiskDlg>(WM_CHECK_DONE, &CCheckingUDiskDlg::OnCheckDone),
        OnMessage<CCheckingUDiskDlg>(WM_DRIVE_VANISHED, &CCheckingUDiskDlg::OnDriveVanished),
        OnMessage<CCheckingUDiskDlg>(WM_PENDING_RECOVERY, &CCheckingUDiskDlg::OnPendingRecovery),
        OnCommand<CCheckingUDiskDlg>(IDC_CANCEL_CHECK, &CCheckingUDiskDlg::OnCancel),
        OnCommand<CCheckingUDiskDlg>(IDOK, &CCheckingUDiskDlg::OnIgnoredCommand),
        OnCommand<CCheckingUDiskDlg>(IDCANCEL, &CCheckingUDiskDlg::OnIgnoredCommand),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CCheckingUDiskDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    AttachSkin(kFrameStylePage);
    m_progress = std::make_unique<CXProgressWnd>();
    m_progress->Create(m_hWnd, kProgressPlace);
    SetButtonImage(IDC_CANCEL_CHECK, IDB_BUTTON, 4);
    MoveWindow(GetDlgItem(m_hWnd, IDC_TITLE), 21, 39, 389, 22);
    MoveWindow(GetDlgItem(m_hWnd, IDC_CHECKING_TEXT), 21, 127, 85, 16);
    MoveWindow(GetDlgItem(m_hWnd, IDC_HINT_TEXT), 16, 304, 333, 19);
    MoveWindow(GetDlgItem(m_hWnd, IDC_HINT_LABEL), 16, 284, 43, 20);
    MoveWindow(GetDlgItem(m_hWnd, IDC_CANCEL_CHECK), 357, 345, 50, 25);
    return 1;
}

LRESULT CCheckingUDiskDlg::OnPageData(UINT, WPARAM, LPARAM lParam, bool&) {
    // A null record leaves the letter unchanged. New page data clears m_progressIgnored, so a
    // cancel confirmed in an earlier run does not hide this run's progress.
    if (const auto* record = reinterpret_cast<const PageCommand*>(lParam)) {
        m_progressIgnored = 0;
        m_letter = record->letter;
    }
    return 1;
}

LRESULT CCheckingUDiskDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, bool&) {
    // Drops a confirmation handle left from an earlier run.
    m_confirmWnd = 0;
    if (wParam != 0) {
        // The drive list learns the checking letter only when a worker was actually started.
        if (StartWorker())
            UDiskInfoList::Instance().m_checkingLetter = m_letter;
    } else {
        // Hiding clears the letter. A later show without fresh page data then finds no drive and
        // posts WM_DRIVE_VANISHED.
        m_letter = 0;
    }
    return 0;
}

bool CCheckingUDiskDlg::StartWorker() {
    const UDiskInfo* drive = m_letter ? UDiskInfoList::Instance().FindByLetter(m_letter) : nullptr;
    if (!drive) {
        // The drive went away between the start command and now: no run, so no end of run
        // would ever take the page away. Leave through the page's own message once the switch
        // is over.
        PostMessage(m_hWnd, WM_DRIVE_VANISHED, 0, 0);
        return false;
    }
    // No worker starts. The device is kept for OnPendingRecovery, which runs after this show
    // message has been handled.
    if (VolumeHasPendingJournal(drive->device, nullptr)) {
        m_pendingDevice = drive->device;
        PostMessage(m_hWnd, WM_PENDING_RECOVERY, 0, 0);
        return false;
    }
    // The notify window is set before Begin so that the worker's progress and done messages reach
    // this page.
    m_worker->m_hNotifyWnd = m_hWnd;
    m_worker->Begin(*drive);
    // This stays true until OnCheckDone, which OnCancelConfirmed uses to tell whether anything is
    // left to wait for.
    m_runActive = true;
    return true;
}

LRESULT CCheckingUDiskDlg::OnCheckProgress(UINT, WPARAM, LPARAM lParam, bool&) {
    // A value of 0 or below never moves the bar. After a confirmed cancel, no value moves it.
    if (!m_progressIgnored && lParam > 0 && m_progress)
        m_progress->SetPercent(static_cast<int>(lParam));
    return 1;
}

LRESULT CCheckingUDiskDlg::OnCheckDone(UINT, WPARAM, LPARAM, bool&) {
    m_runActive = false;
    // A confirmation still open hears that the worker has ended. One that still asks (the
    // run ended on its own meanwhile) has nothing left to confirm: the check is kept.
    if (m_asking && m_asking->IsAsking() && IsWindow(m_asking->m_hWnd)) {
        m_asking->EndDialog(IDCANCEL);
    } else {
        // The confirmation is no longer asking, so it was confirmed. It is told through the handle
        // from OnCancelConfirmed or, when that window is gone, through the dialog object's own
        // window.
        WindowHandle confirm = m_confirmWnd;
        if (!IsWindow(confirm) && m_asking)
            confirm = m_asking->m_hWnd;
        if (IsWindow(confirm))
            SendMessage(confirm, WM_CANCEL_DONE, 0, 0);
    }
    // Cleared so that a later run never sends to a stale handle.
    m_confirmWnd = 0;

    // The worker's result fields are read here, after its done message.
    const CUDiskCheck& worker = *m_worker;
    const EndOfRun action = EndOfRunOf(worker);
    PageCommand command;
    command.command = action.command;
    command.outcome = worker.m_result;
    command.letter = worker.m_driveLetter;
    command.measured = worker.m_realBytes;
    command.nominal = worker.m_nominalBytes;
    // The command is posted before the message box, so the page switch is already queued when the
    // box appears.
    PostPageCommand(m_hWnd, command);

    UDiskInfoList::Instance().EndCheck();
    // The bar is reset so that the next run starts from empty.
    if (m_progress)
        m_progress->SetPercent(0);
    if (action.messageId != 0)
        ShowSkinMessageBox(m_hWnd, LoadString(action.messageId), LoadString(IDS_APP_TITLE),
                           action.messageFlags);
    return 1;
}

// The ready command is posted before the recovery offer, and the stored device is cleared after
// the offer.
LRESULT CCheckingUDiskDlg::OnPendingRecovery(UINT, WPARAM, LPARAM, bool&) {
    PageCommand command;
    command.command = PAGECMD_SHOW_READY;
    PostPageCommand(m_hWnd, command);
    OfferRecoveryBeforeCheck(m_pendingDevice, MessageBoxDialogs(m_hWnd));
    m_pendingDevice.clear();
    return 1;
}

LRESULT CCheckingUDiskDlg::OnDriveVanished(UINT, WPARAM, LPARAM, bool&) {
    // Reuses the CHECK_NO_GEOMETRY mapping, so the result is the ready page with IDS_UNREADABLE
    // and an error icon.
    const EndOfRun action = EndOfRunFor(CHECK_NO_GEOMETRY, 0);
    PageCommand command;
    command.command = action.command;
    PostPageCommand(m_hWnd, command);
    ShowSkinMessageBox(m_hWnd, LoadString(action.messageId), LoadString(IDS_APP_TITLE),
                       action.messageFlags);
    return 1;
}

LRESULT CCheckingUDiskDlg::OnCancel(WORD, WORD, WindowHandle, bool&) {
    // The button does nothing while the page is hidden.
    if (IsWindowVisible(m_hWnd))
        RequestStop();
    return 0;
}

LRESULT CCheckingUDiskDlg::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 1;
}

// The pause is set first so that the worker waits while the user decides. When g_checkInProgress
// is nonzero, a confirmation asks. On IDOK the pause stays set and the worker is not told to stop
// here. On any other answer the pause is lifted and the check goes on.
int CCheckingUDiskDlg::RequestStop() {
    // The worker was moved to the kept list, so there is nothing to stop and closing may proceed.
    if (!m_worker)
        return IDOK;
    m_worker->m_pause = 1;
    if (g_checkInProgress.load() != 0) {
        CCancelConfirmDlg confirmation;
        // m_asking points to a stack object and is valid only during DoModal, which is why it is
        // reset right after.
        m_asking = &confirmation;
        const INT_PTR answer = confirmation.DoModal(GetActiveWindow());
        m_asking = nullptr;
        if (answer == IDOK)
            return IDOK;
        m_worker->m_pause = 0;
        return IDCANCEL;
    }
    // No confirmation is needed. The stop flag is set and nothing waits.
    m_worker->Stop(false, kNoWait);
    return IDOK;
}

int CCheckingUDiskDlg::QueryClose() {
    return RequestStop() == IDCANCEL ? 0 : 1;
}

void CCheckingUDiskDlg::OnCancelConfirmed(WindowHandle confirmation) {
    // Stored so that OnCheckDone can send WM_CANCEL_DONE to this window when the worker ends.
    m_confirmWnd = confirmation;
    m_progressIgnored = 1;
    if (m_worker)
        m_worker->Stop(false, kNoWait);
    // The run ended before the confirmation came: there is nothing left to wait for.
    if (!m_runActive && IsWindow(confirmation))
        SendMessage(confirmation, WM_CANCEL_DONE, 0, 0);
}

// Returns true when there is no worker or it ended within timeoutMs. Otherwise m_worker becomes
// null, so later calls return true at once and RequestStop answers IDOK.
bool CCheckingUDiskDlg::FinishWorker(std::uint32_t timeoutMs) {
    if (!m_worker)
        return true;
    m_worker->Stop(false, kNoWait);
    if (m_worker->Join(timeoutMs))
        return true;
    WorkersKeptUntilExit().push_back(std::move(m_worker));
    return false;
}

void CCheckingUDiskDlg::StopRunAndWait() {
    if (m_worker) {
        m_worker->Stop(false, kNoWait);
        // The pause is cleared after the stop, so a worker held by a confirmation can reach its
        // end instead of blocking the join forever.
        m_worker->m_pause = 0;
        m_worker->Join(UINT32_MAX);
    }
    for (const std::unique_ptr<CUDiskCheck>& kept : WorkersKeptUntilExit())
        kept->Join(UINT32_MAX);
}

}  // namespace kov

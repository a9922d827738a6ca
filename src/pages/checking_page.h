// The checking page (template 202). It owns the worker that checks a drive: it takes the
// drive letter from the start command, starts the worker when it becomes visible, shows the
// worker's progress, lets the user cancel (through the cancel confirmation once blocks may be
// changed), answers the main window whether it may close, and turns the end of a run into
// the next page command: a result page, the failed page, or the ready page with a message.
#pragma once

#include <cstdint>
#include <memory>

#include "pages/window_check.h"
#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

class CXProgressWnd;
class CCancelConfirmDlg;

// What the page does when a run ends: the page command it posts and the message box it shows
// afterwards (string id and icon flags; 0 for none).
struct EndOfRun {
    std::uint32_t command = 0;
    int messageId = 0;
    UINT messageFlags = 0;
};
EndOfRun EndOfRunFor(int outcome, int shrunk);
// The same for a run that has ended, looking also at why it failed: a run that could not
// write its recovery journal, and put back every block it had changed, returns to the ready
// page and says so (no drive came loose).
EndOfRun EndOfRunOf(const CUDiskCheck& run);

class CCheckingUDiskDlg : public CDialogImplEx<CCheckingUDiskDlg>,
                          public CBaseUIImpl<CCheckingUDiskDlg> {
public:
    static constexpr int IDD = IDD_CHECKING_PAGE;
    // The page's own message: the drive went away before the page became visible.
    static constexpr UINT WM_DRIVE_VANISHED = WM_USER + 1300;
    // The chosen volume still holds blocks of an interrupted check: back to the ready page,
    // and an offer to put them back first.
    static constexpr UINT WM_PENDING_RECOVERY = WM_USER + 1301;
    // How long the window waits, when it goes, for a worker that was told to stop.
    static constexpr std::uint32_t kStopWaitMs = 120000;

    CCheckingUDiskDlg();
    ~CCheckingUDiskDlg() override;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // The main window's close request while this page shows: 1 when it may close now (no run
    // active, a run stopped before it changed blocks, or a confirmed stop that has ended),
    // 0 when the user keeps the check running.
    int QueryClose();
    // PAGECMD_CANCEL_CONFIRMED: progress is no longer shown and the worker is told to stop;
    // its end closes the confirmation.
    void OnCancelConfirmed(WindowHandle confirmation);

    // Before the page object goes: stops a run still active and waits for its thread, at most
    // timeoutMs. A worker that has not ended by then is kept until the process ends, so that
    // it never outlives its object and still puts its blocks back.
    bool FinishWorker(std::uint32_t timeoutMs = kStopWaitMs);
    // The program ends without asking (log-out, shut-down, Ctrl-C): the run is told to stop, a
    // confirmation's pause no longer holds it, and this waits until the run, and every worker
    // kept from before, has put its blocks back and given the volume back.
    void StopRunAndWait();

    CUDiskCheck& Worker() { return *m_worker; }
    CXProgressWnd* Progress() const { return m_progress.get(); }
    char DriveLetter() const { return m_letter; }
    bool IsRunActive() const { return m_runActive; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnPageData(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnCheckProgress(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnCheckDone(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnDriveVanished(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnPendingRecovery(UINT, WPARAM, LPARAM, bool&);
    std::string m_pendingDevice;
    LRESULT OnCancel(WORD, WORD, WindowHandle, bool&);
    LRESULT OnIgnoredCommand(WORD, WORD, WindowHandle, bool&);

    bool StartWorker();
    // Cancel steps shared by the cancel button and the close request: IDCANCEL when the user
    // keeps the check, IDOK otherwise.
    int RequestStop();

    int m_progressIgnored = 0;
    WindowHandle m_confirmWnd = 0;
    char m_letter = 0;
    std::unique_ptr<CWindowCheck> m_worker;
    std::unique_ptr<CXProgressWnd> m_progress;
    // A run was started and its WM_CHECK_DONE has not been handled yet.
    bool m_runActive = false;
    // The confirmation being shown, while it asks.
    CCancelConfirmDlg* m_asking = nullptr;
};

}  // namespace kov

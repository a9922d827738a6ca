// The main window (template 129): the program's only top-level window, 422 x 412 pixels,
// hosting five pages of which exactly one is visible. Pages never switch themselves: they
// post page commands, which the main window hands to the target page (WM_PAGE_DATA) before
// it shows that page. It follows removable volumes as they arrive and go, keeps the drive
// list current and tells every page, and decides what a close request does, above all while
// a check runs.
#pragma once

#include <memory>
#include <vector>

#include "drives/drive_monitor.h"
#include "pages/page_command.h"
#include "resources/resource_ids.h"
#include "shell/message_loop.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

class CNoUDiskDlg;
class CCheckingUDiskDlg;
class CCheckedShrinkUDiskDlg;
class CCheckedFullDiskDlg;
class CFailedCheckedDlg;
class DriveWatch;

class CMainDlg : public CDialogImplEx<CMainDlg>, public CMessageFilter, public CIdleHandler {
public:
    static constexpr int IDD = IDD_MAIN;
    static constexpr int kWidth = 422;
    static constexpr int kHeight = 412;
    // The skin's caption band above the pages.
    static constexpr int kCaptionBand = 25;
    static constexpr int kPageCount = 5;

    // Rescans the drive list, so that the ready page finds it filled.
    CMainDlg();
    // Destroys the window (and its pages), waits, bounded, for a worker that was told to stop,
    // then deletes the page objects.
    ~CMainDlg() override;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    bool PreTranslateMessage(MSG* msg) override;
    bool OnIdle() override;

    // Shows the page at index and hides every other one.
    void ShowPage(int index);
    // The index of the first page that is shown; 0 when none is.
    int GetCurrentPage() const;
    // The page window at index; 0 outside 0..4.
    WindowHandle GetPage(int index) const;
    // Destroys the window and asks the message loop to end with exitCode.
    void CloseMainWindow(int exitCode);
    // Ends the program for a signal (EndMainWindowForSignal).
    void EndForSignal(int signal);
    // Skin, title and pages; a second run (skin reload) re-applies the skin to the pages
    // that exist instead of making new ones.
    void SetupWindow();
    void ReloadSkin();

    // What a device-change broadcast does, for one batch of the drive monitor's events:
    // rescan, then WM_UDISK_REMOVED to every page for removals, and WM_UDISK_ARRIVED with the
    // lowest letter among the arrived volumes that the list now holds. The drive monitor calls
    // it; so may anyone who changed the simulated drives (KOV_UDISK_SIMULATE).
    void OnDeviceChange(const std::vector<DriveEvent>& batch);

    CNoUDiskDlg* ReadyPage() const { return m_pReadyPage.get(); }
    CCheckingUDiskDlg* CheckingPage() const { return m_pCheckingPage.get(); }
    CCheckedShrinkUDiskDlg* ShrunkPage() const { return m_pShrunkPage.get(); }
    CCheckedFullDiskDlg* NormalPage() const { return m_pNormalPage.get(); }
    CFailedCheckedDlg* FailedPage() const { return m_pFailedPage.get(); }
    const std::vector<WindowHandle>& Pages() const { return m_pages; }
    // Whether the drive monitor runs (false when the mount table cannot be watched).
    bool IsFollowingDrives() const;
    int SkinReloads() const { return m_skinReloads; }

    // Posted to itself once the window is up: interrupted checks are offered for recovery.
    static constexpr UINT WM_OFFER_RECOVERY = WM_USER + 1302;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnOfferRecovery(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnPageCommand(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnCopyData(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnOk(WORD, WORD, WindowHandle, bool&);
    LRESULT OnCancel(WORD, WORD, WindowHandle, bool&);

    void SetupSkin();
    void CreatePages();
    void PostToPages(UINT msg, WPARAM wParam, LPARAM lParam) const;
    void StartFollowingDrives();

    std::vector<WindowHandle> m_pages;
    std::unique_ptr<CNoUDiskDlg> m_pReadyPage;
    std::unique_ptr<CCheckingUDiskDlg> m_pCheckingPage;
    std::unique_ptr<CCheckedShrinkUDiskDlg> m_pShrunkPage;
    std::unique_ptr<CCheckedFullDiskDlg> m_pNormalPage;
    std::unique_ptr<CFailedCheckedDlg> m_pFailedPage;
    std::unique_ptr<DriveWatch> m_driveWatch;
    // The page ShowPage showed last; -1 for none.
    int m_shownPage = -1;
    int m_skinReloads = 0;
    bool m_endingForSignal = false;
};

}  // namespace kov

/*
 * Builds the main window and decides what it does. OnInitDialog sizes and centres the window, adds
 * it to the main loop's filters and idle handlers, applies the skin, creates the five pages, shows
 * the ready page, starts the drive watch and posts itself the recovery offer. After that, page
 * commands, drive batches and skin reloads all work on m_pages, whose positions are the page
 * indices, and on m_shownPage, the page ShowPage showed last. Close requests, OK and signals all
 * end in CloseMainWindow, or in ending every loop when a modal loop is open, each with its own
 * exit code.
 */
#include "shell/main_dlg.h"

#include "pages/recovery_offer.h"

#include <bit>

#include "config/skin_config.h"
#include "config/skin_services.h"
#include "drives/udisk_info_list.h"
#include "pages/checking_page.h"
#include "pages/failed_page.h"
#include "pages/normal_result_page.h"
#include "pages/ready_page.h"
#include "pages/result_actions.h"
#include "pages/shrunk_result_page.h"
#include "resources/resource_images.h"
#include "shell/app_module.h"
#include "shell/drive_watch.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/window_icon.h"
#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "widgets/base_ui.h"
#include "widgets/cached_dc.h"
#include "winapi/center_window.h"
#include "winapi/window.h"

namespace kov {

// Start-up sees only the CDialogBase. EndMainWindowForSignal casts it back to CMainDlg.
std::unique_ptr<CDialogBase> CreateMainDialogObject() {
    return std::make_unique<CMainDlg>();
}

namespace {

// The background's nine-slice margins: left, top, right, bottom.
constexpr Margins kBackgroundMargins(30, 34, 80, 100);
constexpr int kLargeIcon = 32;  // the system's large and small icon sizes
constexpr int kSmallIcon = 16;

// The shared background surface: made with the main window, kept until the program ends.
CXUICachedDC& BackgroundSurface() {
    // Built on first use and never freed, so the paint callback's g_pCachedDC stays valid across
    // skin reloads.
    static CXUICachedDC surface;
    return surface;
}

// Null when there is no skin engine, or when the window has no base object of the skin.
SkinBaseObject* BaseObjectOf(WindowHandle hwnd) {
    SkinEngine* engine = GetSkinEngine();
    return engine ? SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(hwnd, kSkinBaseObject))
                  : nullptr;
}

}  // namespace

CMainDlg::CMainDlg() {
    UDiskInfoList::Instance().Rescan();
}

CMainDlg::~CMainDlg() {
    // Kept in a local so that FreePageCommandsTo gets the handle the window had before
    // DestroyWindow.
    const WindowHandle window = m_hWnd;
    if (IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    // Page commands posted just before the window went were dropped with their messages.
    FreePageCommandsTo(window);
    // The watch's callback captures this, so it goes before the pages it posts to.
    m_driveWatch.reset();
    // A run told to stop while the window closed still has to put its blocks back.
    if (m_pCheckingPage)
        m_pCheckingPage->FinishWorker();
    // The page windows went with the main window above. Only the C++ objects remain to be deleted
    // here.
    m_pReadyPage.reset();
    m_pCheckingPage.reset();
    m_pShrunkPage.reset();
    m_pNormalPage.reset();
    m_pFailedPage.reset();
}

bool CMainDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result) {
    // Entries are matched in DispatchMessageMap. Messages it does not handle go on to the base
    // dialog.
    static constexpr MessageEntry<CMainDlg> kMap[] = {
        OnMessage<CMainDlg>(WM_INITDIALOG, &CMainDlg::OnInitDialog),
        OnMessage<CMainDlg>(WM_OFFER_RECOVERY, &CMainDlg::OnOfferRecovery),
        OnMessage<CMainDlg>(WM_DESTROY, &CMainDlg::OnDestroy),
        OnMessage<CMainDlg>(WM_PAGE_COMMAND, &CMainDlg::OnPageCommand),
        OnMessage<CMainDlg>(WM_COPYDATA, &CMainDlg::OnCopyData),
        OnCommand<CMainDlg>(IDOK, &CMainDlg::OnOk),
        OnCommand<CMainDlg>(IDCANCEL, &CMainDlg::OnCancel),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

// No dialog keyboard handling reaches the main window or its pages.
bool CMainDlg::PreTranslateMessage(MSG*) {
    return false;
}

bool CMainDlg::OnIdle() {
    return false;
}

LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    MoveWindow(m_hWnd, 0, 0, kWidth, kHeight, false);
    CenterWindow(m_hWnd);
    // Set before the skin and pages are built.
    g_hMainWnd = m_hWnd;

    SetWindowIcon(m_hWnd,
                  {LoadIconImage(IDI_PROGRAM, kLargeIcon), LoadIconImage(IDI_PROGRAM, kSmallIcon)});
    // OnDestroy removes the window from both lists again, so the loop is not left holding a
    // destroyed window.
    if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    SetupWindow();
    ShowPage(PAGE_READY);
    StartFollowingDrives();
    // Posted, not called: the offer runs from the loop after initialisation, with the window
    // already up.
    PostMessage(m_hWnd, WM_OFFER_RECOVERY, 0, 0);
    return 1;
}

LRESULT CMainDlg::OnOfferRecovery(UINT, WPARAM, LPARAM, bool&) {
    // The device of every drive in the list, in list order.
    std::vector<std::string> attached;
    UDiskInfoList& drives = UDiskInfoList::Instance();
    for (int i = 0; i < drives.GetCount(); ++i)
        attached.push_back(drives.GetAt(i)->device);
    // When at least one check was recovered, the drive list is rebuilt and the pages hear of an
    // arrival with lParam 0, meaning no letter.
    if (OfferRecovery(attached, MessageBoxDialogs(m_hWnd)).recovered > 0) {
        drives.Rescan();
        PostToPages(WM_UDISK_ARRIVED, 0, 0);
    }
    return 1;
}

LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
    if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    if (m_driveWatch)
        m_driveWatch->Stop();
    // Left unhandled so that the base dialog also processes WM_DESTROY.
    handled = false;
    return 0;
}

void CMainDlg::SetupWindow() {
    SetupSkin();
    SetupCaption(CaptionFlags{1, 0, 1});
    CreatePages();
}

void CMainDlg::SetupSkin() {
    AttachSkin(kFrameStylePopup);
    SkinEngine* engine = GetSkinEngine();
    if (!engine)
        return;
    // The background image is stretched by nine-slice with the margins above.
    if (auto* frame = SkinObjectAs<SkinFrame>(engine->QueryWindowObject(m_hWnd, kSkinFrame)))
        frame->SetBackgroundImage(ProgramImageSource(IDB_WINDOW_BACKGROUND), kDrawNineSlice,
                                  kBackgroundMargins);
    if (SkinBaseObject* base = BaseObjectOf(m_hWnd)) {
        CXUICachedDC& surface = BackgroundSurface();
        // The surface is remade at the full window size each time the skin is set up, a reload
        // included.
        surface.Create(kWidth, kHeight);
        g_pCachedDC = &surface;
        // Each time the skin paints, the painted rectangle is copied into the shared surface.
        base->SetPaintCallback([](DcHandle dc, const Rect& painted) {
            if (g_pCachedDC)
                g_pCachedDC->CopyFrom(dc, painted.x(), painted.y(), painted.width(),
                                      painted.height());
        });
    }
}

void CMainDlg::CreatePages() {
    Rect area = GetClientRect(m_hWnd);
    // The pages fill the client area below the caption band. For a client area 412 high, that is y
    // 25 and height 387.
    area.setTop(area.top() + kCaptionBand);
    auto place = [&area](WindowHandle page) {
        MoveWindow(page, area.x(), area.y(), area.width(), area.height());
    };
    // A non-empty m_pages means SetupWindow has already run once.
    if (!m_pages.empty()) {
        // A skin reload: the pages stay, and take the new skin.
        for (WindowHandle page : m_pages) {
            if (SkinBaseObject* base = BaseObjectOf(page))
                base->ApplySkin();
            place(page);
        }
        return;
    }
    m_pReadyPage = std::make_unique<CNoUDiskDlg>();
    m_pCheckingPage = std::make_unique<CCheckingUDiskDlg>();
    m_pShrunkPage = std::make_unique<CCheckedShrinkUDiskDlg>();
    m_pNormalPage = std::make_unique<CCheckedFullDiskDlg>();
    m_pFailedPage = std::make_unique<CFailedCheckedDlg>();
    // A page's place in this array becomes its index in m_pages, which ShowPage, GetPage and the
    // PAGE_ constants use.
    CDialogBase* pages[kPageCount] = {m_pReadyPage.get(), m_pCheckingPage.get(),
                                      m_pShrunkPage.get(), m_pNormalPage.get(),
                                      m_pFailedPage.get()};
    std::vector<WindowHandle> handles;
    for (CDialogBase* page : pages) {
        const WindowHandle h = page->Create(m_hWnd);
        place(h);
        handles.push_back(h);
    }
    // m_pages is filled only after every page exists.
    m_pages = handles;
}

void CMainDlg::ShowPage(int index) {
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ShowWindow(m_pages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    // An index outside the pages hides all of them and records -1. For example, ShowPage(7) with
    // five pages shows nothing.
    m_shownPage = index >= 0 && static_cast<std::size_t>(index) < m_pages.size() ? index : -1;
}

int CMainDlg::GetCurrentPage() const {
    // The page shown here, not the pages' visibility on screen: a hidden main window still
    // has a current page, and a close request must not take the checking page for the ready
    // page. Only ShowPage shows and hides pages.
    return m_shownPage >= 0 && IsWindow(GetPage(m_shownPage)) ? m_shownPage : 0;
}

WindowHandle CMainDlg::GetPage(int index) const {
    // Before CreatePages, m_pages is empty, so every index gives 0.
    if (index < 0 || index >= kPageCount || static_cast<std::size_t>(index) >= m_pages.size())
        return 0;
    return m_pages[static_cast<std::size_t>(index)];
}

// Any other dialog only gets the quit request. SIGTERM, 15, gives 143.
void EndMainWindowForSignal(CDialogBase* mainDlg, int signal) {
    if (auto* main = dynamic_cast<CMainDlg*>(mainDlg))
        main->EndForSignal(signal);
    else
        PostQuitMessage(128 + signal);
}

void CMainDlg::EndForSignal(int signal) {
    // Log-out sends more than one; the first one ends the program.
    if (m_endingForSignal)
        return;
    // Set before the wait below, so a signal that arrives during the wait returns at once.
    m_endingForSignal = true;
    // Data first: the user is not asked, the run stops and puts every block back, and the
    // volume is given back, before anything of the program goes.
    if (m_pCheckingPage)
        m_pCheckingPage->StopRunAndWait();
    // The usual shell code for a signal, for example 130 for SIGINT (2).
    const int exitCode = 128 + signal;
    // A modal loop would otherwise keep running on top of a destroyed window.
    if (ModalDepth() > 0) {
        // A dialog or message box is open: its loop, and every loop below it, ends now.
        EndAllMessageLoops(exitCode);
        return;
    }
    CloseMainWindow(exitCode);
}

void CMainDlg::CloseMainWindow(int exitCode) {
    const WindowHandle window = m_hWnd;
    // The window is destroyed, commands still addressed to it are freed, and then the loop is
    // asked to end.
    DestroyWindow(m_hWnd);
    FreePageCommandsTo(window);
    PostQuitMessage(exitCode);
}

LRESULT CMainDlg::OnPageCommand(UINT, WPARAM wParam, LPARAM lParam, bool&) {
    // The record is taken out of the store by lParam. When there is none, for example because it
    // was already freed, the command is dropped.
    std::unique_ptr<PageCommand> record = TakePageCommand(lParam);
    if (!record)
        return 1;
    auto deliver = [&](int page) {
        // Sent, not posted: the page has its data before it becomes visible, while record is still
        // held in this scope.
        SendMessage(GetPage(page), WM_PAGE_DATA, 0, lParam);
        ShowPage(page);
    };
    switch (record->command) {
        case PAGECMD_START_CHECK:
            deliver(PAGE_CHECKING);
            break;
        case PAGECMD_SHOW_FAILED:
            deliver(PAGE_FAILED);
            break;
        case PAGECMD_SHOW_NORMAL:
            deliver(PAGE_NORMAL);
            break;
        case PAGECMD_SHOW_SHRUNK:
            deliver(PAGE_SHRUNK);
            break;
        case PAGECMD_SHOW_READY:
            ShowPage(PAGE_READY);
            break;
        case PAGECMD_CANCEL_CONFIRMED:
            if (m_pCheckingPage)
                m_pCheckingPage->OnCancelConfirmed(static_cast<WindowHandle>(wParam));
            break;
        default:
            break;
    }
    return 1;
}

LRESULT CMainDlg::OnCancel(WORD, WORD, WindowHandle, bool&) {
    switch (GetCurrentPage()) {
        case PAGE_CHECKING:
            // On the checking page the close request goes to the page, and a QueryClose of 0 keeps
            // the window open.
            if (!m_pCheckingPage || m_pCheckingPage->QueryClose() == 0)
                return 0;
            CloseMainWindow(2);
            break;
        case PAGE_SHRUNK:
        case PAGE_NORMAL:
            CloseMainWindow(2);
            break;
        default:  // ready, failed
            // Ready and failed hide the window before closing it.
            ShowWindow(m_hWnd, SW_HIDE);
            CloseMainWindow(2);
            break;
    }
    return 0;
}

LRESULT CMainDlg::OnOk(WORD, WORD, WindowHandle, bool&) {
    // Ending at once while a run has blocks changed would leave them scrambled: on the
    // checking page the OK command asks like the close request.
    if (GetCurrentPage() == PAGE_CHECKING &&
        (!m_pCheckingPage || m_pCheckingPage->QueryClose() == 0))
        return 0;
    // Exit code 1 for OK, 2 for the close request.
    CloseMainWindow(1);
    return 0;
}

LRESULT CMainDlg::OnCopyData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Only copy data tagged for a skin reload is acted on. Any other copy data is still answered
    // with 1.
    if (data && data->dwData == kSkinReloadCopyData)
        ReloadSkin();
    return 1;
}

void CMainDlg::ReloadSkin() {
    // Redrawing stays off until the skin and pages are rebuilt. Then the window and every page are
    // redrawn.
    SendMessage(m_hWnd, WM_SETREDRAW, 0, 0);
    SkinConfig config(ProgramModule(), 1, 1);
    const std::string folder = config.GetSkinFolder(true);
    if (SkinEngine* engine = GetSkinEngine()) {
        if (PackageStore* store = engine->GetPackageStore()) {
            const std::size_t slash = folder.find_last_of('/');
            // The package takes the folder's last path part as its name. For "skins/blue",
            // "skins/blue/blue.ui" is mounted.
            const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
            const bool endsWithSlash = !folder.empty() && folder.back() == '/';
            store->Mount(ProgramModule(), folder + (endsWithSlash ? "" : "/") + name + ".ui");
        }
        engine->ChangeSkin(ProgramModule(), folder + "/" + SkinConfig::kLayoutFile, folder);
        if (SkinBaseObject* base = BaseObjectOf(m_hWnd))
            base->ApplySkin();
    }
    // This second SetupWindow takes the reload path in CreatePages.
    SetupWindow();
    ++m_skinReloads;
    SendMessage(m_hWnd, WM_SETREDRAW, 1, 0);
    RedrawWindow(m_hWnd);
    for (WindowHandle page : m_pages)
        RedrawWindow(page);
}

void CMainDlg::PostToPages(UINT msg, WPARAM wParam, LPARAM lParam) const {
    for (WindowHandle page : m_pages)
        PostMessage(page, msg, wParam, lParam);
}

void CMainDlg::OnDeviceChange(const std::vector<DriveEvent>& batch) {
    bool arrival = false;
    bool removal = false;
    for (const DriveEvent& event : batch)
        (event.kind == DriveEvent::Kind::Arrival ? arrival : removal) = true;
    // An empty batch changes nothing and causes no rescan.
    if (!arrival && !removal)
        return;
    UDiskInfoList& drives = UDiskInfoList::Instance();
    drives.Rescan();
    // Removals are reported before arrivals.
    if (removal)
        PostToPages(WM_UDISK_REMOVED, 0, 0);
    if (!arrival)
        return;
    // The letters of the arrived volumes as a unit mask; only the lowest one is passed on.
    std::uint32_t units = 0;
    for (const DriveEvent& event : batch) {
        if (event.kind != DriveEvent::Kind::Arrival)
            continue;
        const UDiskInfo* drive = drives.FindByRoot(event.root);
        // Drives not in the list, and letters outside A to Z, are left out.
        if (drive && drive->letter >= 'A' && drive->letter <= 'Z')
            units |= 1u << (drive->letter - 'A');
    }
    if (units == 0)
        return;
    // The lowest set bit gives the lowest letter. When E and G arrive, units is 0x50, countr_zero
    // gives 4, and the letter is 'E'.
    const char letter = static_cast<char>('A' + std::countr_zero(units));
    // Widened through unsigned char, so lParam is never negative.
    PostToPages(WM_UDISK_ARRIVED, 0, static_cast<LPARAM>(static_cast<unsigned char>(letter)));
}

void CMainDlg::StartFollowingDrives() {
    m_driveWatch = std::make_unique<DriveWatch>(
        [this](const std::vector<DriveEvent>& batch) { OnDeviceChange(batch); });
    std::string error;
    // When Start fails, the watch is dropped and IsFollowingDrives answers false. The error text
    // is not used.
    if (!m_driveWatch->Start(&error))
        m_driveWatch.reset();
}

bool CMainDlg::IsFollowingDrives() const {
    return m_driveWatch && m_driveWatch->IsRunning();
}

}  // namespace kov

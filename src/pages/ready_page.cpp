/*
 * Lays out the ready page from the process-wide drive list and starts a check for the selected
 * drive. Refresh is the single layout path, run at init, on show, and on every drive arrival or
 * removal. It keeps the remembered letter when that drive is still listed and otherwise falls back
 * to the first drive. It sizes the title to leave room for the link when several drives exist.
 * FitTextToWidth shortens the title character by character, with DropLastCharacter never splitting
 * a UTF-8 sequence.
 */
#include "pages/ready_page.h"

#include "drives/udisk_info_list.h"
#include "pages/page_command.h"
#include "pages/result_actions.h"
#include "pages/risk_notice_dlg.h"
#include "resources/strings.h"
#include "skin/skin_engine.h"
#include "widgets/group_box_wnd.h"
#include "widgets/plain_rich_text.h"
#include "winapi/popup_menu.h"
#include "winapi/window.h"

namespace kov {

namespace {

constexpr int kTitleX = 21;
constexpr int kTitleY = 22;
constexpr int kTitleHeight = 26;
constexpr int kNoDriveTitleWidth = 289;
// The page's right edge keeps this much free.
constexpr int kRightMargin = 15;
constexpr int kLinkGap = 61;  // from the title's right end to the link
constexpr int kLinkY = 23;
constexpr int kLinkWidth = 70;
constexpr int kLinkHeight = 20;
constexpr int kExtraGap = 93;  // from the unfitted title's width to the skin's extra picture
constexpr int kExtraY = 22;
constexpr int kExtraSize = 20;
constexpr Rect kNoticeBoxRect(11, 295, 410, 88);

constexpr char kEllipsis[] = "...";

// Drops the last character, never a part of one: a UTF-8 sequence goes whole, its
// continuation bytes with the byte that starts it.
void DropLastCharacter(std::string* text) {
    // The text must be non-empty, or size() - 1 wraps around; FitTextToWidth calls this only on
    // non-empty text. For "ab" followed by the three bytes E4 B8 AD, cut goes from 4 (AD) to 3
    // (B8) to 2 (E4, a lead byte), and resize(2) leaves "ab".
    std::size_t cut = text->size() - 1;
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80)
        --cut;
    text->resize(cut);
}

}  // namespace

std::string FitTextToWidth(const std::string& text, int maxWidth,
                           const std::function<int(const std::string&)>& width) {
    // Text that fits is returned without an ellipsis.
    if (width(text) <= maxWidth)
        return text;
    std::string shortened = text;
    // Each pass drops one character and tests the text with "..." appended. When every character
    // is gone, "..." is returned even if it is wider than maxWidth.
    while (!shortened.empty()) {
        DropLastCharacter(&shortened);
        std::string candidate = shortened + kEllipsis;
        if (width(candidate) <= maxWidth)
            return candidate;
    }
    return kEllipsis;
}

std::string FormatDriveItem(const UDiskInfo& drive) {
    return DriveDisplayName(drive);
}

CNoUDiskDlg::CNoUDiskDlg() = default;
CNoUDiskDlg::~CNoUDiskDlg() = default;

bool CNoUDiskDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    static constexpr MessageEntry<CNoUDiskDlg> kMap[] = {
        OnMessage<CNoUDiskDlg>(WM_INITDIALOG, &CNoUDiskDlg::OnInitDialog),
        OnMessage<CNoUDiskDlg>(WM_SHOWWINDOW, &CNoUDiskDlg::OnShowWindow),
        OnMessage<CNoUDiskDlg>(WM_UDISK_ARRIVED, &CNoUDiskDlg::OnDriveNotice),
        OnMessage<CNoUDiskDlg>(WM_UDISK_REMOVED, &CNoUDiskDlg::OnDriveNotice),
        OnCommand<CNoUDiskDlg>(IDC_START, &CNoUDiskDlg::OnStart),
        OnCommand<CNoUDiskDlg>(IDC_OTHER_DRIVE, &CNoUDiskDlg::OnOtherDrive),
        OnCommandRange<CNoUDiskDlg>(kFirstDriveItem, kLastDriveItem, &CNoUDiskDlg::OnDriveChosen),
        OnCommand<CNoUDiskDlg>(IDOK, &CNoUDiskDlg::OnIgnoredCommand),
        OnCommand<CNoUDiskDlg>(IDCANCEL, &CNoUDiskDlg::OnIgnoredCommand),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogImplEx::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

LRESULT CNoUDiskDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    AttachSkin(kFrameStylePage);
    SetShapeImage(IDC_PICTURE, IDB_DRIVE_READY);
    SetButtonImage(IDC_START, IDB_START_BUTTON, 4);
    MoveWindow(GetDlgItem(m_hWnd, IDC_TITLE), kTitleX, kTitleY, kNoDriveTitleWidth, kTitleHeight);
    MoveWindow(GetDlgItem(m_hWnd, IDC_START), 134, 224, 160, 52);
    MoveWindow(GetDlgItem(m_hWnd, IDC_PICTURE), 105, 90, 215, 86);

    // The notice box gets its contents only when Create succeeds. Refresh runs either way.
    m_noticeBox = std::make_unique<CXGroupBoxWnd>();
    if (m_noticeBox->Create(m_hWnd, kNoticeBoxRect)) {
        m_noticeBox->SetBackgroundImage(ProgramImageSource(IDB_NOTICE_BOX));
        m_noticeBox->SetBodyText(LoadString(IDS_NOTICE_BODY));
        m_noticeBox->SetTitleText(LoadString(IDS_NOTICE_HEADING));
    }
    Refresh();
    return 1;
}

LRESULT CNoUDiskDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, bool&) {
    if (wParam != 0)
        Refresh();
    return 0;
}

LRESULT CNoUDiskDlg::OnDriveNotice(UINT, WPARAM, LPARAM, bool&) {
    Refresh();
    // A drive menu that is open lists drives that may have gone: close it.
    PostMessage(m_hWnd, WM_CANCELMODE, 0, 0);
    return 1;
}

LRESULT CNoUDiskDlg::OnStart(WORD, WORD, WindowHandle, bool&) {
    StartCheck();
    return 0;
}

LRESULT CNoUDiskDlg::OnOtherDrive(WORD, WORD, WindowHandle, bool&) {
    ShowDriveMenu();
    return 0;
}

LRESULT CNoUDiskDlg::OnDriveChosen(WORD, WORD id, WindowHandle, bool&) {
    // The command id minus kFirstDriveItem is the list index. If that drive has gone, GetAt yields
    // null and the previous selection stays for Refresh to check.
    if (const UDiskInfo* drive = UDiskInfoList::Instance().GetAt(id - kFirstDriveItem))
        m_selected = drive->letter;
    Refresh();
    return 0;
}

LRESULT CNoUDiskDlg::OnIgnoredCommand(WORD, WORD, WindowHandle, bool&) {
    return 1;
}

void CNoUDiskDlg::Refresh() {
    UDiskInfoList& drives = UDiskInfoList::Instance();
    const WindowHandle title = GetDlgItem(m_hWnd, IDC_TITLE);
    const WindowHandle link = GetDlgItem(m_hWnd, IDC_OTHER_DRIVE);
    const WindowHandle extra = GetDlgItem(m_hWnd, kSkinTitleExtra);
    // No drive: the skin's extra picture is shrunk to nothing and hidden, and start is disabled.
    // m_selected is left as it is.
    if (drives.GetCount() == 0) {
        SetShapeImage(IDC_PICTURE, IDB_DRIVE_NONE);
        SetWindowText(title, LoadString(IDS_NO_DRIVE_TITLE));
        MoveWindow(title, kTitleX, kTitleY, kNoDriveTitleWidth, kTitleHeight);
        ShowWindow(link, SW_HIDE);
        MoveWindow(extra, 0, 0, 0, 0);
        ShowWindow(extra, SW_HIDE);
        EnableWindow(GetDlgItem(m_hWnd, IDC_START), false);
        return;
    }
    SetShapeImage(IDC_PICTURE, IDB_DRIVE_READY);

    // When the remembered letter is no longer listed, the first drive is used and becomes the
    // selection.
    const UDiskInfo* drive = drives.FindByLetter(m_selected);
    if (!drive)
        drive = drives.GetAt(0);
    m_selected = drive ? drive->letter : 0;
    if (!drive)
        return;

    const std::string text = FormatString(LoadString(IDS_READY_TITLE), {FormatDriveItem(*drive)});
    const int measured = MeasureRichText(text).width();
    const Rect client = GetClientRect(m_hWnd);
    // The x terms cancel, so this is the client width minus kRightMargin. For example, a client
    // 430 wide gives 415.
    const int available = (client.x() + client.width() - kRightMargin) - client.x();
    const bool several = drives.GetCount() >= 2;
    const int margin = several ? kTitleMarginSeveral : kTitleMarginOne;
    // For example, with measured 300 and one drive, 300 + 21 ≤ 415, so width is 300. With several
    // drives, 300 + 131 > 415, so width is 415 - 131 = 284 and the text is fitted to 284.
    const int width = measured + margin <= available ? measured : available - margin;

    SetWindowText(title, FitRichText(text, width));
    MoveWindow(title, kTitleX, kTitleY, width, kTitleHeight);
    // Placed from the unfitted width, so with measured 300 the extra picture sits at x = 393.
    MoveWindow(extra, measured + kExtraGap, kExtraY, kExtraSize, kExtraSize);
    ShowWindow(extra, SW_SHOW);
    EnableWindow(GetDlgItem(m_hWnd, IDC_START), true);
    if (several) {
        // The link follows the title box, for example at 284 + 61 = 345.
        MoveWindow(link, width + kLinkGap, kLinkY, kLinkWidth, kLinkHeight);
        ShowWindow(link, SW_SHOW);
    } else {
        ShowWindow(link, SW_HIDE);
    }
}

void CNoUDiskDlg::ShowDriveMenu() {
    UDiskInfoList& drives = UDiskInfoList::Instance();
    CPopupMenu menu;
    // Ids run from 100 to 150, so at most 51 drives are listed and any beyond that are left out.
    for (int i = 0; i < drives.GetCount() && kFirstDriveItem + i <= kLastDriveItem; ++i) {
        if (const UDiskInfo* drive = drives.GetAt(i))
            menu.AppendItem(static_cast<UINT>(kFirstDriveItem + i), FormatDriveItem(*drive));
    }
    const Rect link = GetWindowRect(GetDlgItem(m_hWnd, IDC_OTHER_DRIVE));
    // The menu opens at the link's lower-left corner, in the screen coordinates that GetWindowRect
    // returns.
    menu.Track(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
               Point(link.x(), link.y() + link.height()), m_hWnd);
}

void CNoUDiskDlg::StartCheck() {
    CEducationRiskDlg notice;
    // Any answer other than IDOK from the risk notice ends here with no command.
    if (notice.DoModal(GetActiveWindow()) != IDOK)
        return;
    // The drive may have gone while the notice was open.
    const UDiskInfo* drive = UDiskInfoList::Instance().FindByLetter(m_selected);
    if (!drive)
        return;
    PageCommand command;
    command.command = PAGECMD_START_CHECK;
    command.letter = drive->letter;
    PostPageCommand(m_hWnd, command);
}

Size CNoUDiskDlg::MeasureRichText(const std::string& text) const {
    const WindowHandle title = GetDlgItem(m_hWnd, IDC_TITLE);
    // Without a title control, the default font is used for measuring.
    return ::kov::MeasureRichText(text, title ? GetWindowFont(title) : DefaultFont());
}

std::string CNoUDiskDlg::FitRichText(const std::string& text, int maxWidth) const {
    // The lambda captures this and measures each candidate with the member MeasureRichText.
    return FitTextToWidth(text, maxWidth,
                          [this](const std::string& t) { return MeasureRichText(t).width(); });
}

}  // namespace kov

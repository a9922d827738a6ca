/*
 * Creates the program's main dialog from a registered template. On WM_INITDIALOG it sizes and
 * centres itself, records itself in g_hMainWnd, joins the message loop as filter and idle handler,
 * and shows the skin folder; WM_DESTROY leaves the loop. A skin reload copy-data resolves the
 * folder again. OK or Cancel destroys the window and posts a quit with exit code 1 or 2.
 */
#include "shell/standin_main_dlg.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include "config/skin_config.h"
#include "platform/center_window.h"
#include "platform/dialog_template.h"
#include "platform/message_map.h"
#include "platform/paint.h"
#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"

namespace kov {

namespace {
constexpr const char* kTitle = "KovU盘鉴定器";
}  // namespace

// The template is registered before the object exists, so creating the dialog from IDD_MAIN_WINDOW
// finds it.
std::unique_ptr<CDialogBase> CreateMainDialogObject() {
    CStandInMainDlg::RegisterTemplate();
    return std::make_unique<CStandInMainDlg>();
}

void CStandInMainDlg::RegisterTemplate() {
    DialogTemplate t;
    t.id = IDD_MAIN_WINDOW;
    t.child = false;
    t.visible = false;
    t.className = kMainWindowClass;
    t.caption = kTitle;
    t.fontFace = "MS Sans Serif";
    t.fontPoints = 8;
    // OnInitDialog replaces this size and the control rectangles with pixel sizes.
    t.size = QSize(382, 196);
    t.controls = {
        {kNoteLabel, ControlKind::Label,
         "临时主窗口：检测页面尚未加入此版本。\n\n"
         "此窗口只用于确认程序可以启动、只运行一个实例，并能接收换肤请求。",
         QRect(14, 30, 254, 60)},
        {kSkinLabel, ControlKind::Label, "", QRect(14, 100, 254, 40)},
        {IDCANCEL, ControlKind::PushButton, "关闭", QRect(200, 160, 60, 16)},
    };
    RegisterDialogTemplate(t);
}

CStandInMainDlg::CStandInMainDlg() : CDialogBase(IDD_MAIN_WINDOW) {}

bool CStandInMainDlg::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam, LRESULT& result) {
    static constexpr MessageEntry<CStandInMainDlg> kMap[] = {
        OnMessage<CStandInMainDlg>(WM_INITDIALOG, &CStandInMainDlg::OnInitDialog),
        OnMessage<CStandInMainDlg>(WM_DESTROY, &CStandInMainDlg::OnDestroy),
        OnMessage<CStandInMainDlg>(WM_PAINT, &CStandInMainDlg::OnPaint),
        OnMessage<CStandInMainDlg>(WM_NCHITTEST, &CStandInMainDlg::OnHitTest),
        OnMessage<CStandInMainDlg>(WM_COPYDATA, &CStandInMainDlg::OnCopyData),
        OnCommand<CStandInMainDlg>(IDOK, &CStandInMainDlg::OnOk),
        OnCommand<CStandInMainDlg>(IDCANCEL, &CStandInMainDlg::OnCancel),
    };
    return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
           CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

bool CStandInMainDlg::PreTranslateMessage(MSG*) {
    return false;
}
bool CStandInMainDlg::OnIdle() {
    return false;
}

LRESULT CStandInMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, bool&) {
    // The window is sized before centring, so CenterWindow works from the final 422 by 412 size.
    MoveWindow(m_hWnd, 0, 0, kWidth, kHeight, false);
    CenterWindow(m_hWnd);
    g_hMainWnd = m_hWnd;
    if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    // Pixel places, as every window of the program sets them.
    const int top = kCaptionBand;
    MoveWindow(GetDlgItem(m_hWnd, kNoteLabel), 24, top + 30, 374, 110);
    MoveWindow(GetDlgItem(m_hWnd, kSkinLabel), 24, top + 160, 374, 80);
    MoveWindow(GetDlgItem(m_hWnd, IDCANCEL), 302, kHeight - 50, 96, 30);
    SkinConfig config(AppModule().GetModuleInstance(), 1, 1);
    // Init passes false to GetSkinFolder, while the reload in OnCopyData passes true.
    m_skinFolder = QString::fromStdString(config.GetSkinFolder(false));
    ShowSkinFolder();
    return 1;
}

LRESULT CStandInMainDlg::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
    if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    // Reported as not handled, so the rest of the dispatch still sees WM_DESTROY.
    handled = false;
    return 0;
}

LRESULT CStandInMainDlg::OnPaint(UINT, WPARAM wParam, LPARAM, bool&) {
    QPainter* p = PainterFromDc(static_cast<DcHandle>(wParam));
    // Without a painter for the DC in wParam nothing is drawn.
    if (!p)
        return 0;
    const QRect client = GetClientRect(m_hWnd);
    p->fillRect(client, QColor(0xF4, 0xF6, 0xF9));
    p->fillRect(QRect(0, 0, client.width(), kCaptionBand), QColor(0x2B, 0x6C, 0xC4));
    p->setPen(Qt::white);
    QFont font = p->font();
    font.setBold(true);
    p->setFont(font);
    p->drawText(QRect(10, 0, client.width() - 20, kCaptionBand), Qt::AlignVCenter,
                QString::fromUtf8(kTitle));
    p->setPen(QColor(0x2B, 0x6C, 0xC4));
    // Shrunk by one pixel so that the one-pixel outline, which is drawn right of and below the
    // rectangle's edge, stays inside the client area.
    p->drawRect(client.adjusted(0, 0, -1, -1));
    return 0;
}

// While the main window is active, each hit test starts a caption drag at the point in lParam, yet
// the answer stays HTCLIENT.
LRESULT CStandInMainDlg::OnHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
    // Pressing anywhere on the main window moves it while it is the active window.
    if (GetActiveWindow() == g_hMainWnd)
        SendMessage(g_hMainWnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lParam);
    return HTCLIENT;
}

LRESULT CStandInMainDlg::OnCopyData(UINT, WPARAM, LPARAM lParam, bool&) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Any other code is ignored but still answered with 1.
    if (cds && cds->dwData == kSkinReloadCopyData) {
        // Redraw stays off while the label changes; then one RedrawWindow repaints the whole
        // window.
        SendMessage(m_hWnd, WM_SETREDRAW, 0, 0);
        SkinConfig config(AppModule().GetModuleInstance(), 1, 1);
        m_skinFolder = QString::fromStdString(config.GetSkinFolder(true));
        ++m_skinReloads;
        ShowSkinFolder();
        SendMessage(m_hWnd, WM_SETREDRAW, 1, 0);
        RedrawWindow(m_hWnd);
    }
    return 1;
}

LRESULT CStandInMainDlg::OnOk(WORD, WORD, WindowHandle, bool&) {
    CloseMainWindow(1);
    return 0;
}

LRESULT CStandInMainDlg::OnCancel(WORD, WORD, WindowHandle, bool&) {
    ShowWindow(m_hWnd, SW_HIDE);
    CloseMainWindow(2);
    return 0;
}

// DestroyWindow runs OnDestroy, which leaves the message loop, before the quit is posted with the
// exit code.
void CStandInMainDlg::CloseMainWindow(int exitCode) {
    DestroyWindow(m_hWnd);
    PostQuitMessage(exitCode);
}

void CStandInMainDlg::ShowSkinFolder() {
    SetWindowText(GetDlgItem(m_hWnd, kSkinLabel), QString::fromUtf8("皮肤目录：") + m_skinFolder);
}

}  // namespace kov

// The window layer on Win32. Windows are real windows of the layer's window classes; a
// handle is the HWND. The window procedure gives every message to the window object's table
// as the Qt layer does, with the same conventions:
// - paints go to the table as WM_ERASEBKGND and WM_PAINT with a paint context (paint.h) in
//   wParam, drawn on the window's own off-screen surface, which keeps what was drawn before;
//   the screen gets the surface over what the parents show behind the window, so that child
//   windows show their parent through their transparent parts, as toolkit widgets do;
// - a left press asks the table WM_NCHITTEST and, on HTCAPTION, becomes WM_NCLBUTTONDOWN,
//   whose default starts moving the top-level window; the system itself never sees a
//   caption, so a page answering HTCAPTION never moves inside its parent;
// - WM_CREATE reaches the table once the window exists, from CWindowBase::Create, not from
//   inside CreateWindowExW.
#include "winapi/windows_h.h"

#include <algorithm>
#include <unordered_map>

#include "winapi/dialog.h"
#include "winapi/drag.h"
#include "winapi/paint.h"
#include "winapi/paint_win.h"
#include "winapi/popup_menu.h"
#include "winapi/soft_canvas.h"
#include "winapi/utf16_win.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace win32 {
namespace {

constexpr wchar_t kLayerClass[] = L"KovWindow";

// The plain window's background, the toolkit's light window colour.
constexpr Color kPlainWindowColor(239, 239, 239);

LRESULT CALLBACK LayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

std::unordered_map<HWND, WindowData>& Table() {
    static std::unordered_map<HWND, WindowData> table;
    return table;
}

// The entry of the window being made, handed to the window procedure at WM_NCCREATE.
thread_local WindowData* t_pending = nullptr;

DWORD g_uiThread = 0;

bool OnUiThread() {
    return g_uiThread != 0 && ::GetCurrentThreadId() == g_uiThread;
}

}  // namespace

// The native class of a window the program names by class: its own name, so that another
// process finds the window by it (a second start finds the first); the dialog class without
// a name of its own, and plain windows, are the layer's.
std::wstring NativeClassName(const std::string& className) {
    if (className.empty() || className == "#32770" || className == "KovWindow")
        return kLayerClass;
    return Widen(className);
}

bool EnsureNativeClass(const std::wstring& name) {
    static std::unordered_map<std::wstring, ATOM> atoms;
    auto it = atoms.find(name);
    if (it != atoms.end())
        return it->second != 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = LayerProc;
    wc.hInstance = Instance();
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr;  // every pixel is the layer's
    wc.lpszClassName = name.c_str();
    wc.hIcon = ::LoadIconW(Instance(), MAKEINTRESOURCEW(128));
    const ATOM atom = ::RegisterClassExW(&wc);
    atoms.emplace(name, atom);
    return atom != 0;
}

namespace {

Point ClientPoint(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessage(W(hwnd), msg, wParam, lParam);
}

// What the screen shows of a window: its own surface over what its parents show behind it,
// as a toolkit composes a widget over its parent. A top-level window's transparent pixels
// show the plain window colour.
Bitmap Composed(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    if (!d)
        return {};
    Bitmap screen(d->surface.width(), d->surface.height());
    SoftCanvas canvas(&screen, nullptr);
    WindowData* parent = d->info.child ? Data(d->info.parent) : nullptr;
    if (parent) {
        POINT at{0, 0};
        ::MapWindowPoints(H(hwnd), H(d->info.parent), &at, 1);
        const Bitmap behind = Composed(d->info.parent);
        canvas.SetBlendMode(BlendMode::Copy);
        canvas.DrawBitmap(Point(-at.x, -at.y), behind);
        canvas.SetBlendMode(BlendMode::Over);
    } else {
        screen.Fill(kPlainWindowColor);
    }
    canvas.DrawBitmap(Point(0, 0), d->surface);
    return screen;
}

void PaintNow(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hwnd, &ps);
    WindowData* d = Data(W(hwnd));
    if (d) {
        RECT client;
        ::GetClientRect(hwnd, &client);
        const Size size(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
        bool erase = d->erase;
        // The surface keeps what was drawn before, as a window's pixels do; a new one starts
        // transparent and is erased.
        if (d->surface.size() != size) {
            d->surface = Bitmap(size.width(), size.height());
            erase = true;
        }
        d->erase = false;
        const Rect rect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                        ps.rcPaint.bottom - ps.rcPaint.top);
        {
            PaintContextScope scope(W(hwnd), &d->surface, rect);
            if (erase)
                Dispatch(hwnd, WM_ERASEBKGND, scope.dc(), 0);
            Dispatch(hwnd, WM_PAINT, scope.dc(), 0);
        }
        if (Data(W(hwnd)))
            BlitSurface(hdc, Composed(W(hwnd)));
    }
    ::EndPaint(hwnd, &ps);
}

void MouseButton(HWND hwnd, UINT msg, LPARAM lParam) {
    const Point local = ClientPoint(lParam);
    if (msg == WM_LBUTTONDOWN) {
        POINT screen{local.x(), local.y()};
        ::ClientToScreen(hwnd, &screen);
        const LPARAM at = MAKELPARAM_XY(screen.x, screen.y);
        if (Dispatch(hwnd, WM_NCHITTEST, 0, at) == HTCAPTION) {
            Dispatch(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), at);
            return;
        }
    }
    Dispatch(hwnd, msg, 0, MAKELPARAM_XY(local.x(), local.y()));
}

void ControlMouse(HWND hwnd, WindowData* d, UINT msg, LPARAM lParam) {
    const bool clickable = d->kind == ControlKind::PushButton || d->kind == ControlKind::Link;
    if (!clickable)
        return;
    RECT client;
    ::GetClientRect(hwnd, &client);
    const Point p = ClientPoint(lParam);
    const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < client.right && p.y() < client.bottom;
    switch (msg) {
        case WM_MOUSEMOVE: {
            if (!d->hover) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                ::TrackMouseEvent(&track);
            }
            const bool changed = d->hover != inside;
            d->hover = inside;
            if (changed)
                InvalidateRect(W(hwnd), nullptr, true);
            break;
        }
        case WM_LBUTTONDOWN:
            d->pressed = true;
            ::SetCapture(hwnd);
            InvalidateRect(W(hwnd), nullptr, true);
            break;
        case WM_LBUTTONUP: {
            const bool click = d->pressed && inside;
            d->pressed = false;
            if (::GetCapture() == hwnd)
                ::ReleaseCapture();
            InvalidateRect(W(hwnd), nullptr, true);
            const HWND parent = ::GetParent(hwnd);
            if (click && parent && ::IsWindowEnabled(hwnd))
                SendMessage(W(parent), WM_COMMAND,
                            MAKEWPARAM(static_cast<WORD>(d->info.id), BN_CLICKED),
                            static_cast<LPARAM>(W(hwnd)));
            break;
        }
        default:
            break;
    }
}

// A window with a mouse hook: hover and pressed are tracked as for a push button, and the
// hook gets the input.
bool HookedMouse(HWND hwnd, WindowData* d, UINT msg, LPARAM lParam) {
    if (!d->mouse)
        return false;
    switch (msg) {
        case WM_MOUSEMOVE:
            if (!d->hover) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                ::TrackMouseEvent(&track);
                d->hover = true;
                InvalidateRect(W(hwnd), nullptr, true);
            }
            break;
        case WM_MOUSELEAVE:
            d->hover = false;
            InvalidateRect(W(hwnd), nullptr, true);
            break;
        case WM_LBUTTONDOWN:
            d->pressed = true;
            ::SetCapture(hwnd);
            InvalidateRect(W(hwnd), nullptr, true);
            break;
        case WM_LBUTTONUP:
            d->pressed = false;
            if (::GetCapture() == hwnd)
                ::ReleaseCapture();
            InvalidateRect(W(hwnd), nullptr, true);
            break;
        default:
            return false;
    }
    // The hook may destroy the window: the entry is not touched after it.
    const MouseHook hook = d->mouse;
    hook(W(hwnd), msg, msg == WM_MOUSELEAVE ? Point() : ClientPoint(lParam));
    return true;
}

LRESULT CALLBACK LayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE && t_pending) {
        Table()[hwnd] = std::move(*t_pending);
        t_pending = nullptr;
        WindowData& d = Table()[hwnd];
        if (d.object)
            d.object->m_hWnd = W(hwnd);
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    WindowData* d = Data(W(hwnd));
    if (!d)
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    if (HookedMouse(hwnd, d, msg, lParam))
        return 0;
    switch (msg) {
        case WM_CREATE:
            return 0;  // the table hears of it from CWindowBase::Create
        case WM_ERASEBKGND:
            d->erase = true;
            return 1;
        case WM_PAINT:
            PaintNow(hwnd);
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            if (d->isControl) {
                ControlMouse(hwnd, d, msg, lParam);
                return 0;
            }
            MouseButton(hwnd, msg, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (d->isControl)
                ControlMouse(hwnd, d, msg, lParam);
            return Dispatch(hwnd, msg, wParam, lParam);
        case WM_MOUSELEAVE:
            if (d->hover) {
                d->hover = false;
                InvalidateRect(W(hwnd), nullptr, true);
            }
            return 0;
        case WM_SETCURSOR:
            if (d->isControl && d->kind == ControlKind::Link) {
                ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
                return TRUE;
            }
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_SIZE:
            d->erase = true;
            return Dispatch(hwnd, msg, wParam, lParam);
        case WM_NCDESTROY: {
            CWindowBase* object = d->object;
            Table().erase(hwnd);
            if (object)
                object->DetachFromWindow(W(hwnd));
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        case WM_SHOWWINDOW:
            // ShowWindow announces a change to the table itself, once; the system's own
            // notices (a parent shown or hidden, a minimised owner) are not the program's.
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_TIMER:
        case WM_COMMAND:
        case WM_COPYDATA:
        case WM_CANCELMODE:
        case WM_DEVICECHANGE:
        case WM_KEYDOWN:
        case WM_KEYUP:
            return Dispatch(hwnd, msg, wParam, lParam);
        default:
            // The program's own messages (WM_USER and above) and anything a table may
            // answer; the rest falls to the system's default.
            if (msg >= WM_USER && msg < 0xC000)
                return Dispatch(hwnd, msg, wParam, lParam);
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

WindowData* Data(WindowHandle hwnd) {
    if (!hwnd || !OnUiThread())
        return nullptr;
    auto it = Table().find(H(hwnd));
    return it == Table().end() ? nullptr : &it->second;
}

HINSTANCE Instance() {
    return ::GetModuleHandleW(nullptr);
}

WindowHandle CreateLayerWindow(WindowData data, DWORD style, DWORD exStyle, const Rect& rect,
                               WindowHandle parent) {
    if (g_uiThread == 0)
        g_uiThread = ::GetCurrentThreadId();
    const std::wstring className = NativeClassName(data.info.className);
    if (!OnUiThread() || !EnsureNativeClass(className))
        return 0;
    const std::wstring title = Widen(data.text);
    t_pending = &data;
    HWND hwnd =
        ::CreateWindowExW(exStyle, className.c_str(), title.c_str(), style, rect.x(), rect.y(),
                          rect.width(), rect.height(), H(parent), nullptr, Instance(), nullptr);
    t_pending = nullptr;
    return W(hwnd);
}

}  // namespace win32

using namespace win32;

// ---- CWindowBase ----

CWindowBase::~CWindowBase() {
    if (m_hWnd && Data(m_hWnd) && Data(m_hWnd)->object == this)
        DestroyWindow(m_hWnd);
}

WindowHandle CWindowBase::Attach(HostWidget*, const WindowInfo&) {
    return 0;  // the Win32 layer ties objects to windows as it makes them
}

WindowHandle CWindowBase::Create(WindowHandle parent, const Rect& rect, int id, bool visible) {
    if (!IsWindow(parent) || m_hWnd)
        return 0;
    WindowData data;
    data.object = this;
    data.info.className = "KovWindow";
    data.info.id = id;
    data.info.parent = parent;
    data.info.child = true;
    data.font = GetWindowFont(parent);
    const WindowHandle hwnd =
        CreateLayerWindow(std::move(data), WS_CHILD | WS_CLIPSIBLINGS, 0, rect, parent);
    if (!hwnd)
        return 0;
    ::SetWindowLongPtrW(H(hwnd), GWLP_ID, id);
    if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (!IsWindow(hwnd))
        return 0;
    if (visible)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// ---- messages ----

bool IsWindow(WindowHandle hwnd) {
    return hwnd && ::IsWindow(H(hwnd));
}

bool PostMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return hwnd && ::PostMessageW(H(hwnd), msg, wParam, lParam);
}

LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* d = Data(hwnd);
    if (!d) {
        // Another program's window, or a window of another thread: only WM_COPYDATA is
        // ever sent there (a second start hands its request to the first).
        if (hwnd && msg == WM_COPYDATA && ::IsWindow(H(hwnd)))
            return ::SendMessageW(H(hwnd), msg, wParam, lParam);
        return 0;
    }
    if (CWindowBase* object = d->object) {
        LRESULT result = 0;
        if (object->ProcessWindowMessage(hwnd, msg, wParam, lParam, result))
            return result;
        // The handler may have destroyed the window and with it the object's tie.
        d = Data(hwnd);
        if (!d || d->object != object)
            return 0;
        return object->DefWindowProc(msg, wParam, lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProc(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* d = Data(hwnd);
    if (!d)
        return 0;
    switch (msg) {
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_NCLBUTTONDOWN:
            if (static_cast<LRESULT>(wParam) == HTCAPTION)
                BeginWindowMove(hwnd, Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_ERASEBKGND: {
            Canvas* canvas = CanvasFromDc(static_cast<DcHandle>(wParam));
            if (canvas && d->background) {
                const BackgroundPainter painter = d->background;
                painter(*canvas);
                return 1;
            }
            if (!canvas)
                return 0;
            // Windows are filled with the plain window colour; controls stay transparent over
            // the window they are in.
            canvas->Save();
            canvas->SetBlendMode(BlendMode::Copy);
            canvas->FillRect(Rect(Point(0, 0), canvas->SurfaceSize()),
                             d->isControl ? Color::Transparent() : kPlainWindowColor);
            canvas->Restore();
            return 1;
        }
        case WM_PAINT:
            if (d->isControl || d->painter) {
                if (Canvas* canvas = CanvasFromDc(static_cast<DcHandle>(wParam))) {
                    ControlLook look{d->kind, d->hover, d->pressed,
                                     ::IsWindowEnabled(H(hwnd)) != 0};
                    if (d->painter) {
                        const ControlPainter painter = d->painter;
                        painter(hwnd, *canvas, look);
                    } else {
                        PaintControlDefault(hwnd, *canvas, look);
                    }
                }
            }
            return 0;
        case WM_CANCELMODE:
            CancelActivePopupMenu();
            if (::GetCapture() == H(hwnd))
                ::ReleaseCapture();
            return 0;
        case WM_SETREDRAW:
            ::DefWindowProcW(H(hwnd), WM_SETREDRAW, wParam, 0);
            return 0;
        case WM_CLOSE:
            if (d->info.dialog)
                SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            else
                DestroyWindow(hwnd);
            return 0;
        case WM_COMMAND:
            // A modal dialog's keys and its close box end it when its table does not.
            return 0;
        default:
            return 0;
    }
}

// ---- lifetime, visibility, placement ----

bool DestroyWindow(WindowHandle hwnd) {
    if (!Data(hwnd))
        return false;
    return ::DestroyWindow(H(hwnd)) != 0;
}

bool ShowWindow(WindowHandle hwnd, int showCmd) {
    WindowData* d = Data(hwnd);
    if (!d)
        return false;
    const bool wasVisible = (::GetWindowLongPtrW(H(hwnd), GWL_STYLE) & WS_VISIBLE) != 0;
    const bool show = showCmd != SW_HIDE;
    if (show != wasVisible) {
        // Announced before it happens; the system's own notice is not given to the table
        // a second time.
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (!Data(hwnd))
            return wasVisible;
    }
    const bool top = !d->info.child;
    int cmd = showCmd;
    if (!top && (cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE ||
                 cmd == SW_SHOWMAXIMIZED))
        cmd = SW_SHOW;
    ::ShowWindow(H(hwnd), cmd);
    if (show)
        ::RedrawWindow(H(hwnd), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return wasVisible;
}

bool IsWindowVisible(WindowHandle hwnd) {
    return Data(hwnd) && ::IsWindowVisible(H(hwnd));
}

bool IsIconic(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d && !d->info.child && ::IsIconic(H(hwnd));
}

bool EnableWindow(WindowHandle hwnd, bool enable) {
    if (!Data(hwnd))
        return false;
    const bool wasDisabled = ::EnableWindow(H(hwnd), enable ? TRUE : FALSE) != 0;
    InvalidateRect(hwnd, nullptr, true);
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle hwnd) {
    return Data(hwnd) && ::IsWindowEnabled(H(hwnd));
}

bool MoveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint) {
    if (!Data(hwnd))
        return false;
    return ::MoveWindow(H(hwnd), x, y, width, height, repaint ? TRUE : FALSE) != 0;
}

Rect GetWindowRect(WindowHandle hwnd) {
    RECT r;
    if (!Data(hwnd) || !::GetWindowRect(H(hwnd), &r))
        return {};
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect GetClientRect(WindowHandle hwnd) {
    RECT r;
    if (!Data(hwnd) || !::GetClientRect(H(hwnd), &r))
        return {};
    return {0, 0, r.right, r.bottom};
}

WindowHandle GetParent(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d ? d->info.parent : 0;
}

std::vector<WindowHandle> GetChildWindows(WindowHandle parent) {
    std::vector<WindowHandle> out;
    if (!Data(parent))
        return out;
    // A child window is made at the bottom of its siblings, as the dialog manager makes a
    // template's controls: from the top, the order is the order of creation, which the
    // program expects.
    for (HWND child = ::GetWindow(H(parent), GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (Data(W(child)))
            out.push_back(W(child));
    }
    return out;
}

WindowHandle GetDlgItem(WindowHandle dialog, int id) {
    for (WindowHandle child : GetChildWindows(dialog)) {
        WindowData* d = Data(child);
        if (d && d->info.id == id)
            return child;
    }
    return 0;
}

int GetDlgCtrlID(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d && d->info.child ? d->info.id : 0;
}

bool SetWindowText(WindowHandle hwnd, const std::string& text) {
    WindowData* d = Data(hwnd);
    if (!d)
        return false;
    d->text = text;
    ::SetWindowTextW(H(hwnd), Widen(text).c_str());
    if (d->isControl)
        InvalidateRect(hwnd, nullptr, true);
    return true;
}

std::string GetWindowText(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d ? d->text : std::string();
}

std::string GetClassName(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d ? d->info.className : std::string();
}

bool SetPictureImage(WindowHandle hwnd, const Bitmap& image) {
    WindowData* d = Data(hwnd);
    if (!d || !d->isControl || d->kind != ControlKind::Picture)
        return false;
    d->picture = image;
    InvalidateRect(hwnd, nullptr, true);
    return true;
}

Point MapWindowPoint(WindowHandle from, WindowHandle to, const Point& point) {
    POINT p{point.x(), point.y()};
    ::MapWindowPoints(from ? H(from) : HWND_DESKTOP, to ? H(to) : HWND_DESKTOP, &p, 1);
    return {p.x, p.y};
}

bool IsChild(WindowHandle ancestor, WindowHandle hwnd) {
    for (WindowHandle h = GetParent(hwnd); h; h = GetParent(h)) {
        WindowData* d = Data(h);
        if (h == ancestor)
            return true;
        if (!d || !d->info.child)
            return false;
    }
    return false;
}

Font GetWindowFont(WindowHandle hwnd) {
    WindowData* d = Data(hwnd);
    return d && !d->font.families.empty() ? d->font : DefaultFont();
}

// ---- activation ----

WindowHandle GetActiveWindow() {
    return Data(W(::GetActiveWindow())) ? W(::GetActiveWindow()) : 0;
}

bool SetForegroundWindow(WindowHandle hwnd) {
    if (!Data(hwnd))
        return false;
    HWND top = ::GetAncestor(H(hwnd), GA_ROOT);
    ::BringWindowToTop(top);
    ::SetForegroundWindow(top);
    return true;
}

WindowHandle FindWindow(const std::string& className, const std::string* title) {
    // Another process's window of the class too: the system knows it by the same name.
    const std::wstring wideTitle = title ? Widen(*title) : std::wstring();
    return W(
        ::FindWindowW(NativeClassName(className).c_str(), title ? wideTitle.c_str() : nullptr));
}

// ---- painting and timers ----

bool InvalidateRect(WindowHandle hwnd, const Rect* rect, bool erase) {
    if (!Data(hwnd))
        return false;
    RECT r;
    if (rect)
        r = RECT{rect->left(), rect->top(), rect->left() + rect->width(),
                 rect->top() + rect->height()};
    // Children draw the parent behind themselves, so they are drawn anew with it.
    return ::RedrawWindow(H(hwnd), rect ? &r : nullptr, nullptr,
                          RDW_INVALIDATE | RDW_ALLCHILDREN | (erase ? RDW_ERASE : 0)) != 0;
}

bool SetBackgroundPainter(WindowHandle hwnd, BackgroundPainter painter) {
    WindowData* d = Data(hwnd);
    if (!d)
        return false;
    d->background = std::move(painter);
    return true;
}

bool UpdateWindow(WindowHandle hwnd) {
    return Data(hwnd) && ::RedrawWindow(H(hwnd), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool RedrawWindow(WindowHandle hwnd) {
    return Data(hwnd) &&
           ::RedrawWindow(H(hwnd), nullptr, nullptr,
                          RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW) != 0;
}

std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, UINT elapseMs) {
    if (!Data(hwnd))
        return 0;
    return ::SetTimer(H(hwnd), id, std::max<UINT>(elapseMs, USER_TIMER_MINIMUM), nullptr);
}

bool KillTimer(WindowHandle hwnd, std::uintptr_t id) {
    return Data(hwnd) && ::KillTimer(H(hwnd), id);
}

}  // namespace kov

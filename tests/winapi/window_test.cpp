// Windows and their messages: message tables before the base and default processing,
// commands from controls, visibility notices, timers, painting, hit test and dragging,
// closing and destruction.
#include "winapi/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/controls.h"
#include "winapi/drag.h"
#include "winapi/message_map.h"
#include "winapi/paint.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

using test::PumpPending;
using test::PumpUntil;
using test::RecordingDialog;

// Three private message numbers above WM_USER; the two dialog classes below map them differently,
// so each handler returns a distinct value and logs its own name, and every send shows which table
// claimed it.
constexpr UINT kMsgA = WM_USER + 10;
constexpr UINT kMsgB = WM_USER + 11;
constexpr UINT kMsgC = WM_USER + 12;

// A dialog whose own table is searched first; only when that table does not claim a message does
// it fall through to CDialogBase's processing.
class BaseDlg : public CDialogBase {
public:
    BaseDlg() : CDialogBase(test::kTopTemplate) {}
    bool ProcessWindowMessage(WindowHandle h, UINT m, WPARAM w, LPARAM l, LRESULT& r) override {
        // The table is static constexpr, so it is built once and shared by every BaseDlg; the
        // command range covers the test's command 121, and 120 as well, but DerivedDlg's own entry
        // for 120 is searched before this range is reached.
        static constexpr MessageEntry<BaseDlg> kMap[] = {
            OnMessage<BaseDlg>(kMsgA, &BaseDlg::OnA),
            OnMessage<BaseDlg>(kMsgC, &BaseDlg::OnC),
            OnCommandRange<BaseDlg>(100, 150, &BaseDlg::OnRange),
        };
        // The short-circuit || means CDialogBase only sees messages that no entry of kMap handled.
        return DispatchMessageMap(this, kMap, m, w, l, r) ||
               CDialogBase::ProcessWindowMessage(h, m, w, l, r);
    }
    // Log of handler names in call order; the test clears it before each send and compares it
    // afterwards.
    std::vector<std::string> calls;

private:
    // Returns 1, but DerivedDlg maps kMsgA itself, so the test never sees this value.
    LRESULT OnA(UINT, WPARAM, LPARAM, bool&) {
        calls.push_back("base A");
        return 1;
    }
    // Returns 3, which the test expects for kMsgC because DerivedDlg's handler passes the message
    // on and this one answers it.
    LRESULT OnC(UINT, WPARAM, LPARAM, bool&) {
        calls.push_back("base C");
        return 3;
    }
    // For WM_COMMAND, id is the low word of wParam and code the high word: MAKEWPARAM(121, 7) is
    // logged as "base range 121/7".
    LRESULT OnRange(WORD code, WORD id, WindowHandle, bool&) {
        calls.push_back("base range " + std::to_string(id) + "/" + std::to_string(code));
        return 0;
    }
};

// Adds its own table in front of BaseDlg's, so its entries shadow the base's entries for the same
// message.
class DerivedDlg : public BaseDlg {
public:
    bool ProcessWindowMessage(WindowHandle h, UINT m, WPARAM w, LPARAM l, LRESULT& r) override {
        static constexpr MessageEntry<DerivedDlg> kMap[] = {
            OnMessage<DerivedDlg>(kMsgA, &DerivedDlg::OnA),
            OnMessage<DerivedDlg>(kMsgB, &DerivedDlg::OnB),
            OnMessage<DerivedDlg>(kMsgC, &DerivedDlg::OnCPassOn),
            OnCommand<DerivedDlg>(120, &DerivedDlg::OnCommand120),
        };
        // Same order as the base: this table first, then BaseDlg's table, then CDialogBase.
        return DispatchMessageMap(this, kMap, m, w, l, r) ||
               BaseDlg::ProcessWindowMessage(h, m, w, l, r);
    }

private:
    LRESULT OnA(UINT, WPARAM, LPARAM, bool&) {
        calls.push_back("derived A");
        return 10;
    }
    LRESULT OnB(UINT, WPARAM, LPARAM, bool&) {
        calls.push_back("derived B");
        return 20;
    }
    // Setting handled to false makes the dispatch keep searching, so this handler's 99 is
    // discarded and BaseDlg's OnC supplies the result 3.
    LRESULT OnCPassOn(UINT, WPARAM, LPARAM, bool& handled) {
        calls.push_back("derived C");
        handled = false;
        return 99;
    }
    // Claims command 120 before BaseDlg's range entry can, so that command logs only "derived
    // 120".
    LRESULT OnCommand120(WORD, WORD, WindowHandle, bool&) {
        calls.push_back("derived 120");
        return 0;
    }
};

// SetUp registers the test dialog templates that every Create below needs; TearDown pumps pending
// events so that work queued during one test is done before the next test starts.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { test::RegisterTestTemplates(); }
    void TearDown() override { PumpPending(); }
};

TEST_F(WindowTest, MessageTablesRunDerivedFirstThenBaseThenDefault) {
    DerivedDlg dlg;
    // Create(0) makes a top-level dialog; 0 means creation failed.
    const WindowHandle h = dlg.Create(0);
    ASSERT_NE(h, 0u);
    struct Case {
        UINT msg;
        WPARAM wParam;
        LRESULT expected;
        std::vector<std::string> calls;
    };
    // Each case sends one message and expects the result and the exact handler log; the WM_USER +
    // 99 case shows that an unmapped private message yields 0 with no handler called.
    const Case cases[] = {
        {kMsgA, 0, 10, {"derived A"}},           // derived hides the base's handler
        {kMsgB, 0, 20, {"derived B"}},           // only the derived class knows it
        {kMsgC, 0, 3, {"derived C", "base C"}},  // derived passes it on
        {WM_COMMAND, MAKEWPARAM(120, 0), 0, {"derived 120"}},
        {WM_COMMAND, MAKEWPARAM(121, 7), 0, {"base range 121/7"}},
        {WM_NCHITTEST, 0, HTCLIENT, {}},  // nobody: default processing
        {WM_USER + 99, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Cleared per case, so each expectation holds only the handlers of one send.
        dlg.calls.clear();
        EXPECT_EQ(SendMessage(h, c.msg, c.wParam, 0), c.expected) << c.msg;
        EXPECT_EQ(dlg.calls, c.calls) << c.msg;
    }
    DestroyWindow(h);
}

// A button clicked in code and a link pressed with synthetic mouse events both arrive at the page
// that owns them, never at the top-level dialog.
TEST_F(WindowTest, ControlsReportClicksAsCommandsToTheirDialog) {
    RecordingDialog top(test::kTopTemplate);
    ASSERT_NE(top.Create(0), 0u);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle hPage = page.Create(top.m_hWnd);
    ShowWindow(top.m_hWnd, SW_SHOW);
    ShowWindow(hPage, SW_SHOW);
    const WindowHandle button = GetDlgItem(hPage, test::kButtonId);
    const WindowHandle link = GetDlgItem(hPage, test::kLinkId);

    // A QPushButton click is enough for the button, while the link needs a left press and release
    // pair at (3, 3), inside the widget.
    static_cast<QPushButton*>(WidgetFromHandle(button))->click();
    QWidget* linkWidget = WidgetFromHandle(link);
    const QPointF inside(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, inside, linkWidget->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, linkWidget->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(linkWidget, &press);
    QApplication::sendEvent(linkWidget, &release);

    // The button's command comes first because it was clicked first; lParam carries the control's
    // handle and the high word of wParam carries the notification code.
    const auto commands = page.Only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(LOWORD(commands[0].wParam), test::kButtonId);
    EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
    EXPECT_EQ(static_cast<WindowHandle>(commands[0].lParam), button);
    EXPECT_EQ(LOWORD(commands[1].wParam), test::kLinkId);
    EXPECT_EQ(static_cast<WindowHandle>(commands[1].lParam), link);
    EXPECT_TRUE(top.Only(WM_COMMAND).empty());
    DestroyWindow(top.m_hWnd);
}

// Each case creates one kind of control on the shown top-level window and checks its id, parent,
// class name, geometry, visibility and text.
TEST_F(WindowTest, CreateControlMakesAChildWindowThatReportsToItsParent) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    ShowWindow(hTop, SW_SHOW);
    struct Case {
        ControlKind kind;
        int id;
        bool visible;
        const char* className;
    };
    // The label is created hidden to show that the visible flag is honoured; the other kinds are
    // created visible.
    const Case cases[] = {
        {ControlKind::PushButton, 301, true, "Button"},
        {ControlKind::Label, 302, false, "Static"},
        {ControlKind::Link, 303, true, "HyperLink"},
        {ControlKind::Picture, 304, true, "SimpleShape"},
    };
    for (const Case& c : cases) {
        const WindowHandle h =
            CreateControl(hTop, c.kind, c.id, "重测", Rect(12, 14, 80, 24), c.visible);
        ASSERT_NE(h, 0u) << c.id;
        EXPECT_EQ(GetDlgItem(hTop, c.id), h);
        EXPECT_EQ(GetParent(h), hTop);
        EXPECT_EQ(GetClassName(h), c.className);
        EXPECT_EQ(WidgetFromHandle(h)->geometry(), QRect(12, 14, 80, 24));
        EXPECT_EQ(IsWindowVisible(h), c.visible) << c.id;
        // A picture control is not checked for its text.
        if (c.kind != ControlKind::Picture) {
            EXPECT_EQ(GetWindowText(h), "重测");
        }
    }
    // The new push button reports to hTop, its parent, with its own id and handle.
    static_cast<QPushButton*>(WidgetFromHandle(GetDlgItem(hTop, 301)))->click();
    const auto commands = top.Only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 301);
    EXPECT_EQ(static_cast<WindowHandle>(commands[0].lParam), GetDlgItem(hTop, 301));

    DestroyWindow(hTop);
    // hTop is stale after DestroyWindow, so CreateControl refuses and returns 0.
    EXPECT_EQ(CreateControl(hTop, ControlKind::PushButton, 305, "x", Rect(0, 0, 5, 5)), 0u)
        << "no parent, no control";
}

TEST_F(WindowTest, TheWindowTreeAnswersChildrenAncestorsPlacesAndFonts) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle hPage = page.Create(hTop);
    RecordingDialog popup(test::kTopTemplate);
    // Created with hTop as its owner but not as its child, so IsChild must answer false for it.
    const WindowHandle hPopup = popup.Create(hTop);  // owned, not a child
    MoveWindow(hTop, 100, 50, 300, 200);
    MoveWindow(hPage, 20, 10, 250, 150);
    const WindowHandle label = GetDlgItem(hPage, test::kLabelId);
    const WindowHandle button = GetDlgItem(hPage, test::kButtonId);
    const WindowHandle picture = GetDlgItem(hPage, test::kPictureId);
    const WindowHandle link = GetDlgItem(hPage, test::kLinkId);

    // The expected order is label, button, picture, link; a control has no child windows.
    EXPECT_EQ(GetChildWindows(hPage), (std::vector<WindowHandle>{label, button, picture, link}));
    EXPECT_EQ(GetChildWindows(hTop), (std::vector<WindowHandle>{hPage}));
    EXPECT_TRUE(GetChildWindows(button).empty());

    struct Ancestry {
        WindowHandle ancestor;
        WindowHandle hwnd;
        bool child;
    };
    // IsChild is true for a direct child and for a grandchild, and false for the reverse relation,
    // for a window and itself, for an owned popup, for a sibling, and for a null ancestor.
    const Ancestry ancestry[] = {
        {hPage, button, true}, {hTop, button, true},  {hTop, hPage, true},    {hPage, hTop, false},
        {hTop, hTop, false},   {hTop, hPopup, false}, {button, label, false}, {0, button, false},
    };
    for (const Ancestry& a : ancestry)
        EXPECT_EQ(IsChild(a.ancestor, a.hwnd), a.child) << a.ancestor << " " << a.hwnd;

    // The button sits at (6, 32) in the page, the page at (20, 10) in the top-level window.
    EXPECT_EQ(MapWindowPoint(button, hPage, Point(1, 2)), Point(7, 34));
    // Adding the page's (20, 10) to (7, 34) gives (27, 44); the next line maps that back to (1,
    // 2).
    EXPECT_EQ(MapWindowPoint(button, hTop, Point(1, 2)), Point(27, 44));
    EXPECT_EQ(MapWindowPoint(hTop, button, Point(27, 44)), Point(1, 2));
    // A handle of 0 stands for the screen, so mapping to or from 0 must agree with Qt's own
    // mapToGlobal for the button.
    const Point onScreen = FromQt(WidgetFromHandle(button)->mapToGlobal(QPoint(1, 2)));
    EXPECT_EQ(MapWindowPoint(button, 0, Point(1, 2)), onScreen);
    EXPECT_EQ(MapWindowPoint(0, button, onScreen), Point(1, 2));

    // Controls draw with their dialog's template font; a link underlines it.
    const Font pageFont = GetWindowFont(hPage);
    ASSERT_FALSE(pageFont.families.empty());
    // The family comes from the template's fontFace and the size from the pixel size Qt resolves
    // for the page's font.
    EXPECT_EQ(pageFont.families.front(), FindDialogTemplate(test::kPageTemplate)->fontFace);
    EXPECT_EQ(pageFont.pixelSize, QFontInfo(WidgetFromHandle(hPage)->font()).pixelSize());
    // A label uses the page's font unchanged; only the link adds an underline.
    EXPECT_EQ(GetWindowFont(label), pageFont);
    EXPECT_TRUE(GetWindowFont(link).underline);
    EXPECT_FALSE(pageFont.underline);

    DestroyWindow(hTop);
    // After destruction every query degrades instead of failing: no children, no ancestry, an
    // identity point mapping and the default font.
    EXPECT_TRUE(GetChildWindows(hPage).empty());
    EXPECT_FALSE(IsChild(hTop, button));
    EXPECT_EQ(MapWindowPoint(button, 0, Point(1, 2)), Point(1, 2)) << "a stale window maps nothing";
    EXPECT_EQ(GetWindowFont(button), DefaultFont());
}

// ShowWindow returns the visibility before the call, and WM_SHOWWINDOW is sent only when that
// visibility actually changes; wParam is 1 for show and 0 for hide.
TEST_F(WindowTest, ShowWindowAnnouncesOnlyRealChangesOfVisibility) {
    RecordingDialog top(test::kTopTemplate);
    ASSERT_NE(top.Create(0), 0u);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle h = page.Create(top.m_hWnd);
    // Creating the page sends no WM_SHOWWINDOW because the page starts hidden.
    EXPECT_TRUE(page.Only(WM_SHOWWINDOW).empty()) << "pages are created hidden";

    bool visibleDuringNotice = true;
    // The handler records the page's visibility at the moment of the notice and returns false, so
    // default processing still runs.
    page.handlers[WM_SHOWWINDOW] = [&](WPARAM, LPARAM, LRESULT&) {
        visibleDuringNotice = !WidgetFromHandle(h)->isHidden();
        return false;
    };
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));  // was hidden
    EXPECT_FALSE(visibleDuringNotice) << "the notice comes before the window is shown";
    EXPECT_TRUE(ShowWindow(h, SW_SHOW));  // already shown: no notice
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));  // already hidden: no notice
    const auto notices = page.Only(WM_SHOWWINDOW);
    // Four calls but only two changes, hence two notices: one show, then one hide.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].wParam, 1u);
    EXPECT_EQ(notices[1].wParam, 0u);
    // A shown page inside a hidden parent is not visible on screen yet.
    ShowWindow(h, SW_SHOW);
    // IsWindowVisible also requires every ancestor to be shown, so the page counts as visible only
    // after its parent is shown.
    EXPECT_FALSE(IsWindowVisible(h));
    ShowWindow(top.m_hWnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(h));
    DestroyWindow(top.m_hWnd);
}

TEST_F(WindowTest, TimersDeliverTheirIdsUntilKilled) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    // SetTimer returns the timer id on success; both timers fire every 5 ms.
    EXPECT_EQ(SetTimer(h, 1, 5), 1u);
    EXPECT_EQ(SetTimer(h, 2, 5), 2u);
    ASSERT_TRUE(PumpUntil([&] {
        int one = 0, two = 0;
        // Any id other than 1 is counted as timer 2.
        for (const auto& t : dlg.Only(WM_TIMER))
            (t.wParam == 1 ? one : two)++;
        return one >= 3 && two >= 3;
    }));
    // Killing an id that is already gone returns false.
    EXPECT_TRUE(KillTimer(h, 1));
    EXPECT_FALSE(KillTimer(h, 1));
    // Any WM_TIMER already queued for id 1 is delivered before the log is cleared, so only timer 2
    // can appear afterwards.
    PumpPending();
    dlg.log.clear();
    ASSERT_TRUE(PumpUntil([&] { return dlg.Only(WM_TIMER).size() >= 3; }));
    for (const auto& t : dlg.Only(WM_TIMER))
        EXPECT_EQ(t.wParam, 2u);
    DestroyWindow(h);
    // A destroyed window cannot get a timer; 0 means failure.
    EXPECT_EQ(SetTimer(h, 3, 5), 0u);
}

// The pixel of a grabbed top-level window at a point.
QColor PixelAt(WindowHandle top, QPoint p) {
    // grab renders the whole top-level widget to an image, so p is in the top-level window's
    // client coordinates.
    return WidgetFromHandle(top)->grab().toImage().pixelColor(p);
}

// The page sits at (10, 10) in the top-level window, so the top-level pixel (15, 15) is page pixel
// (5, 5), inside the handler's 20x20 fill, and (60, 60) is page pixel (50, 50), where only the
// erased green background shows.
TEST_F(WindowTest, PaintErasesThenPaintsOnTheWindowsOwnSurface) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    QWidget* topWidget = WidgetFromHandle(hTop);
    QPalette blue = topWidget->palette();
    blue.setColor(QPalette::Window, Qt::blue);
    topWidget->setPalette(blue);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle h = page.Create(hTop);
    QWidget* pageWidget = WidgetFromHandle(h);
    QPalette green = pageWidget->palette();
    green.setColor(QPalette::Window, Qt::green);
    pageWidget->setPalette(green);
    // The controls are hidden so that none of them covers the sampled pixels.
    for (WindowHandle c : {test::kLabelId, test::kButtonId, test::kPictureId, test::kLinkId})
        ShowWindow(GetDlgItem(h, static_cast<int>(c)), SW_HIDE);
    MoveWindow(h, 10, 10, 100, 80);
    ShowWindow(h, SW_SHOW);
    ShowWindow(hTop, SW_SHOW);
    // Immediate repaints need a window the platform has exposed.
    ASSERT_TRUE(PumpUntil([&] { return topWidget->windowHandle()->isExposed(); }));

    // Captured by reference, so every later change of fill shows in the next paint.
    QColor fill = Qt::red;
    // Returning true marks WM_PAINT as handled; the handler draws through the canvas behind the DC
    // in wParam.
    page.handlers[WM_PAINT] = [&](WPARAM dc, LPARAM, LRESULT&) {
        CanvasFromDc(dc)->FillRect(Rect(0, 0, 20, 20), FromQt(fill));
        return true;
    };
    // Default erasing fills the page's background, the handler paints on top.
    EXPECT_EQ(PixelAt(hTop, {15, 15}), QColor(Qt::red));
    // The grab itself makes the page erase and paint, because the handler was set only after the
    // window was exposed.
    EXPECT_EQ(PixelAt(hTop, {60, 60}), QColor(Qt::green));
    auto msgs = page.Messages();
    // WM_PAINT must come after WM_ERASEBKGND in the page's log.
    auto erase = std::find(msgs.begin(), msgs.end(), WM_ERASEBKGND);
    ASSERT_NE(erase, msgs.end());
    EXPECT_NE(std::find(erase, msgs.end(), WM_PAINT), msgs.end());
    const auto erases = page.Only(WM_ERASEBKGND);
    const auto paints = page.Only(WM_PAINT);
    // Both messages carry the same DC value, and once the paint ends that DC no longer resolves to
    // a canvas.
    EXPECT_EQ(erases.back().wParam, paints.back().wParam) << "one context for both";
    EXPECT_EQ(CanvasFromDc(paints.back().wParam), nullptr) << "a context lives one paint";

    // An invalidation without erasing keeps what the surface held.
    page.log.clear();
    fill = Qt::yellow;
    // The false argument asks for no erase, so UpdateWindow produces a WM_PAINT without a
    // WM_ERASEBKGND.
    InvalidateRect(h, nullptr, false);
    UpdateWindow(h);
    EXPECT_TRUE(page.Only(WM_ERASEBKGND).empty());
    EXPECT_FALSE(page.Only(WM_PAINT).empty());

    // A window that answers WM_ERASEBKGND itself suppresses the default fill: the old
    // pixels of its surface stay.
    page.log.clear();
    // Answering 1 claims the erase, so the default green fill does not run.
    page.handlers[WM_ERASEBKGND] = [](WPARAM, LPARAM, LRESULT& r) {
        r = 1;
        return true;
    };
    fill = Qt::magenta;
    RedrawWindow(h);
    EXPECT_FALSE(page.Only(WM_ERASEBKGND).empty());
    // (15, 15) holds the new magenta fill while (60, 60) keeps the green the surface already held
    // from earlier paints.
    EXPECT_EQ(PixelAt(hTop, {15, 15}), QColor(Qt::magenta));
    EXPECT_EQ(PixelAt(hTop, {60, 60}), QColor(Qt::green));
    DestroyWindow(hTop);
}

// The page covers the top-level window's client area, which is placed at (100, 100), and the press
// is turned into a caption drag of that window.
TEST_F(WindowTest, HitTestAnsweredWithCaptionMovesTheTopLevelWindow) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle h = page.Create(hTop);
    for (int id : {test::kLabelId, test::kButtonId, test::kPictureId, test::kLinkId})
        ShowWindow(GetDlgItem(h, id), SW_HIDE);
    MoveWindow(h, 0, 0, 200, 150);
    ShowWindow(h, SW_SHOW);
    MoveWindow(hTop, 100, 100, 240, 200);
    ShowWindow(hTop, SW_SHOW);

    // The page turns a press into a press on the top-level window's caption, as every
    // page of the program does for the main window.
    page.handlers[WM_NCHITTEST] = [&](WPARAM, LPARAM l, LRESULT& r) {
        // lParam carries the screen point of the press, which is forwarded unchanged with
        // HTCAPTION to the top-level window.
        SendMessage(hTop, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), l);
        // Answering HTCLIENT still lets the press reach the page as an ordinary WM_LBUTTONDOWN.
        r = HTCLIENT;
        return true;
    };
    QWidget* pageWidget = WidgetFromHandle(h);
    const QPoint start = pageWidget->mapToGlobal(QPoint(50, 50));
    const QPoint before = WidgetFromHandle(hTop)->pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pageWidget, &press);
    ASSERT_EQ(page.Only(WM_NCHITTEST).size(), 1u);
    // The hit test's lParam holds screen coordinates, start, and not the local (50, 50).
    EXPECT_EQ(GET_X_LPARAM(page.Only(WM_NCHITTEST)[0].lParam), start.x());
    EXPECT_EQ(GET_Y_LPARAM(page.Only(WM_NCHITTEST)[0].lParam), start.y());
    EXPECT_EQ(top.Only(WM_NCLBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(page.Only(WM_LBUTTONDOWN).size() == 1u) << "HTCLIENT: an ordinary press";

    // The offscreen platform has no system move: the window follows the pointer.
    ASSERT_TRUE(IsManualMoveActive());
    // The pointer moves by (30, -20) in screen space, so the window must move by exactly the same
    // offset from before.
    const QPoint to = start + QPoint(30, -20);
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 30), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pageWidget, &move);
    EXPECT_EQ(WidgetFromHandle(hTop)->pos(), before + QPoint(30, -20));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 30), QPointF(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pageWidget, &release);
    // The release ends the manual move; the later move back to start leaves the window where it
    // is.
    EXPECT_FALSE(IsManualMoveActive());
    // Once released, moving the pointer moves nothing.
    QMouseEvent later(QEvent::MouseMove, QPointF(0, 0), QPointF(start), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pageWidget, &later);
    EXPECT_EQ(WidgetFromHandle(hTop)->pos(), before + QPoint(30, -20));
    DestroyWindow(hTop);
}

// Closing a dialog's widget sends WM_CLOSE, which becomes WM_COMMAND IDCANCEL while the dialog
// stays alive, whereas a plain CWindowBase child is destroyed by WM_CLOSE.
TEST_F(WindowTest, ClosingADialogBecomesIdCancelAndAPlainWindowIsDestroyed) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    ShowWindow(h, SW_SHOW);
    WidgetFromHandle(h)->close();
    ASSERT_EQ(dlg.Only(WM_CLOSE).size(), 1u);
    const auto commands = dlg.Only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), IDCANCEL);
    EXPECT_TRUE(IsWindow(h)) << "the dialog itself decides what IDCANCEL does";

    CWindowBase plain;
    // CWindowBase::Create makes a child window of h with the given rectangle.
    const WindowHandle child = plain.Create(h, Rect(0, 0, 10, 10));
    ASSERT_NE(child, 0u);
    SendMessage(child, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(child));
    DestroyWindow(h);
}

// DestroyWindow sends WM_DESTROY to the top-level window first, while the page still exists, and
// to the page after that.
TEST_F(WindowTest, DestroyTellsTheWindowBeforeItsChildrenWhileAllStillExist) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle hPage = page.Create(hTop);
    std::vector<WindowHandle> order;
    bool childAliveAtTop = false;
    top.handlers[WM_DESTROY] = [&](WPARAM, LPARAM, LRESULT&) {
        order.push_back(hTop);
        childAliveAtTop = IsWindow(hPage);
        return true;
    };
    page.handlers[WM_DESTROY] = [&](WPARAM, LPARAM, LRESULT&) {
        order.push_back(hPage);
        return true;
    };
    EXPECT_TRUE(DestroyWindow(hTop));
    EXPECT_EQ(order, (std::vector<WindowHandle>{hTop, hPage}));
    EXPECT_TRUE(childAliveAtTop);
    // finalFor is RecordingDialog's field, and the test expects it to hold each dialog's own
    // handle after the destruction.
    EXPECT_EQ(page.finalFor, hPage);
    EXPECT_EQ(top.finalFor, hTop);
    // A second destroy of the same handle fails.
    EXPECT_FALSE(DestroyWindow(hTop));
}

// Answering WM_CREATE with -1 makes Create fail: it returns 0 and m_hWnd stays 0.
TEST_F(WindowTest, ChildWindowCreationCanBeRefusedInWmCreate) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    class Refusing : public CWindowBase {
    public:
        bool ProcessWindowMessage(WindowHandle, UINT m, WPARAM, LPARAM, LRESULT& r) override {
            if (m != WM_CREATE)
                return false;
            r = -1;
            return true;
        }
    } refusing;
    EXPECT_EQ(refusing.Create(hTop, Rect(0, 0, 5, 5)), 0u);
    EXPECT_EQ(refusing.m_hWnd, 0u);
    CWindowBase fine;
    // The third argument is the child's id, which GetDlgItem finds; the client rect starts at (0,
    // 0) and has the given size, and the window rect starts at the screen position of (3, 4) in
    // the parent.
    const WindowHandle child = fine.Create(hTop, Rect(3, 4, 50, 60), 77);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetDlgItem(hTop, 77), child);
    EXPECT_EQ(GetClientRect(child), Rect(0, 0, 50, 60));
    EXPECT_EQ(GetWindowRect(child).topLeft(),
              FromQt(WidgetFromHandle(hTop)->mapToGlobal(QPoint(3, 4))));
    // Create with a null parent fails, because CWindowBase makes child windows.
    EXPECT_EQ(CWindowBase().Create(0, Rect(0, 0, 5, 5)), 0u) << "a child needs a parent";
    DestroyWindow(hTop);
}

TEST_F(WindowTest, TextAndEnablingWorkOnEveryKindOfWindow) {
    RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle h = page.Create(hTop);
    // Each control gets UTF-8 text containing its id; the text must round-trip unchanged and reach
    // Qt's text property as the same characters.
    for (int id : {test::kLabelId, test::kButtonId, test::kLinkId}) {
        const WindowHandle c = GetDlgItem(h, id);
        EXPECT_TRUE(SetWindowText(c, "文字" + std::to_string(id)));
        EXPECT_EQ(GetWindowText(c), "文字" + std::to_string(id));
        EXPECT_EQ(WidgetFromHandle(c)->property("text").toString(),
                  QString::fromUtf8("文字") + QString::number(id))
            << "UTF-8 both ways";
    }
    // On a top-level window the text becomes the window title.
    SetWindowText(hTop, "title");
    EXPECT_EQ(WidgetFromHandle(hTop)->windowTitle(), QStringLiteral("title"));
    const WindowHandle button = GetDlgItem(h, test::kButtonId);
    EnableWindow(button, false);
    EXPECT_FALSE(IsWindowEnabled(button));
    Bitmap image(8, 8);
    image.Fill(Color(255, 0, 0));
    // A half-transparent blue pixel is stored premultiplied; Qt's pixelColor reports it back as
    // (0, 0, 255, 128).
    image.SetPixel(7, 0, Color(0, 0, 255, 128).Premultiplied());
    const WindowHandle picture = GetDlgItem(h, test::kPictureId);
    EXPECT_TRUE(SetPictureImage(picture, image));
    // Filling green after the image was set must not change what the picture shows, because the
    // control keeps its own copy.
    image.Fill(Color(0, 255, 0));  // the control keeps its own copy
    const QImage shown = qobject_cast<QLabel*>(WidgetFromHandle(picture))->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(8, 8));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(7, 0), QColor(0, 0, 255, 128));
    // Only a picture control accepts an image; the top-level dialog refuses.
    EXPECT_FALSE(SetPictureImage(hTop, image));
    DestroyWindow(hTop);
    // On a destroyed control SetWindowText fails and GetWindowText returns an empty string.
    EXPECT_FALSE(SetWindowText(button, "x"));
    EXPECT_EQ(GetWindowText(button), "");
}

}  // namespace
}  // namespace kov

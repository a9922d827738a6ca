// Dialogs from templates: modeless pages and top-level windows, modal dialogs with their
// nested loop and EndDialog.
#include "winapi/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/qt_bridge.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

using test::PumpPending;
using test::RecordingDialog;

// kGo is a private message posted from WM_INITDIALOG, so the test's step runs once the dialog's
// message loop is running rather than during creation.
constexpr UINT kGo = WM_USER + 50;

class DialogTest : public ::testing::Test {
protected:
    // The test templates are registered before each test. TearDown pumps pending events so
    // destroyed windows finish before the next test starts.
    void SetUp() override { test::RegisterTestTemplates(); }
    void TearDown() override { PumpPending(); }
};

TEST_F(DialogTest, PageIsMadeHiddenWithTheTemplatesControls) {
    RecordingDialog top(test::kTopTemplate);
    ASSERT_NE(top.Create(0), 0u);
    RecordingDialog page(test::kPageTemplate);
    std::vector<WindowHandle> controlsAtInit;
    // The handler looks the controls up during WM_INITDIALOG, which shows they already exist when
    // initialisation runs.
    page.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        for (int id : {test::kLabelId, test::kButtonId, test::kPictureId, test::kLinkId})
            controlsAtInit.push_back(GetDlgItem(page.m_hWnd, id));
        return false;
    };
    // The 4242 passed to Create must arrive as WM_INITDIALOG's lParam.
    const WindowHandle h = page.Create(top.m_hWnd, 4242);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(page.Only(WM_INITDIALOG).size(), 1u);
    EXPECT_EQ(page.Only(WM_INITDIALOG)[0].lParam, 4242);
    for (WindowHandle c : controlsAtInit)
        EXPECT_TRUE(IsWindow(c));
    // The page template is not visible, so the page stays hidden and never receives WM_SHOWWINDOW.
    EXPECT_TRUE(WidgetFromHandle(h)->isHidden());
    EXPECT_TRUE(page.Only(WM_SHOWWINDOW).empty());
    EXPECT_EQ(GetParent(h), top.m_hWnd);

    struct Expect {
        int id;
        const char* className;
        const char* text;
    };
    const Expect expected[] = {
        {test::kLabelId, "Static", "[.]bold=true;fsize=-14[/.]标签"},
        {test::kButtonId, "Button", "按钮"},
        {test::kPictureId, "SimpleShape", ""},
        {test::kLinkId, "HyperLink", "[.]color=rgb(0,0,255)[/.]链接"},
    };
    for (const Expect& e : expected) {
        const WindowHandle c = GetDlgItem(h, e.id);
        ASSERT_NE(c, 0u) << e.id;
        EXPECT_EQ(GetClassName(c), e.className);
        EXPECT_EQ(GetDlgCtrlID(c), e.id);
        // Marked-up texts are kept exactly as the template wrote them.
        EXPECT_EQ(GetWindowText(c), e.text);
        EXPECT_EQ(GetParent(c), h);
    }
    // Template places are dialog units: (4, 20, 50, 14) is (6, 32, 75, 22) pixels.
    EXPECT_EQ(WidgetFromHandle(GetDlgItem(h, test::kButtonId))->geometry(), QRect(6, 32, 75, 22));
    // An id that no control has gives a zero handle.
    EXPECT_EQ(GetDlgItem(h, 4711), 0u);
    DestroyWindow(top.m_hWnd);
}

// Create returns 0 for an unknown template id, for a page template with no parent, and when
// WM_INITDIALOG destroys the window. In that last case m_hWnd is cleared as well.
TEST_F(DialogTest, CreateFailsWithoutTemplateOrParentOrWhenDestroyedInInit) {
    RecordingDialog unknown(8999);
    EXPECT_EQ(unknown.Create(0), 0u);
    RecordingDialog orphanPage(test::kPageTemplate);
    EXPECT_EQ(orphanPage.Create(0), 0u);

    RecordingDialog suicidal(test::kTopTemplate);
    suicidal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        DestroyWindow(suicidal.m_hWnd);
        return true;
    };
    EXPECT_EQ(suicidal.Create(0), 0u);
    EXPECT_EQ(suicidal.m_hWnd, 0u);
}

TEST_F(DialogTest, VisibleTemplateIsShownAfterInitialisation) {
    // The top template is copied under a new id with visible set, so the original template stays
    // hidden for the other tests.
    DialogTemplate t = *FindDialogTemplate(test::kTopTemplate);
    t.id = 9100;
    t.visible = true;
    RegisterDialogTemplate(t);
    RecordingDialog dlg(9100);
    const WindowHandle h = dlg.Create(0);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(WidgetFromHandle(h)->isHidden());
    const auto msgs = dlg.Messages();
    const auto init = std::find(msgs.begin(), msgs.end(), WM_INITDIALOG);
    const auto show = std::find(msgs.begin(), msgs.end(), WM_SHOWWINDOW);
    ASSERT_NE(show, msgs.end());
    // WM_INITDIALOG must come before WM_SHOWWINDOW in the recorded messages, so the dialog is
    // fully initialised before it appears.
    EXPECT_LT(init, show);
    DestroyWindow(h);
}

TEST_F(DialogTest, DoModalAnswersTheEndDialogValueAndKeepsOtherWindowsServed) {
    RecordingDialog owner(test::kTopTemplate);
    const WindowHandle hOwner = owner.Create(0);
    ShowWindow(hOwner, SW_SHOW);

    RecordingDialog modal(test::kModalTemplate);
    bool ownerServedMeanwhile = false;
    int depthInside = -1;
    bool modalWasActiveWidget = false;
    // Posting kGo from WM_INITDIALOG defers the test's body until DoModal's nested loop is
    // running.
    modal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        PostMessage(modal.m_hWnd, kGo, 0, 0);
        return false;
    };
    // Inside that loop ModalDepth is 1, and the dialog's widget is Qt's active modal widget.
    modal.handlers[kGo] = [&](WPARAM, LPARAM, LRESULT&) {
        depthInside = ModalDepth();
        modalWasActiveWidget = QApplication::activeModalWidget() == WidgetFromHandle(modal.m_hWnd);
        // A page command posted to another window meanwhile is handled while the dialog
        // is still open.
        PostMessage(hOwner, WM_PAGE_COMMAND, 0, 0);
        return true;
    };
    // The owner's handler runs while the modal window still exists, which proves the nested loop
    // dispatches posted messages to other windows. It then clicks the modal's IDOK button, which
    // reaches the dialog as WM_COMMAND.
    owner.handlers[WM_PAGE_COMMAND] = [&](WPARAM, LPARAM, LRESULT&) {
        ownerServedMeanwhile = IsWindow(modal.m_hWnd);
        static_cast<QPushButton*>(WidgetFromHandle(GetDlgItem(modal.m_hWnd, IDOK)))->click();
        return true;
    };
    // IDOK maps to 77 and any other command to 88, so a result of 77 proves the path ran through
    // the button.
    modal.handlers[WM_COMMAND] = [&](WPARAM w, LPARAM, LRESULT&) {
        modal.EndDialog(LOWORD(w) == IDOK ? 77 : 88);
        return true;
    };
    // The lParam 5 reaches WM_INITDIALOG. After DoModal returns, the depth is back at 0 and the
    // dialog's handle has been cleared.
    EXPECT_EQ(modal.DoModal(hOwner, 5), 77);
    EXPECT_EQ(modal.Only(WM_INITDIALOG)[0].lParam, 5);
    EXPECT_TRUE(ownerServedMeanwhile);
    EXPECT_EQ(depthInside, 1);
    EXPECT_TRUE(modalWasActiveWidget);
    EXPECT_EQ(ModalDepth(), 0);
    EXPECT_EQ(modal.m_hWnd, 0u) << "the dialog is destroyed when DoModal returns";
    DestroyWindow(hOwner);
}

TEST_F(DialogTest, EscapeInAModalDialogIsIdCancel) {
    RecordingDialog modal(test::kModalTemplate);
    modal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        PostMessage(modal.m_hWnd, kGo, 0, 0);
        return false;
    };
    modal.handlers[kGo] = [&](WPARAM, LPARAM, LRESULT&) {
        // The Escape key is sent straight to the dialog's widget and must come back as WM_COMMAND
        // with IDCANCEL, which the handler passes to EndDialog unchanged.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(WidgetFromHandle(modal.m_hWnd), &esc);
        return true;
    };
    modal.handlers[WM_COMMAND] = [&](WPARAM w, LPARAM, LRESULT&) {
        modal.EndDialog(LOWORD(w));
        return true;
    };
    EXPECT_EQ(modal.DoModal(0), IDCANCEL);
}

TEST_F(DialogTest, EndDialogDuringInitialisationNeverShowsTheDialog) {
    RecordingDialog modal(test::kModalTemplate);
    // EndDialog called inside WM_INITDIALOG makes DoModal return 3 without the dialog ever being
    // shown.
    modal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        modal.EndDialog(3);
        return true;
    };
    EXPECT_EQ(modal.DoModal(0), 3);
    EXPECT_TRUE(modal.Only(WM_SHOWWINDOW).empty());
}

TEST_F(DialogTest, ModalDialogDestroyedWithoutEndDialogAnswersMinusOne) {
    RecordingDialog owner(test::kTopTemplate);
    const WindowHandle hOwner = owner.Create(0);
    RecordingDialog modal(test::kModalTemplate);
    // Destroying the owner takes the modal window with it. With no EndDialog call, DoModal returns
    // -1, as it does for an unknown template.
    modal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        PostMessage(hOwner, kGo, 0, 0);
        return false;
    };
    // The owner goes away, and the dialog it owns with it.
    owner.handlers[kGo] = [&](WPARAM, LPARAM, LRESULT&) {
        DestroyWindow(hOwner);
        return true;
    };
    EXPECT_EQ(modal.DoModal(hOwner), -1);
    EXPECT_FALSE(IsWindow(hOwner));
    EXPECT_EQ(RecordingDialog(8999).DoModal(0), -1) << "unknown template";
}

TEST_F(DialogTest, EndDialogOnAModelessOrAbsentDialogIsRefusedOrHarmless) {
    RecordingDialog none(test::kTopTemplate);
    // EndDialog with no window returns false. On a modeless dialog the window survives the call,
    // and the test destroys it afterwards.
    EXPECT_FALSE(none.EndDialog(1));
    RecordingDialog modeless(test::kTopTemplate);
    const WindowHandle h = modeless.Create(0);
    ShowWindow(h, SW_SHOW);
    modeless.EndDialog(1);
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
}

}  // namespace
}  // namespace kov

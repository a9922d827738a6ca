// The dialog base: the class's own table first, then the framework's; the drag rule while
// the main window is active and while a modal dialog is; the resources made ready.
#include "widgets/dialog_impl_ex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "resources/resource_ids.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "support/test_dialogs.h"
#include "winapi/dialog_template.h"
#include "winapi/main_window_handle.h"

namespace kov {
namespace {

using test::PumpUntil;

// A recording main dialog with a failed-result page as its child, shown with the skin engine off,
// so that only the framework's own message handling is exercised.
class DialogImplExTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSkinEngine(nullptr);
        PrepareDialogResources();
        ASSERT_NE(main.Create(0), 0u);
        // The drag rule forwards the press to this main window; TearDown clears the global so a
        // later test does not see a destroyed handle.
        g_hMainWnd = main.m_hWnd;
        // The press is taken, not turned into a real move of the test window.
        main.handlers[WM_NCLBUTTONDOWN] = [](WPARAM, LPARAM, LRESULT& r) {
            r = 0;
            return true;
        };
        ASSERT_NE(page.Create(main.m_hWnd), 0u);
        ShowWindow(main.m_hWnd, SW_SHOWNORMAL);
        ShowWindow(page.m_hWnd, SW_SHOW);
        // Every test depends on the main window being active, so setup fails rather than running
        // with activation still pending.
        ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == main.m_hWnd; }));
    }
    void TearDown() override {
        g_hMainWnd = 0;
        DestroyWindow(main.m_hWnd);
        test::PumpPending();
    }

    test::RecordingDialog main{IDD_MAIN};
    test::TemplateDlg<IDD_FAILED_PAGE> page;
};

TEST_F(DialogImplExTest, PressOnAPageMovesTheActiveMainWindow) {
    const LPARAM at = MAKELPARAM_XY(300, 200);
    // The page still answers HTCLIENT, while the press reaches the main window as a caption press
    // at the same point.
    EXPECT_EQ(SendMessage(page.m_hWnd, WM_NCHITTEST, 0, at), HTCLIENT);
    ASSERT_EQ(main.Only(WM_NCLBUTTONDOWN).size(), 1u);
    EXPECT_EQ(main.Only(WM_NCLBUTTONDOWN)[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(main.Only(WM_NCLBUTTONDOWN)[0].lParam, at);
}

TEST_F(DialogImplExTest, TheClassTableComesFirst) {
    // Returning true stops the message before Base, so the drag rule never runs and nothing is
    // forwarded.
    page.handlers[WM_NCHITTEST] = [](WPARAM, LPARAM, LRESULT& r) {
        r = HTCAPTION;
        return true;
    };
    EXPECT_EQ(SendMessage(page.m_hWnd, WM_NCHITTEST, 0, 0), HTCAPTION);
    EXPECT_TRUE(main.Only(WM_NCLBUTTONDOWN).empty());
}

TEST_F(DialogImplExTest, PressOnAPageWhileAModalDialogIsActiveMovesNothing) {
    test::TemplateDlg<IDD_RISK_NOTICE> modal;
    LRESULT answer = 0;
    bool activated = false;
    // DoModal blocks in its own loop, so this zero-delay timer runs inside that loop, checks the
    // page while the modal is active, and then closes it with IDCANCEL.
    QTimer::singleShot(0, [&] {
        activated = PumpUntil([&] { return GetActiveWindow() == modal.m_hWnd; });
        answer = SendMessage(page.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM_XY(10, 10));
        modal.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(modal.DoModal(main.m_hWnd), IDCANCEL);
    EXPECT_TRUE(activated);
    EXPECT_EQ(answer, HTCLIENT);
    EXPECT_TRUE(main.Only(WM_NCLBUTTONDOWN).empty());
}

TEST_F(DialogImplExTest, ResourcesAreReady) {
    // Each listed template id must be findable once PrepareDialogResources has run.
    for (int id : {129, 201, 202, 214, 215, 216, 227, 228})
        EXPECT_NE(FindDialogTemplate(id), nullptr) << id;
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

}  // namespace
}  // namespace kov

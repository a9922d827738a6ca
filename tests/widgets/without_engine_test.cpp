// The program's windows with the skin engine library missing: the loader finds nothing,
// every framework step leaves the window plain and usable, and a message box of the
// program is still shown (the platform's plain one, without the markup block).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "skin/markup.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/test_dialogs.h"
#include "widgets/plain_controls.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// The folder is a fresh temporary one with no engine library in it, so LoadSkinEngine finds
// nothing and yields null. Installing null with UseSkinEngine then leaves GetSkinEngine reporting
// no engine, which is the state the other tests here set up for themselves.
TEST(WithoutEngineTest, AFolderWithoutTheLibraryLoadsNothing) {
    test::TempDir base;
    EXPECT_EQ(LoadSkinEngine(base.path()), nullptr);
    UseSkinEngine(nullptr);
    EXPECT_EQ(GetSkinEngine(), nullptr);
}

TEST(WithoutEngineTest, MessageBoxesAreShownPlainly) {
    // Each test installs the null engine itself, so its outcome does not depend on which test ran
    // before it.
    UseSkinEngine(nullptr);
    test::TemplateDlg<IDD_MAIN> main;
    ASSERT_NE(main.Create(0), 0u);
    ShowWindow(main.m_hWnd, SW_SHOW);
    // Each case pairs a string resource and the flags handed to ShowSkinMessageBox with the icon
    // the plain box must carry: the table expects 0x10 to give Critical and 0x30 to give Warning.
    struct Case {
        int stringId;
        UINT flags;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {IDS_DRIVE_IN_USE, 0x10, QMessageBox::Critical},
        {IDS_WRITE_PROTECTED, 0x10, QMessageBox::Critical},
        {IDS_UNREADABLE, 0x10, QMessageBox::Critical},
        {IDS_TOO_SMALL, 0x30, QMessageBox::Warning},
        {IDS_NO_DRIVE_TITLE, 0x10, QMessageBox::Critical},  // a marked-up text
    };
    for (const Case& c : cases) {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool shown = false;
        // A zero-delay timer fires inside the box's own modal loop, once the box is the active
        // modal widget. It records the box's text, title and icon, then clicks Ok so that
        // ShowSkinMessageBox returns. If no QMessageBox is active, the lambda leaves shown false
        // and the ASSERT below stops the test.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = true;
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(ShowSkinMessageBox(main.m_hWnd, LoadString(c.stringId), LoadString(IDS_APP_TITLE),
                                     c.flags),
                  IDOK)
            << c.stringId;
        ASSERT_TRUE(shown) << c.stringId;
        // The shown text must equal the resource with its markup stripped. The last case's
        // marked-up string therefore reaches the user as plain text, never with its markup block
        // at the front.
        EXPECT_EQ(text, QString::fromStdString(StripMarkup(LoadString(c.stringId)))) << c.stringId;
        EXPECT_FALSE(text.startsWith(QStringLiteral("[.]"))) << c.stringId;
        EXPECT_EQ(caption, QString::fromUtf8("KovU盘鉴定器"));
        EXPECT_EQ(icon, c.icon) << c.stringId;
    }
    // Destroying the main window and pumping lets deferred deletions finish before the next test
    // starts.
    DestroyWindow(main.m_hWnd);
    test::PumpPending();
}

// A whole modal dialog runs plainly: framed by the window system, its buttons drawing their
// pictures and texts, and it answers its buttons.
TEST(WithoutEngineTest, AModalDialogRunsAndAnswers) {
    UseSkinEngine(nullptr);
    test::TemplateDlg<IDD_MAIN> main;
    ASSERT_NE(main.Create(0), 0u);
    ShowWindow(main.m_hWnd, SW_SHOW);
    test::TemplateDlg<IDD_RISK_NOTICE> risk;
    // WM_INITDIALOG runs the same skin calls the program makes: attach, caption setup and button
    // images. With no engine loaded, all of them must leave the dialog plain and still working.
    risk.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT& r) {
        AttachSkin(risk.m_hWnd, 9);
        SetupCaption(risk.m_hWnd, CaptionFlags{1, 0, 0});
        risk.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
        risk.SetButtonImage(IDC_ACCEPT_RISK, IDB_BUTTON, 4);
        r = 1;
        return true;
    };
    // Any command ends the dialog: the accept button answers IDOK, and every other command answers
    // IDCANCEL.
    risk.handlers[WM_COMMAND] = [&](WPARAM w, LPARAM, LRESULT& r) {
        risk.EndDialog(LOWORD(w) == IDC_ACCEPT_RISK ? IDOK : IDCANCEL);
        r = 0;
        return true;
    };
    // frame starts at -2 rather than 0, so the EXPECT below fails if the timer never ran.
    int frame = -2;
    bool framed = false;
    // The timer runs inside DoModal's nested loop, after the dialog exists. It checks that the
    // window kept its system frame and that PlainButtonFrame reports 0 for the accept button. It
    // then clicks that button, which ends the loop through WM_COMMAND with IDOK.
    QTimer::singleShot(0, [&] {
        framed = !(WidgetFromHandle(risk.m_hWnd)->windowFlags() & Qt::FramelessWindowHint);
        frame = PlainButtonFrame(GetDlgItem(risk.m_hWnd, IDC_ACCEPT_RISK));
        qobject_cast<QAbstractButton*>(WidgetFromHandle(GetDlgItem(risk.m_hWnd, IDC_ACCEPT_RISK)))
            ->click();
    });
    EXPECT_EQ(risk.DoModal(main.m_hWnd), IDOK);
    EXPECT_TRUE(framed);
    EXPECT_EQ(frame, 0);
    DestroyWindow(main.m_hWnd);
    test::PumpPending();
}

}  // namespace
}  // namespace kov

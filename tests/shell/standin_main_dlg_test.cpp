// The stand-in main window: class, size and place of the main window, close and OK with
// their exit codes, the skin reload request, dragging; and a picture of it.
#include "shell/standin_main_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "platform/center_window.h"
#include "platform/drag.h"
#include "platform/qt_test_app.h"
#include "platform/window_manager.h"
#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"

namespace kov {
namespace {

class StandInMainDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppModule().Init(ProgramModule());
        AppModule().AddMessageLoop(&m_loop);
        ClearQuitRequest();
        m_dlg = CreateMainDialogObject();
        m_h = m_dlg->Create(0, 0);
        // If Create gives handle 0, the ASSERT stops the test here instead of letting later calls
        // act on no window.
        ASSERT_NE(m_h, 0u);
    }
    void TearDown() override {
        // The dialog is released before its loop is removed, and pending events are pumped last,
        // so deferred work ends before the next test's SetUp.
        m_dlg.reset();
        AppModule().RemoveMessageLoop();
        ClearQuitRequest();
        test::PumpPending();
    }

    // Tests call Run on this loop to read the exit code that a quit request leaves behind.
    CMessageLoop m_loop;
    std::unique_ptr<CDialogBase> m_dlg;
    WindowHandle m_h = 0;
};

TEST_F(StandInMainDlgTest, IsTheMainWindowOfItsClassSizeAndPlace) {
    EXPECT_EQ(g_hMainWnd, m_h);
    EXPECT_EQ(FindWindow(kMainWindowClass), m_h);
    QWidget* w = WidgetFromHandle(m_h);
    EXPECT_EQ(w->size(), QSize(422, 412));
    // The expected point comes from the shared centering helper with no owner rectangle. It
    // therefore follows the primary screen's work area instead of being a fixed coordinate.
    EXPECT_EQ(w->pos(), CenteredTopLeft(w->frameGeometry(), std::nullopt,
                                        QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_TRUE(w->isHidden()) << "made hidden; start-up shows it";
    EXPECT_EQ(GetWindowText(m_h), QString::fromUtf8("KovU盘鉴定器"));
    EXPECT_TRUE(GetWindowText(GetDlgItem(m_h, CStandInMainDlg::kNoteLabel))
                    .contains(QString::fromUtf8("临时主窗口")))
        << "it says what it is";
}

// A click on the close button runs the whole shutdown: the window is hidden, then destroyed, and
// quit code 2 is posted.
TEST_F(StandInMainDlgTest, CloseButtonHidesDestroysAndQuitsWithTwo) {
    ShowWindow(m_h, SW_SHOW);
    auto* button = static_cast<QPushButton*>(WidgetFromHandle(GetDlgItem(m_h, IDCANCEL)));
    // The handle is copied so it can still be checked after the window is destroyed, when IsWindow
    // must report false.
    const WindowHandle h = m_h;
    QWidget* widget = WidgetFromHandle(h);  // deleted only later, so it can be looked at
    button->click();
    EXPECT_TRUE(widget->isHidden());
    EXPECT_FALSE(IsWindow(h));
    int code = 0;
    // QuitRequested says whether a quit is pending and passes its code out.
    EXPECT_TRUE(QuitRequested(&code));
    EXPECT_EQ(code, 2);
    // The loop then ends with that value.
    EXPECT_EQ(m_loop.Run(), 2);
}

TEST_F(StandInMainDlgTest, OkQuitsWithOne) {
    // OK is sent as a raw WM_COMMAND with BN_CLICKED instead of a button click, so the command
    // path itself is what gets tested.
    SendMessage(m_h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(m_h));
    EXPECT_EQ(m_loop.Run(), 1);
}

TEST_F(StandInMainDlgTest, SkinReloadResolvesTheSkinFolderAfresh) {
    auto* standIn = static_cast<CStandInMainDlg*>(m_dlg.get());
    const QString before = GetWindowText(GetDlgItem(m_h, CStandInMainDlg::kSkinLabel));
    EXPECT_TRUE(before.endsWith(QStringLiteral("/config/defaultskin"))) << before.toStdString();

    // The user picks the build tree's config folder itself as skin folder.
    test::TempDir settings;
    // The settings file names config/ as the skin folder. Pointing the user scope of QSettings at
    // the temp folder makes this the file that is read, so the label can change only if the reload
    // reads the settings afresh.
    test::WriteFile(settings.file("Brenmoor.conf"), "[General]\nDefaultSkin=config/\n");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path()));
    COPYDATASTRUCT other;
    other.dwData = 0x1234;
    // A copy-data message with any other dwData is still answered with 1, but it must neither
    // count a reload nor change the skin label.
    EXPECT_EQ(SendMessage(m_h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 1);
    EXPECT_EQ(standIn->SkinReloads(), 0);
    EXPECT_EQ(GetWindowText(GetDlgItem(m_h, CStandInMainDlg::kSkinLabel)), before);

    COPYDATASTRUCT reload;
    reload.dwData = kSkinReloadCopyData;
    // Only kSkinReloadCopyData triggers a reload. The setting config/ then shows as a path ending
    // in /config, without the trailing slash.
    EXPECT_EQ(SendMessage(m_h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&reload)), 1);
    EXPECT_EQ(standIn->SkinReloads(), 1);
    const QString after = GetWindowText(GetDlgItem(m_h, CStandInMainDlg::kSkinLabel));
    EXPECT_TRUE(after.endsWith(QStringLiteral("/config"))) << after.toStdString();
    EXPECT_TRUE(WidgetFromHandle(m_h)->updatesEnabled()) << "redrawing is on again";
}

TEST_F(StandInMainDlgTest, DragsByAnyPointWhileActiveAndLooksRight) {
    ShowWindow(m_h, SW_SHOW);
    QWidget* w = WidgetFromHandle(m_h);
    // Dragging needs the window to be active, so the press waits until the window manager reports
    // it as the active window.
    ASSERT_TRUE(test::PumpUntil([&] { return GetActiveWindow() == m_h; }));
    const QPoint before = w->pos();
    // The press is at local (200,300) and the move at (240,310), with the same 40,10 offset in
    // global coordinates. The window must move by exactly that offset, from pos (x,y) to
    // (x+40,y+10).
    const QPoint start = w->mapToGlobal(QPoint(200, 300));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 300), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 310), QPointF(start + QPoint(40, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(240, 310),
                        QPointF(start + QPoint(40, 10)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_EQ(w->pos(), before + QPoint(40, 10));

    // A picture for people to look at, beside the test program.
    const QImage shot = w->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(422, 412));
    // Row 5 lies in the caption band and row 60 in the body. Both are sampled at x 200 of the
    // 422-wide grab.
    EXPECT_EQ(shot.pixelColor(200, 5), QColor(0x2B, 0x6C, 0xC4)) << "the caption band";
    EXPECT_EQ(shot.pixelColor(200, 60), QColor(0xF4, 0xF6, 0xF9)) << "the body";
    shot.save(QStringLiteral(KOV_BIN_DIR "/../standin_main_window.png"));
}

TEST_F(StandInMainDlgTest, NotTheActiveWindowNoDrag) {
    ShowWindow(m_h, SW_SHOW);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == &other; }));
    QWidget* w = WidgetFromHandle(m_h);
    const QPoint start = w->mapToGlobal(QPoint(100, 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    EXPECT_FALSE(IsManualMoveActive());
}

}  // namespace
}  // namespace kov

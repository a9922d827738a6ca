// Pop-up menus: the choice comes back or is posted as a command; WM_CANCELMODE closes it.
#include "winapi/popup_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "support/qt_test_app.h"
#include "support/recording_window.h"

namespace kov {
namespace {

// A private message the owner handles from inside `Track`'s own loop, which is the only point
// where the test can act while the menu is open.
constexpr UINT kGo = WM_USER + 60;

class PopupMenuTest : public ::testing::Test {
protected:
    // Each test gets a fresh, shown top-level owner, and `TearDown` destroys it and drains its
    // queued events.
    void SetUp() override {
        test::RegisterTestTemplates();
        m_hOwner = m_owner.Create(0);
        ShowWindow(m_hOwner, SW_SHOW);
    }
    void TearDown() override {
        DestroyWindow(m_hOwner);
        test::PumpPending();
    }
    // While the menu runs, the owner picks the item with this text.
    void PickWhileOpen(const std::string& utf8) {
        // The text is converted to `QString` once, at capture. The handler runs when the posted
        // `kGo` arrives during `Track`, so the active popup widget is this menu.
        m_owner.handlers[kGo] = [text = QString::fromStdString(utf8)](WPARAM, LPARAM, LRESULT&) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_NE(menu, nullptr);
            // Returning handled without a menu avoids dereferencing null; the missing menu has
            // already failed the test.
            if (!menu)
                return true;
            // Each action whose text matches becomes active in turn, so with duplicate texts the
            // last one would win. The three texts here are distinct.
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    menu->setActiveAction(a);
            // Return on the active action chooses it the way a keyboard user would, which closes
            // the menu and ends `Track`.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
            return true;
        };
        // Posted rather than sent, so it waits in the queue until `Track` starts the menu's loop.
        PostMessage(m_hOwner, kGo, 0, 0);
    }
    CPopupMenu ThreeDrives() {
        CPopupMenu menu;
        menu.AppendItem(100, "E:[Kingston DT]");
        menu.AppendItem(101, "F:");
        menu.AppendItem(102, "G:[SanDisk]");
        return menu;
    }

    test::RecordingDialog m_owner{test::kTopTemplate};
    WindowHandle m_hOwner = 0;
};

TEST_F(PopupMenuTest, ReturnsTheChosenIdWhenAsked) {
    CPopupMenu menu = ThreeDrives();
    PickWhileOpen("F:");
    // With `TPM_RETURNCMD`, `Track` returns the chosen id (101 for "F:") and no `WM_COMMAND`
    // reaches the owner.
    EXPECT_EQ(menu.Track(TPM_RETURNCMD, Point(10, 10), m_hOwner), 101u);
    EXPECT_FALSE(IsPopupMenuActive());
    EXPECT_TRUE(m_owner.Only(WM_COMMAND).empty());
}

TEST_F(PopupMenuTest, PostsTheChoiceToTheOwnerOtherwise) {
    CPopupMenu menu = ThreeDrives();
    PickWhileOpen("G:[SanDisk]");
    // Without `TPM_RETURNCMD`, `Track` returns 1 and the id (102 here) goes to the owner as
    // `WM_COMMAND`.
    EXPECT_EQ(menu.Track(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, Point(10, 10), m_hOwner),
              1u);
    EXPECT_TRUE(m_owner.Only(WM_COMMAND).empty()) << "posted, not sent";
    // The command is only queued, so events must be pumped before it is recorded.
    ASSERT_TRUE(test::PumpUntil([&] { return !m_owner.Only(WM_COMMAND).empty(); }));
    EXPECT_EQ(LOWORD(m_owner.Only(WM_COMMAND)[0].wParam), 102);
}

TEST_F(PopupMenuTest, CancelModeToTheOwnerClosesTheMenu) {
    CPopupMenu menu = ThreeDrives();
    bool wasOpen = false;
    m_owner.handlers[kGo] = [&](WPARAM, LPARAM, LRESULT&) {
        wasOpen = IsPopupMenuActive();
        // What a page does when the drive list changes under an open menu.
        PostMessage(m_hOwner, WM_CANCELMODE, 0, 0);
        return true;
    };
    PostMessage(m_hOwner, kGo, 0, 0);
    // A menu closed by `WM_CANCELMODE` yields 0, meaning no choice.
    EXPECT_EQ(menu.Track(0, Point(10, 10), m_hOwner), 0u);
    EXPECT_TRUE(wasOpen);
    // The owner recorded exactly one `WM_CANCELMODE`, and it arrived while the menu was open.
    EXPECT_EQ(m_owner.Only(WM_CANCELMODE).size(), 1u);
    test::PumpPending();
    EXPECT_TRUE(m_owner.Only(WM_COMMAND).empty());
    EXPECT_FALSE(CancelActivePopupMenu()) << "nothing left to close";
}

TEST_F(PopupMenuTest, EmptyMenuDoesNotOpen) {
    CPopupMenu empty;
    // No `kGo` is posted, so an empty menu that did open would wait for input that never comes.
    // The prompt 0 shows no loop ran.
    EXPECT_EQ(empty.Track(TPM_RETURNCMD, Point(0, 0), m_hOwner), 0u);
}

}  // namespace
}  // namespace kov

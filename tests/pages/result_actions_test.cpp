// Page commands from the result pages, the retest decision and the added retest button.
#include "pages/result_actions.h"

#include "page_host.h"
#include "resources/resource_ids.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {
namespace {

// Only the recorder is created and set as g_hMainWnd. No page exists, so the page-command
// functions are tested on their own.
class ResultActions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_host.Create(0), 0u);
        g_hMainWnd = m_host.m_hWnd;
    }
    void TearDown() override {
        DestroyWindow(m_host.m_hWnd);
        g_hMainWnd = 0;
        ::unsetenv(kSimulateEnv);
        UDiskInfoList::Instance().Rescan();
    }
    test::CommandRecorder m_host;
};

TEST_F(ResultActions, PostsACopyOfTheRecordWithTheSender) {
    PageCommand command;
    command.command = PAGECMD_SHOW_SHRUNK;
    command.letter = 'G';
    command.measured = 1995440128;
    command.nominal = 7811891200;
    // 0x1234 is just a sender value, not a window. It reaches the recorder as wParam.
    ASSERT_TRUE(PostPageCommand(0x1234, command));
    command.letter = 'H';  // the posted record is the page's copy, not the caller's
    // The command is posted, so nothing arrives until pending messages are pumped.
    test::PumpPending();
    ASSERT_EQ(m_host.received.size(), 1u);
    EXPECT_EQ(m_host.received[0].sender, 0x1234u);
    EXPECT_EQ(m_host.received[0].command.command, PAGECMD_SHOW_SHRUNK);
    EXPECT_EQ(m_host.received[0].command.letter, 'G');
    EXPECT_EQ(m_host.received[0].command.measured, 1995440128u);
    EXPECT_EQ(m_host.received[0].command.nominal, 7811891200u);
}

TEST_F(ResultActions, WithoutAMainWindowNothingIsPosted) {
    // The host is destroyed while g_hMainWnd still holds its old handle, and posting fails. It
    // fails again once the handle is 0.
    DestroyWindow(m_host.m_hWnd);
    EXPECT_FALSE(PostShowReady(0x1234));
    g_hMainWnd = 0;
    EXPECT_FALSE(PostShowReady(0x1234));
}

TEST_F(ResultActions, RetestNamesTheListedDriveElseGoesBack) {
    ::setenv(kSimulateEnv, "sound;limbo", 1);
    UDiskInfoList::Instance().Rescan();
    // Two simulated drives, each listed under a letter assigned by the scan.
    ASSERT_EQ(UDiskInfoList::Instance().GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const char letter = UDiskInfoList::Instance().GetAt(i)->letter;
        const PageCommand c = RetestCommand(letter);
        EXPECT_EQ(c.command, PAGECMD_START_CHECK);
        EXPECT_EQ(c.letter, letter);
    }
    // A letter not in the list, and 0, both fall back to showing the ready page.
    EXPECT_EQ(RetestCommand('Z').command, PAGECMD_SHOW_READY);
    EXPECT_EQ(RetestCommand(0).command, PAGECMD_SHOW_READY);
}

TEST_F(ResultActions, TheRetestButtonSendsCommand1007ToItsPage) {
    // The page records every WM_COMMAND id before the default handling.
    struct Page : CDialogBase {
        Page() : CDialogBase(IDD_FAILED_PAGE) {}
        bool ProcessWindowMessage(WindowHandle h, UINT m, WPARAM w, LPARAM l, LRESULT& r) override {
            if (m == WM_COMMAND)
                commands.push_back(LOWORD(w));
            return CDialogBase::ProcessWindowMessage(h, m, w, l, r);
        }
        std::vector<int> commands;
    } page;
    // Must come before Create, which builds the page from its dialog template.
    PrepareDialogResources();
    ASSERT_NE(page.Create(m_host.m_hWnd), 0u);
    const WindowHandle button = AddRetestButton(page.m_hWnd, Rect(21, 343, 70, 25));
    ASSERT_NE(button, 0u);
    EXPECT_EQ(GetDlgItem(page.m_hWnd, IDC_RETEST), button);
    EXPECT_EQ(GetClassName(button), "Button");
    // Both windows are shown because Click refuses a hidden or disabled widget.
    ShowWindow(m_host.m_hWnd, SW_SHOW);
    ShowWindow(page.m_hWnd, SW_SHOW);
    ASSERT_TRUE(test::Click(page.m_hWnd, IDC_RETEST));
    EXPECT_EQ(page.commands, std::vector<int>{IDC_RETEST});
    // Without a parent window, no button is made and 0 is returned.
    EXPECT_EQ(AddRetestButton(0, Rect(0, 0, 10, 10)), 0u);
}

}  // namespace
}  // namespace kov

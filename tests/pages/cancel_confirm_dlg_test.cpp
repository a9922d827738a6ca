// The cancel confirmation: on its own (its two states, what each command does) and in the
// real program, cancelling checks of simulated drives before and while their blocks are
// changed; whatever the user answers, the drive ends as it began.
#include "pages/cancel_confirm_dlg.h"

#include <gtest/gtest.h>

#include "resources/strings.h"
#include "support/main_dlg_fixture.h"
#include "winapi/dialog_template.h"

namespace kov {
namespace {

using test::ModalSeen;

// A main window stand-in that keeps the page commands it receives.
class CommandSink : public CDialogBase {
public:
    static constexpr int kTemplate = 9801;
    CommandSink() : CDialogBase(kTemplate) {
        DialogTemplate t;
        t.id = kTemplate;
        t.size = Size(281, 254);
        RegisterDialogTemplate(t);
    }
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (msg == WM_PAGE_COMMAND) {
            std::unique_ptr<PageCommand> record(reinterpret_cast<PageCommand*>(lParam));
            commands.push_back({record ? record->command : 0, static_cast<WindowHandle>(wParam)});
            result = 1;
            return true;
        }
        return CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
    std::vector<std::pair<std::uint32_t, WindowHandle>> commands;
};

class CancelConfirmAlone : public ::testing::Test {
protected:
    void SetUp() override {
        UseSkinEngine(nullptr);
        ASSERT_NE(m_owner.Create(0), 0u);
        MoveWindow(m_owner.m_hWnd, 100, 80, 422, 412);
        ShowWindow(m_owner.m_hWnd, SW_SHOW);
        g_hMainWnd = m_owner.m_hWnd;
    }
    void TearDown() override {
        DestroyWindow(m_owner.m_hWnd);
        test::PumpPending();
    }
    // Runs the dialog; `act` gets it once it shows and must end it (or arrange its end).
    INT_PTR Run(const std::function<void(CCancelConfirmDlg&)>& act) {
        CCancelConfirmDlg dlg;
        m_modals.Expect([&](const ModalSeen&) { act(dlg); });
        return dlg.DoModal(m_owner.m_hWnd);
    }
    static bool Visible(WindowHandle dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)); }

    CommandSink m_owner;
    test::ModalAnswerer m_modals;
};

TEST_F(CancelConfirmAlone, AsksFirstCentredOnItsOwner) {
    const INT_PTR answer = Run([&](CCancelConfirmDlg& dlg) {
        const WindowHandle h = dlg.m_hWnd;
        EXPECT_EQ(dlg.IsAsking(), 1);
        EXPECT_EQ(GetClientRect(h).size(), Size(360, 172));
        // Centred on the owner (a plain frame added by the window system may shift it by its
        // border).
        const Point offset = GetWindowRect(h).center() - GetWindowRect(m_owner.m_hWnd).center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        EXPECT_EQ(GetWindowText(GetDlgItem(h, IDC_CONFIRM_TEXT)), LoadString(IDS_CONFIRM_STOP));
        EXPECT_EQ(GetWindowRect(GetDlgItem(h, IDC_CONFIRM_TEXT)).size(), Size(230, 23));
        EXPECT_TRUE(Visible(h, IDC_CONFIRM_STOP));
        EXPECT_TRUE(Visible(h, IDC_KEEP_CHECKING));
        EXPECT_FALSE(Visible(h, IDC_HINT_TEXT));
        test::ClickControl(h, IDC_KEEP_CHECKING);
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_TRUE(m_owner.commands.empty());
}

// While asking: Esc keeps the check, the OK command does nothing.
TEST_F(CancelConfirmAlone, EscKeepsTheCheckAndOkDoesNothingWhileAsking) {
    const INT_PTR answer = Run([&](CCancelConfirmDlg& dlg) {
        SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
        EXPECT_EQ(dlg.IsAsking(), 1);
        test::PressKey(WidgetFromHandle(dlg.m_hWnd), Qt::Key_Escape);
    });
    EXPECT_EQ(answer, IDCANCEL);
}

// "确定": the waiting state, one PAGECMD_CANCEL_CONFIRMED from the dialog, and no way out but
// the worker's end.
TEST_F(CancelConfirmAlone, ConfirmWaitsUntilTheCheckingPageReportsTheEnd) {
    WindowHandle dialog = 0;
    const INT_PTR answer = Run([&](CCancelConfirmDlg& dlg) {
        const WindowHandle h = dialog = dlg.m_hWnd;
        test::ClickControl(h, IDC_CONFIRM_STOP);
        EXPECT_EQ(dlg.IsAsking(), 0);
        EXPECT_EQ(GetWindowText(GetDlgItem(h, IDC_CONFIRM_TEXT)), LoadString(IDS_CANCELLING));
        EXPECT_FALSE(Visible(h, IDC_CONFIRM_STOP));
        EXPECT_FALSE(Visible(h, IDC_KEEP_CHECKING));
        EXPECT_TRUE(Visible(h, IDC_HINT_TEXT));
        EXPECT_EQ(GetWindowRect(GetDlgItem(h, IDC_CONFIRM_TEXT)).size(), Size(163, 19));
        EXPECT_EQ(GetWindowRect(GetDlgItem(h, IDC_HINT_TEXT)).size(), Size(274, 19));
        test::PumpPending();
        ASSERT_EQ(m_owner.commands.size(), 1u);
        EXPECT_EQ(m_owner.commands[0].first, PAGECMD_CANCEL_CONFIRMED);
        EXPECT_EQ(m_owner.commands[0].second, h) << "the dialog names itself";
        // Nothing ends the wait but the end of the worker.
        test::PressKey(WidgetFromHandle(h), Qt::Key_Escape);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDC_KEEP_CHECKING, BN_CLICKED), 0);
        WidgetFromHandle(h)->close();
        test::PumpPending();
        EXPECT_TRUE(IsWindowVisible(h));
        EXPECT_EQ(dlg.IsAsking(), 0);
        EXPECT_EQ(m_owner.commands.size(), 1u);
        SendMessage(h, WM_CANCEL_DONE, 0, 0);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_FALSE(IsWindow(dialog));
}

using CancelInTheProgram = test::MainWindowTest;

// A slow drive with room for a long run: cancelling finds it changing blocks.
constexpr const char* kSlowDrive = "reported=4G,latency=4ms,product=Slow 4G";

TEST_P(CancelInTheProgram, CancelBeforeTheLockGoesBackWithoutAsking) {
    const std::string drive = SimDrive("early", kSlowDrive);
    const std::uint64_t before = FillDrive(drive);
    PlugIn({drive});

    // The user presses cancel as the checking page appears, before the worker has the volume.
    int changingAtClick = -1;
    test::OnShow onShow;
    onShow.act = [&] {
        changingAtClick = g_checkInProgress.load();
        test::ClickControl(Page(PAGE_CHECKING), IDC_CANCEL_CHECK);
    };
    WidgetFromHandle(Page(PAGE_CHECKING))->installEventFilter(&onShow);
    {
        test::WorkerHeldBack heldBack;
        if (!heldBack.Ok())
            GTEST_SKIP() << "cannot run first-in-first-out here (needs CAP_SYS_NICE)";
        StartAndAccept();
        ASSERT_TRUE(test::PumpUntil([&] { return changingAtClick != -1; })) << "no checking page";
    }
    ASSERT_EQ(changingAtClick, 0) << "the worker was already changing blocks";
    ASSERT_TRUE(test::PumpUntil([&] { return !Checking().IsRunActive(); }, test::kRunLimitMs));
    ASSERT_TRUE(WaitForPage(PAGE_READY));
    test::PumpPending();
    WidgetFromHandle(Page(PAGE_CHECKING))->removeEventFilter(&onShow);

    EXPECT_EQ(Checking().Worker().m_result, CHECK_CANCELLED);
    EXPECT_EQ(Checking().Worker().m_bytesWritten, 0u) << "nothing was written";
    EXPECT_EQ(m_modals.Seen().size(), 1u) << "only the risk notice: no confirmation, no box";
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(DigestOf(drive), before);
}

// While blocks are changed: asked; "取消" resumes the same run; later "确定" waits until every
// block is back, then the ready page returns without a message box.
TEST_P(CancelInTheProgram, CancelWhileChangingAsksResumesThenStopsAndRestores) {
    const std::string drive = SimDrive("changing", kSlowDrive);
    const std::uint64_t before = FillDrive(drive);
    PlugIn({drive});
    StartAndAccept();
    ASSERT_TRUE(WaitForPage(PAGE_CHECKING));
    ASSERT_TRUE(test::PumpUntil([] { return g_checkInProgress.load() == 1; }, test::kRunLimitMs));
    ASSERT_TRUE(WaitForMovingProgress());

    // First "取消" in the confirmation: the worker held still while asked, then goes on.
    int pausedWhileAsked = -1;
    m_modals.Expect([&](const ModalSeen& confirm) {
        auto* dlg = dynamic_cast<CCancelConfirmDlg*>(confirm.object);
        ASSERT_NE(dlg, nullptr) << "not the cancel confirmation";
        EXPECT_EQ(dlg->IsAsking(), 1);
        pausedWhileAsked = Checking().Worker().m_pause.load();
        Shot(confirm.widget, "cancel-confirm-asking");
        test::ClickControl(confirm.hwnd, IDC_KEEP_CHECKING);
    });
    ASSERT_TRUE(test::ClickControl(Page(PAGE_CHECKING), IDC_CANCEL_CHECK));
    EXPECT_EQ(pausedWhileAsked, 1);
    EXPECT_EQ(Checking().Worker().m_pause.load(), 0) << "resumed";
    EXPECT_EQ(CurrentPage(), PAGE_CHECKING);
    const int resumedAt = Percent();
    ASSERT_TRUE(test::PumpUntil([&] { return Percent() > resumedAt; }, test::kRunLimitMs))
        << "the check did not go on";
    ASSERT_TRUE(Checking().IsRunActive());

    // Then "确定": the waiting state, which closes by itself once the blocks are back.
    bool waitingShown = false;
    m_modals.Expect([&](const ModalSeen& confirm) {
        auto* dlg = dynamic_cast<CCancelConfirmDlg*>(confirm.object);
        ASSERT_NE(dlg, nullptr);
        test::ClickControl(confirm.hwnd, IDC_CONFIRM_STOP);
        waitingShown =
            dlg->IsAsking() == 0 &&
            GetWindowText(GetDlgItem(confirm.hwnd, IDC_CONFIRM_TEXT)) == LoadString(IDS_CANCELLING);
        Shot(confirm.widget, "cancel-confirm-waiting");
    });
    ASSERT_TRUE(test::ClickControl(Page(PAGE_CHECKING), IDC_CANCEL_CHECK));
    // The click returns once the confirmation has ended: by then the worker has ended.
    EXPECT_TRUE(waitingShown);
    EXPECT_FALSE(Checking().Worker().IsRunning() && Checking().IsRunActive());
    ASSERT_TRUE(WaitForPage(PAGE_READY));
    test::PumpPending();
    EXPECT_EQ(Checking().Worker().m_result, CHECK_CANCELLED);
    EXPECT_EQ(Checking().Worker().m_unrestored, 0u);
    EXPECT_EQ(m_modals.Seen().size(), 3u) << "risk notice and two confirmations, no box";
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(UDiskInfoList::Instance().m_checkingLetter, 0);
    EXPECT_EQ(JournalsLeft(), 0u);
    EXPECT_EQ(DigestOf(drive), before) << "the drive is not as it was";
    ShotMain("ready-after-cancel");
}

// A run that ends on its own while the user is still being asked (the restore pass at the
// end of a run has no pause point, so a cancel pressed then is asked about while the worker
// finishes): nothing is left to confirm, the question goes and the result shows.
TEST_P(CancelInTheProgram, RunEndingWhileAskedClosesTheQuestion) {
    const std::string drive = SimDrive("ends", "reported=256M,latency=2ms");
    const std::uint64_t before = FillDrive(drive);
    PlugIn({drive});
    StartAndAccept();
    ASSERT_TRUE(WaitForPage(PAGE_CHECKING));
    ASSERT_TRUE(test::PumpUntil([] { return g_checkInProgress.load() == 1; }, test::kRunLimitMs));
    m_modals.Expect([&](const ModalSeen&) {
        // The user hesitates; meanwhile the run goes on to its end, as a run in its restore
        // pass does (here the pause request is withdrawn by hand to get there).
        Checking().Worker().m_pause = 0;
    });
    ASSERT_TRUE(test::ClickControl(Page(PAGE_CHECKING), IDC_CANCEL_CHECK));
    ASSERT_TRUE(WaitForPage(PAGE_NORMAL));
    EXPECT_EQ(Checking().Worker().m_result, CHECK_OK);
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(DigestOf(drive), before);
}

INSTANTIATE_TEST_SUITE_P(Look, CancelInTheProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov

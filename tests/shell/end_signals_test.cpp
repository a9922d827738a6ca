// Log-out, shut-down and Ctrl-C while a check changes blocks: the signal reaches the program's
// window thread, the run stops without asking, every block goes back and the journal goes,
// and the message loop ends with 128 + the signal, also from inside an open dialog.
#include "shell/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>

#include "pages/cancel_confirm_dlg.h"
#include "shell/main_window.h"
#include "support/main_dlg_fixture.h"

namespace kov {
namespace {

// A slow drive with room for a long run: the signal finds it changing blocks.
constexpr const char* kSlowDrive = "reported=4G,latency=4ms,product=Slow 4G";

class EndBySignal : public test::MainWindowTest {
protected:
    void TearDown() override {
        m_signals.Uninstall();
        test::MainWindowTest::TearDown();
    }
    // What the program's entry does once its window is up.
    void TakeSignals() {
        ASSERT_TRUE(m_signals.Install(
            [this](int signal) { EndMainWindowForSignal(m_main.get(), signal); }));
    }
    // An ended nested loop leaves the toolkit refusing new loops until its own loop has run
    // once; the program is over by then, a test goes on.
    static void LetLoopsRunAgain() {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    EndSignals m_signals;
};

TEST_P(EndBySignal, TheRunPutsEveryBlockBackThenTheProgramEnds) {
    struct Case {
        const char* name;
        int signal;
        bool asking;  // the cancel confirmation is open when the signal comes
    } cases[] = {
        {"log-out", SIGHUP, false},
        {"shut-down while the user is asked whether to stop", SIGTERM, true},
        {"Ctrl-C", SIGINT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_main) {
            m_main = std::make_unique<CMainDlg>();
            ASSERT_NE(m_main->Create(0), 0u);
            ShowWindow(Main(), SW_SHOWNORMAL);
        }
        TakeSignals();
        const std::string drive =
            SimDrive(std::string("signal-") + std::to_string(c.signal), kSlowDrive);
        const std::uint64_t before = FillDrive(drive);
        PlugIn({drive});
        StartAndAccept();
        ASSERT_TRUE(WaitForPage(PAGE_CHECKING));
        ASSERT_TRUE(
            test::PumpUntil([] { return g_checkInProgress.load() == 1; }, test::kRunLimitMs));
        ASSERT_TRUE(WaitForMovingProgress());

        bool asked = false;
        if (c.asking) {
            m_modals.Expect([&](const test::ModalSeen& confirm) {
                asked = dynamic_cast<CCancelConfirmDlg*>(confirm.object) != nullptr;
                ::kill(::getpid(), c.signal);
            });
            QTimer::singleShot(0,
                               [&] { test::ClickControl(Page(PAGE_CHECKING), IDC_CANCEL_CHECK); });
        } else {
            QTimer::singleShot(0, [&] { ::kill(::getpid(), c.signal); });
        }
        // The program's own loop, as its entry runs it.
        const int exitCode = m_loop.Run();
        if (c.asking)
            LetLoopsRunAgain();
        EXPECT_EQ(exitCode, 128 + c.signal);
        EXPECT_EQ(asked, c.asking);
        EXPECT_FALSE(Checking().Worker().IsRunning());
        EXPECT_EQ(Checking().Worker().m_result, CHECK_CANCELLED);
        EXPECT_EQ(Checking().Worker().m_unrestored, 0u);
        EXPECT_EQ(g_checkInProgress.load(), 0);
        EXPECT_EQ(JournalsLeft(), 0u) << "a journal was left for the next start";
        EXPECT_EQ(DigestOf(drive), before) << "the drive is not as it was";

        m_signals.Uninstall();
        m_main.reset();
        ClearQuitRequest();
        test::PumpPending();
        UDiskInfoList::Instance().m_checkingLetter = 0;
        std::erase(m_drives, drive);
        ApplyEnvironment();
    }
}

INSTANTIATE_TEST_SUITE_P(Plain, EndBySignal, ::testing::Values(false));

}  // namespace
}  // namespace kov

// The checking page's worker tells the page's window of a run by posted messages: progress
// that only grows, then one done message per start; a window that went away hears nothing,
// and the run still ends.
#include "pages/window_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drives/own_target.h"
#include "sim/sim_model.h"
#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "support/scoped_message_poster.h"
#include "winapi/window_state.h"

namespace kov {
namespace {

using test::PumpPending;
using test::PumpUntil;
using test::RecordingDialog;

// Each test gets a simulated drive described with a reported size of 64M and given the letter B.
// The fixture also holds a ScopedMessagePoster built from WindowMessagePoster() for the whole
// test.
class WindowCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestTemplates();
        std::string error;
        // On failure info converts to false and error says why; the assertion prints it and stops
        // SetUp before m_drive is set.
        auto info = DescribeOwnTarget(std::string(kSimPrefix) + "reported=64M", &error);
        ASSERT_TRUE(info) << error;
        info->letter = 'B';
        m_drive = *info;
    }
    // Declared before m_drive, so the poster is constructed first and destroyed last, and it spans
    // SetUp and the whole test body.
    test::ScopedMessagePoster m_poster{WindowMessagePoster()};
    UDiskInfo m_drive;
};

TEST_F(WindowCheckTest, ProgressThenOneDoneMessagePerStart) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    CWindowCheck check;
    check.m_hNotifyWnd = h;
    // Two runs on one CWindowCheck show that Configure can start it again after Join, and that
    // each start adds exactly one done message. After run 1 the count is 1, after run 2 it is 2.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(check.Configure(m_drive));
        ASSERT_TRUE(
            PumpUntil([&] { return dlg.Only(WM_CHECK_DONE).size() == std::size_t(run); }, 60000));
        ASSERT_TRUE(check.Join(60000));
        // The worker has joined, so draining what is still pending would bring in any extra done
        // message before the count is checked.
        PumpPending();
        EXPECT_EQ(dlg.Only(WM_CHECK_DONE).size(), std::size_t(run));
        EXPECT_EQ(check.m_result, CHECK_OK);
    }
    const auto progress = dlg.Only(WM_CHECK_PROGRESS);
    ASSERT_FALSE(progress.empty());
    // Progress from both runs must lie in 0..100. The highest value seen must be at least 90, so
    // runs that posted only early stages fail.
    LPARAM highest = 0;
    for (const auto& m : progress) {
        EXPECT_GE(m.lParam, 0);
        EXPECT_LE(m.lParam, 100);
        highest = std::max(highest, m.lParam);
    }
    EXPECT_GE(highest, 90) << "the runs never reached their end stage";
    // Destroying the window and draining events keeps this test's window out of the next test.
    DestroyWindow(h);
    PumpPending();
}

TEST_F(WindowCheckTest, AWindowThatWentAwayHearsNothingAndTheRunStillEnds) {
    // The recorder object outlives its window, so its log can still be read after DestroyWindow.
    auto dlg = std::make_unique<RecordingDialog>(test::kTopTemplate);
    const WindowHandle h = dlg->Create(0);
    ASSERT_TRUE(DestroyWindow(h));
    // Pumping lets the messages caused by the destroy land in the log first. The count saved next
    // then changes only if the run's messages reach the gone window.
    PumpPending();
    const std::size_t heard = dlg->log.size();
    CWindowCheck check;
    check.m_hNotifyWnd = h;
    ASSERT_TRUE(check.Configure(m_drive));
    ASSERT_TRUE(check.Join(60000));
    PumpPending();
    EXPECT_EQ(check.m_result, CHECK_OK);
    // THREAD_FINISHED shows the worker ran to its end even though no window took its messages.
    EXPECT_EQ(check.GetState(), THREAD_FINISHED);
    EXPECT_EQ(dlg->log.size(), heard);
}

}  // namespace
}  // namespace kov

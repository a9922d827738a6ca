// The handle table: opaque checkable handles, posting from any thread, dropped posts to
// windows that are gone, order of delivery, and the engine's notification interface.
#include "winapi/window_manager_qt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "support/scoped_message_poster.h"
#include "winapi/message_poster.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_messages.h"

namespace kov {
namespace {

using test::PumpPending;
using test::PumpUntil;
using test::RecordingDialog;

class WindowManagerTest : public ::testing::Test {
protected:
    // Every test needs the test dialog templates registered before it creates any window.
    void SetUp() override { test::RegisterTestTemplates(); }
};

TEST_F(WindowManagerTest, HandlesAreDistinctCheckableAndNeverReused) {
    // Collects handles across all rounds, so reuse is caught even after the earlier window is
    // gone.
    std::set<WindowHandle> seen;
    for (int i = 0; i < 5; ++i) {
        // A new dialog each round may sit at the same stack address as the last one; its handle
        // must still differ.
        RecordingDialog dlg(test::kTopTemplate);
        const WindowHandle h = dlg.Create(0);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(IsWindow(h));
        EXPECT_TRUE(seen.insert(h).second) << "handle reused: " << h;
        // Handles are not addresses of anything the program could touch.
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(&dlg), h);
        // Neither the dialog object's address nor its widget's address is the handle.
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(WidgetFromHandle(h)), h);
        EXPECT_TRUE(DestroyWindow(h));
        EXPECT_FALSE(IsWindow(h));
        // Destruction clears the dialog's own `m_hWnd`. `finalFor` records `h` as the handle the
        // dialog saw last.
        EXPECT_EQ(dlg.m_hWnd, 0u);
        EXPECT_EQ(dlg.finalFor, h);
        // Drains deferred work from this round before the next dialog is created.
        PumpPending();
    }
    // Handle 0 is never a window.
    EXPECT_FALSE(IsWindow(0));
}

TEST_F(WindowManagerTest, DestroyingAWindowTakesItsControlsAlong) {
    RecordingDialog top(test::kTopTemplate);
    ASSERT_NE(top.Create(0), 0u);
    RecordingDialog page(test::kPageTemplate);
    const WindowHandle hPage = page.Create(top.m_hWnd);
    ASSERT_NE(hPage, 0u);
    const WindowHandle button = GetDlgItem(hPage, test::kButtonId);
    ASSERT_TRUE(IsWindow(button));
    EXPECT_EQ(GetParent(hPage), top.m_hWnd);
    // Destroying the top window also destroys the page and its button and clears `page.m_hWnd`,
    // though the `page` object itself lives on.
    DestroyWindow(top.m_hWnd);
    EXPECT_FALSE(IsWindow(hPage));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(page.m_hWnd, 0u);
    PumpPending();
}

TEST_F(WindowManagerTest, PostFromWorkerThreadsArrivesInOrder) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    ASSERT_NE(h, 0u);
    constexpr int kCount = 500;
    // Posts 500 progress messages with `lParam` 0..499, then one done message last.
    std::thread worker([h] {
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(WindowManager::Instance().PostMessage(h, WM_CHECK_PROGRESS, 0, i));
        WindowManager::Instance().PostMessage(h, WM_CHECK_DONE, 0, 0);
    });
    // After the join, all 501 posts are queued before any is handled.
    worker.join();
    // Nothing is handled on the worker's thread: the posts only queue.
    EXPECT_TRUE(dlg.Only(WM_CHECK_PROGRESS).empty());
    // Done was posted last, so once it is seen every progress message has already been delivered.
    ASSERT_TRUE(PumpUntil([&] { return !dlg.Only(WM_CHECK_DONE).empty(); }));
    const auto progress = dlg.Only(WM_CHECK_PROGRESS);
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(kCount));
    // `lParam` i at position i shows delivery kept the posting order.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(progress[static_cast<std::size_t>(i)].lParam, i);
    // Done is the last logged message: nothing arrived after it.
    EXPECT_EQ(dlg.log.back().msg, WM_CHECK_DONE);
    DestroyWindow(h);
    PumpPending();
}

TEST_F(WindowManagerTest, PostingToADestroyedWindowIsHarmless) {
    auto dlg = std::make_unique<RecordingDialog>(test::kTopTemplate);
    const WindowHandle h = dlg->Create(0);
    ASSERT_NE(h, 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0}, refused{0};
    // The worker keeps posting while the window goes away under it, as a check's worker
    // may while the program closes.
    std::thread worker([&] {
        MessagePoster* poster = &WindowManager::Instance();
        while (!stop) {
            // The window can vanish between `IsWindow` and the post. The fallback counts a refusal
            // only when a second post also fails.
            if (poster->IsWindow(h) && poster->PostMessage(h, WM_CHECK_PROGRESS, 0, 1))
                ++accepted;
            else if (!poster->PostMessage(h, WM_CHECK_PROGRESS, 0, 1))
                ++refused;
        }
    });
    // Waits until posts are flowing before the window is destroyed under the worker.
    ASSERT_TRUE(PumpUntil([&] { return accepted > 50; }));
    DestroyWindow(h);
    // Deletes the dialog object while progress messages may still be queued for it.
    dlg.reset();
    // More than 50 refusals show that posts to the gone handle fail rather than queue.
    ASSERT_TRUE(PumpUntil([&] { return refused > 50; }));
    stop = true;
    worker.join();
    PumpPending();  // events queued before the end must not reach the deleted object
    // The handle stays dead and is refused long after destruction.
    EXPECT_FALSE(WindowManager::Instance().PostMessage(h, WM_CHECK_DONE, 0, 0));
}

TEST_F(WindowManagerTest, MessageQueuedBeforeDestructionIsDropped) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    ASSERT_TRUE(PostMessage(h, WM_USER + 7, 1, 2));
    DestroyWindow(h);
    // The message was accepted while the window lived, but pumping after destruction must not
    // deliver it.
    PumpPending();
    EXPECT_TRUE(dlg.Only(WM_USER + 7).empty());
}

TEST_F(WindowManagerTest, SendMessageIsHandledBeforeItReturns) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    bool inside = false;
    dlg.handlers[WM_USER + 1] = [&](WPARAM w, LPARAM l, LRESULT& r) {
        inside = true;
        // With w=4 and l=2 this gives 4*100+2 = 402, which `SendMessage` returns.
        r = static_cast<LRESULT>(w) * 100 + l;
        return true;
    };
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 4, 2), 402);
    EXPECT_TRUE(inside);
    // A send nests inside the handling of another message, before the outer one returns.
    std::vector<int> order;
    dlg.handlers[WM_USER + 2] = [&](WPARAM, LPARAM, LRESULT&) {
        order.push_back(1);
        SendMessage(h, WM_USER + 3, 0, 0);
        order.push_back(3);
        return true;
    };
    dlg.handlers[WM_USER + 3] = [&](WPARAM, LPARAM, LRESULT&) {
        order.push_back(2);
        return true;
    };
    // The inner send runs to completion inside the outer handler, giving the order 1, 2, 3.
    SendMessage(h, WM_USER + 2, 0, 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    DestroyWindow(h);
    PumpPending();
}

TEST_F(WindowManagerTest, SendMessageFromAnotherThreadDoesNothing) {
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    dlg.handlers[WM_USER + 4] = [](WPARAM, LPARAM, LRESULT& r) {
        r = 77;
        return true;
    };
    LRESULT answer = -1;
    // Sent from a thread other than the window's, the handler never runs and the answer is 0, not
    // 77.
    std::thread([&] { answer = SendMessage(h, WM_USER + 4, 0, 0); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(dlg.Only(WM_USER + 4).empty());
    DestroyWindow(h);
    PumpPending();
}

TEST_F(WindowManagerTest, EngineWorkerReachesTheWindowThroughTheNotifyInterface) {
    // While `posting` lives, `GetMessagePoster` on the worker is expected to yield the window
    // manager.
    const test::ScopedMessagePoster posting(&WindowManager::Instance());
    RecordingDialog dlg(test::kTopTemplate);
    const WindowHandle h = dlg.Create(0);
    std::thread worker([h] {
        MessagePoster* poster = GetMessagePoster();
        // A failed `ASSERT_NE` returns only from the thread's lambda; the failure is still
        // recorded.
        ASSERT_NE(poster, nullptr);
        if (poster->IsWindow(h))
            poster->PostMessage(h, WM_CHECK_DONE, 0, 0);
    });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return !dlg.Only(WM_CHECK_DONE).empty(); }));
    DestroyWindow(h);
    PumpPending();
}

TEST_F(WindowManagerTest, FindWindowLooksUpTopLevelWindowsByClass) {
    // The class is not found before any such window exists.
    EXPECT_EQ(FindWindow("KovTestTop"), 0u);
    RecordingDialog top(test::kTopTemplate);
    ASSERT_NE(top.Create(0), 0u);
    RecordingDialog page(test::kPageTemplate);
    ASSERT_NE(page.Create(top.m_hWnd), 0u);
    EXPECT_EQ(FindWindow("KovTestTop"), top.m_hWnd);
    EXPECT_EQ(GetClassName(top.m_hWnd), "KovTestTop");
    // A page has the plain dialog class and is no top-level window.
    EXPECT_EQ(FindWindow("#32770"), 0u);
    EXPECT_EQ(GetClassName(GetDlgItem(page.m_hWnd, test::kLinkId)), "HyperLink");
    DestroyWindow(top.m_hWnd);
    // Once the top window is destroyed, looking up its class yields 0 again.
    EXPECT_EQ(FindWindow("KovTestTop"), 0u);
    PumpPending();
}

}  // namespace
}  // namespace kov

// The normal result's drive animation: its states driven tick by tick, the restart after a
// hide, the real timers running it to the end, and the body and tick on rendered pixels.
#include "widgets/disk_full_wnd.h"

#include <gtest/gtest.h>

#include "widgets/widget_host.h"

namespace kov {
namespace {

using test::Png;

class DiskFullWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(anim.Create(host.page(), Rect(105, 128, 215, 86)), 0u);
        test::PumpPending();
    }
    void Tick(std::uintptr_t timer, int times) {
        for (int i = 0; i < times; ++i)
            SendMessage(anim.m_hWnd, WM_TIMER, timer, 0);
    }
    // Stops a window timer and tells whether it was running.
    bool TimerWasRunning(std::uintptr_t timer) { return KillTimer(anim.m_hWnd, timer); }

    test::WidgetHost host{IDD_NORMAL_PAGE};
    CXUDiskFullWnd anim;
};

TEST_F(DiskFullWndTest, FillsColumnByColumnThenTicksThirteenStepsThenStays) {
    EXPECT_EQ(anim.FrameCount(), 14);
    anim.StartAnimation();
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kFilling);
    EXPECT_EQ(anim.FillWidth(), 0);
    EXPECT_EQ(anim.FrameIndex(), 0);

    Tick(CXUDiskFullWnd::kTickTimer, 3);  // the tick timer does nothing while filling
    EXPECT_EQ(anim.FrameIndex(), 0);
    Tick(CXUDiskFullWnd::kFillTimer, 151);
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kFilling);
    EXPECT_EQ(anim.FillWidth(), 151);
    Tick(CXUDiskFullWnd::kFillTimer, 1);
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kTicking);
    EXPECT_EQ(anim.FillWidth(), 152);

    Tick(CXUDiskFullWnd::kTickTimer, 13);
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kTicking);
    EXPECT_EQ(anim.FrameIndex(), 13);
    Tick(CXUDiskFullWnd::kTickTimer, 1);
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kDone);
    EXPECT_EQ(anim.FrameIndex(), 13);
    Tick(CXUDiskFullWnd::kTickTimer, 5);
    Tick(CXUDiskFullWnd::kFillTimer, 5);
    EXPECT_EQ(anim.FrameIndex(), 13);
    EXPECT_EQ(anim.FillWidth(), 152);
}

TEST_F(DiskFullWndTest, TimersHandOverFromFillToTick) {
    anim.StartAnimation();
    Tick(CXUDiskFullWnd::kFillTimer, 152);
    EXPECT_FALSE(TimerWasRunning(CXUDiskFullWnd::kFillTimer));
    EXPECT_TRUE(TimerWasRunning(CXUDiskFullWnd::kTickTimer));
}

TEST_F(DiskFullWndTest, RealTimersPlayTheWholeAnimation) {
    anim.StartAnimation();
    ASSERT_TRUE(test::PumpUntil([&] { return anim.AnimationState() == CXUDiskFullWnd::kDone; }));
    EXPECT_EQ(anim.FillWidth(), 152);
    EXPECT_EQ(anim.FrameIndex(), 13);
    EXPECT_FALSE(TimerWasRunning(CXUDiskFullWnd::kFillTimer));
    EXPECT_FALSE(TimerWasRunning(CXUDiskFullWnd::kTickTimer));
}

TEST_F(DiskFullWndTest, HidingMidFillOrAfterTheTickRestartsFromAnEmptyBody) {
    anim.StartAnimation();
    Tick(CXUDiskFullWnd::kFillTimer, 60);
    anim.StopAnimation();  // the page is hidden mid-fill
    EXPECT_EQ(anim.FillWidth(), 0);
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kFilling);
    EXPECT_FALSE(TimerWasRunning(CXUDiskFullWnd::kFillTimer));
    anim.StartAnimation();
    EXPECT_EQ(anim.FillWidth(), 0);
    Tick(CXUDiskFullWnd::kFillTimer, 152 + 0);
    Tick(CXUDiskFullWnd::kTickTimer, 14);
    ASSERT_EQ(anim.AnimationState(), CXUDiskFullWnd::kDone);

    anim.StopAnimation();   // hidden after the tick
    anim.StartAnimation();  // shown again: the whole animation once more
    EXPECT_EQ(anim.AnimationState(), CXUDiskFullWnd::kFilling);
    EXPECT_EQ(anim.FillWidth(), 0);
    EXPECT_EQ(anim.FrameIndex(), 0);
    EXPECT_TRUE(TimerWasRunning(CXUDiskFullWnd::kFillTimer));
    EXPECT_FALSE(TimerWasRunning(CXUDiskFullWnd::kTickTimer));
}

TEST_F(DiskFullWndTest, ShowingAndHidingAloneChangeNothing) {
    anim.StartAnimation();
    Tick(CXUDiskFullWnd::kFillTimer, 10);
    ShowWindow(anim.m_hWnd, SW_HIDE);
    ShowWindow(anim.m_hWnd, SW_SHOW);
    EXPECT_EQ(anim.FillWidth(), 10);
    EXPECT_TRUE(TimerWasRunning(CXUDiskFullWnd::kFillTimer));
    EXPECT_EQ(SendMessage(anim.m_hWnd, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessage(anim.m_hWnd, WM_NCHITTEST, 0, 0), HTCLIENT);
}

// Row 43 crosses the body's middle, where the body pictures are opaque.
constexpr int kRow = 43;

TEST_F(DiskFullWndTest, BodyIsGreenUpToTheFillAndGreyAfter) {
    const QImage filled = Png(IDB_BODY_FILLED);
    const QImage empty = Png(IDB_BODY_EMPTY);
    const QImage background = Png(IDB_DRIVE_TICK);
    anim.StartAnimation();
    for (int fill : {0, 1, 76, 151}) {
        Tick(CXUDiskFullWnd::kFillTimer, fill - anim.FillWidth());
        ASSERT_EQ(anim.FillWidth(), fill);
        const QImage shot = test::Render(anim);
        ASSERT_EQ(shot.size(), QSize(215, 86));
        for (int j = 1; j < 151; ++j) {
            const QRgb piece = j < fill ? filled.pixel(j, kRow - 8) : empty.pixel(j, kRow - 8);
            ASSERT_EQ(shot.pixel(49 + j, kRow), test::Over(piece, background.pixel(49 + j, kRow)))
                << "fill " << fill << " column " << j;
        }
        // Left of the body only the drive picture.
        EXPECT_EQ(shot.pixel(20, kRow), background.pixel(20, kRow));
    }
}

// The opaque pixels of tick frame `frame` where the window draws the frames.
void ExpectTickFrame(const QImage& shot, const QImage& ticks, int frame) {
    int opaque = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb t = ticks.pixel(40 * frame + x, y);
            if (qAlpha(t) != 255)
                continue;
            ++opaque;
            ASSERT_EQ(shot.pixel(107 + x, 26 + y), t) << frame << ": " << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 0) << frame;
}

TEST_F(DiskFullWndTest, TickFramesAreDrawnAtTheirPlace) {
    const QImage ticks = Png(IDB_TICK_FRAMES);
    anim.StartAnimation();
    Tick(CXUDiskFullWnd::kFillTimer, 151);
    const QImage filling = test::Render(anim);  // no tick while filling
    Tick(CXUDiskFullWnd::kFillTimer, 1);
    for (int frame : {0, 5, 13}) {
        Tick(CXUDiskFullWnd::kTickTimer, frame - anim.FrameIndex());
        ASSERT_EQ(anim.FrameIndex(), frame);
        const QImage shot = test::Render(anim);
        ExpectTickFrame(shot, ticks, frame);
        EXPECT_NE(shot.copy(107, 26, 40, 30), filling.copy(107, 26, 40, 30)) << frame;
    }
    // Done: the last frame and the full body, even after the fill width was cleared.
    Tick(CXUDiskFullWnd::kTickTimer, 1);
    ASSERT_EQ(anim.AnimationState(), CXUDiskFullWnd::kDone);
    anim.StopAnimation();
    ASSERT_EQ(anim.FillWidth(), 0);
    const QImage done = test::Render(anim);
    EXPECT_EQ(anim.FillWidth(), 152);
    ExpectTickFrame(done, ticks, 13);
}

}  // namespace
}  // namespace kov

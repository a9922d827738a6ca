// The shrunk result's drive graphic: where the green part ends (38 and 3 pixels for the
// worked examples), the growth by step per tick, the stop, and the pixels of the body.
#include "widgets/disk_shrink_wnd.h"

#include <gtest/gtest.h>

#include "widgets/widget_host.h"

namespace kov {
namespace {

using test::Png;

// Worked byte counts: the drive total and the capacity shown as green.
constexpr std::uint64_t kTotal = 7811891200ULL;
constexpr std::uint64_t kShown = 1995440128ULL;
constexpr std::uint64_t kFloor = 156237824ULL;  // 2% of the total

// The column is min(current, shown) * width / total, rounded down; for example 1995440128 * 152 /
// 7811891200 = 38.8 gives 38, and the floor value gives 3.04, so 3.
TEST(ShrinkFillColumnsTest, EndsWhereTheShownShareOfTheBodyEnds) {
    struct Case {
        std::uint64_t current, shown, total;
        int px;
    };
    // The last case uses the largest value for which 152 times it still fits in 64 bits, and it
    // must come out as the full 152 columns.
    const Case cases[] = {
        {kShown, kShown, kTotal, 38},
        {kFloor, kFloor, kTotal, 3},
        {kTotal, kShown, kTotal, 38},  // never beyond the shown capacity
        {0, kShown, kTotal, 0},
        {kTotal, kTotal, kTotal, 152},
        {kShown, kShown, 0, 0},  // no total: nothing
        {~0ULL / 152, ~0ULL / 152, ~0ULL / 152, 152},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShrinkFillColumns(c.current, c.shown, c.total, 152), c.px) << c.shown;
}

class DiskShrinkWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(graphic.Create(host.page(), Rect(105, 90, 206, 87)), 0u);
        test::PumpPending();
    }
    // WM_TIMER is sent directly, so each call advances exactly one step without waiting on real
    // timers.
    void Tick(int times) {
        for (int i = 0; i < times; ++i)
            SendMessage(graphic.m_hWnd, WM_TIMER, CXUIDiskShrinkWnd::kFillTimer, 0);
    }
    // KillTimer is nonzero only when the timer existed, so this both reports and stops it.
    bool TimerWasRunning() { return KillTimer(graphic.m_hWnd, CXUIDiskShrinkWnd::kFillTimer); }

    test::WidgetHost host{IDD_SHRUNK_PAGE};
    CXUIDiskShrinkWnd graphic;
};

TEST_F(DiskShrinkWndTest, GrowsByTheStepAndStopsAtTheShownCapacity) {
    graphic.SetCapacities(kShown, kTotal);
    EXPECT_EQ(graphic.ShownCapacity(), kShown);
    EXPECT_EQ(graphic.TotalCapacity(), kTotal);
    graphic.StartAnimation();
    // The step is total / 152, rounded down: 51393994 bytes per tick.
    EXPECT_EQ(graphic.Step(), kTotal / 152);
    EXPECT_EQ(graphic.CurrentCapacity(), 0u);
    Tick(38);
    EXPECT_EQ(graphic.CurrentCapacity(), 38 * (kTotal / 152));
    EXPECT_EQ(graphic.FillColumns(), 37);  // 152 x 1952971772 / 7811891200 = 37.99
    // A 39th step would reach 2004365766, past kShown, so the capacity is clamped to kShown and
    // the timer stops.
    Tick(1);
    EXPECT_EQ(graphic.CurrentCapacity(), kShown);
    EXPECT_EQ(graphic.FillColumns(), 38);
    EXPECT_FALSE(TimerWasRunning());
}

TEST_F(DiskShrinkWndTest, RealTimersEndAtTheFloor) {
    graphic.SetCapacities(kFloor, kTotal);
    graphic.StartAnimation();
    // Real timers are pumped until the floor is reached; three steps give 154181982 bytes, and the
    // fourth is clamped to kFloor.
    ASSERT_TRUE(test::PumpUntil([&] { return graphic.CurrentCapacity() == kFloor; }));
    EXPECT_EQ(graphic.FillColumns(), 3);
    EXPECT_FALSE(TimerWasRunning());
}

TEST_F(DiskShrinkWndTest, StopClearsAndAStepOfZeroKeepsTheTimerRunning) {
    graphic.SetCapacities(kShown, kTotal);
    graphic.StartAnimation();
    Tick(10);
    graphic.StopAnimation();
    EXPECT_EQ(graphic.Step(), 0u);
    EXPECT_EQ(graphic.CurrentCapacity(), 0u);
    EXPECT_EQ(graphic.FillColumns(), 0);
    EXPECT_FALSE(TimerWasRunning());

    graphic.SetCapacities(50, 100);  // fewer bytes than body columns: step 0
    graphic.StartAnimation();
    EXPECT_EQ(graphic.Step(), 0u);
    Tick(20);
    EXPECT_EQ(graphic.CurrentCapacity(), 0u);
    // With a step of zero the shown capacity is never reached, so the timer is never killed.
    EXPECT_TRUE(TimerWasRunning());
    EXPECT_EQ(SendMessage(graphic.m_hWnd, WM_NCHITTEST, 0, 0), HTCLIENT);
}

// Row 43 crosses the body's middle, where the body pictures are opaque.
constexpr int kRow = 43;

// Body picture pixel (j, kRow - 8) lands at (49 + j, kRow) over the drive picture; the edge
// columns 0 and 151 are not compared, and column j is green only when j < px.
void ExpectSplitAt(const QImage& shot, int px) {
    const QImage filled = Png(IDB_BODY_FILLED);
    const QImage empty = Png(IDB_BODY_EMPTY);
    const QImage background = Png(IDB_DRIVE_WARNING);
    ASSERT_EQ(shot.size(), QSize(206, 87));
    for (int j = 1; j < 151; ++j) {
        const QRgb piece = j < px ? filled.pixel(j, kRow - 8) : empty.pixel(j, kRow - 8);
        ASSERT_EQ(shot.pixel(49 + j, kRow), test::Over(piece, background.pixel(49 + j, kRow)))
            << "px " << px << " column " << j;
    }
}

TEST_F(DiskShrinkWndTest, BodyIsGreenUpToTheShownShare) {
    graphic.SetCapacities(kShown, kTotal);
    ExpectSplitAt(test::Render(graphic), 0);  // before the start: all grey
    graphic.StartAnimation();
    Tick(39);
    ExpectSplitAt(test::Render(graphic), 38);
    // A new SetCapacities followed by StartAnimation begins again from zero, so four ticks reach
    // the floor's three columns.
    graphic.SetCapacities(kFloor, kTotal);
    graphic.StartAnimation();
    Tick(4);
    ExpectSplitAt(test::Render(graphic), 3);
    graphic.StopAnimation();
    ExpectSplitAt(test::Render(graphic), 0);

    // A zero total draws the drive picture alone.
    graphic.SetCapacities(0, 0);
    // With a zero total no column is green and no body is drawn over the drive picture.
    EXPECT_EQ(test::Render(graphic), Png(IDB_DRIVE_WARNING));
}

}  // namespace
}  // namespace kov

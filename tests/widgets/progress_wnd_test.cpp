// The progress bar: the fill widths of the edge cases, what SetPercent ignores, and the
// drawing of track and fill checked on the rendered pixels.
#include "widgets/progress_wnd.h"

#include <gtest/gtest.h>

#include <QEvent>

#include "widgets/widget_host.h"

namespace kov {
namespace {

using test::Png;

constexpr int kW = 376;

// Counts the window's real paints.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class ProgressWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(bar.Create(host.page(), Rect(21, 145, kW, 15)), 0u);
        test::PumpPending();
    }
    QImage RenderAt(int percent) {
        bar.SetPercent(percent);
        return test::Render(bar);
    }

    test::WidgetHost host{IDD_CHECKING_PAGE};
    CXProgressWnd bar;
};

TEST(ProgressFillWidthTest, EdgeCasesOnTheCheckingPagesBar) {
    struct Case {
        int percent;
        int width;
    };
    const Case cases[] = {{0, 0},    {1, 3},    {2, 7},    {5, 18},   {6, 22},
                          {33, 124}, {50, 188}, {99, 372}, {100, 376}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgressFillWidth(c.percent, kW), c.width) << c.percent;
}

TEST_F(ProgressWndTest, SetPercentIgnoresValuesAbove99AndTheCurrentValue) {
    EXPECT_EQ(bar.Percent(), 0);
    PaintCounter counter;
    WidgetFromHandle(bar.m_hWnd)->installEventFilter(&counter);
    bar.SetPercent(50);
    EXPECT_EQ(bar.Percent(), 50);
    EXPECT_EQ(counter.paints, 1);  // redrawn at once
    bar.SetPercent(50);
    EXPECT_EQ(counter.paints, 1);
    for (int ignored : {100, 101, 1000, -1, -50}) {
        bar.SetPercent(ignored);
        EXPECT_EQ(bar.Percent(), 50) << ignored;
    }
    EXPECT_EQ(counter.paints, 1);
    bar.SetPercent(0);
    EXPECT_EQ(bar.Percent(), 0);
    EXPECT_EQ(counter.paints, 2);
}

// The track: caps at both ends and the middle tiled so that the last tile ends at W - 5.
TEST_F(ProgressWndTest, TrackHasItsCapsAndTiledMiddle) {
    const QImage track = Png(IDB_PROGRESS_TRACK);
    const QImage shot = RenderAt(0);
    ASSERT_EQ(shot.size(), QSize(kW, 15));
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(shot.pixel(x, y), track.pixel(x, y)) << x << "," << y;
            EXPECT_EQ(shot.pixel(kW - 5 + x, y), track.pixel(13 + x, y)) << x << "," << y;
        }
        // Tiles of the 8 middle columns from x = 5; the last one is pulled back to 363.
        for (int x = 5; x < kW - 5; ++x) {
            const int column = x < 363 ? 5 + (x - 5) % 8 : 5 + (x - 363);
            ASSERT_EQ(shot.pixel(x, y), track.pixel(column, y)) << x << "," << y;
        }
    }
    // What the window shows after a real paint is the same drawing, over the page where the
    // drawing is transparent (there is no background surface here).
    const QImage grabbed = test::Grab(bar.m_hWnd);
    ASSERT_EQ(grabbed.size(), shot.size());
    ASSERT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    const QRgb page = grabbed.pixel(0, 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(grabbed.pixel(x, y), test::Over(shot.pixel(x, y), page)) << x << "," << y;
}

// The last column where the drawing at a percent differs from the empty bar, on row 7.
int LastFilledColumn(const QImage& shot, const QImage& empty) {
    for (int x = shot.width() - 1; x >= 0; --x)
        if (shot.pixel(x, 7) != empty.pixel(x, 7))
            return x;
    return -1;
}

TEST_F(ProgressWndTest, FillDrawsNothingStretchedEndOrFullFillByWidth) {
    const QImage ends = Png(IDB_PROGRESS_FILL_ENDS);
    const QImage fill = Png(IDB_PROGRESS_FILL);
    // The right end's last visible column on row 7 (the fill keeps inside the track).
    int endLast = -1;
    for (int x = 12; x < 18; ++x)
        if (qAlpha(ends.pixel(x, 7)) > 0)
            endLast = x;
    ASSERT_GT(endLast, 12);

    const QImage empty = RenderAt(0);
    struct Case {
        int percent;
        int b;
    };
    // 1: b = 3, no fill.
    EXPECT_EQ(LastFilledColumn(RenderAt(1), empty), -1);
    // 2 and 5: b = 7 and 18, the fill-ends picture stretched into [0, b).
    for (const Case& c : {Case{2, 7}, Case{5, 18}}) {
        const QImage shot = RenderAt(c.percent);
        const int last = LastFilledColumn(shot, empty);
        EXPECT_LT(last, c.b) << c.percent;
        EXPECT_GE(last, c.b / 2) << c.percent;
        QImage expected = empty.copy();
        {
            QPainter p(&expected);
            p.drawImage(QRect(0, 0, c.b, 15), ends);
        }
        EXPECT_EQ(shot, expected) << c.percent;
    }
    // 6, 33, 50: left end, stretched middle from 12 to b - 6, right end at b - 6.
    for (const Case& c : {Case{6, 22}, Case{33, 124}, Case{50, 188}}) {
        const QImage shot = RenderAt(c.percent);
        EXPECT_EQ(LastFilledColumn(shot, empty), c.b - 6 + endLast - 12) << c.percent;
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(shot.pixel(x, 7), test::Over(ends.pixel(x, 7), empty.pixel(x, 7)))
                << c.percent << " x " << x;
        for (int x = 12; x < c.b - 6; ++x)
            ASSERT_EQ(shot.pixel(x, 7), test::Over(fill.pixel(0, 7), empty.pixel(x, 7)))
                << c.percent << " x " << x;
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shot.pixel(c.b - 6 + x, 7),
                      test::Over(ends.pixel(12 + x, 7), empty.pixel(c.b - 6 + x, 7)))
                << c.percent << " x " << x;
        for (int x = c.b; x < kW; ++x)
            ASSERT_EQ(shot.pixel(x, 7), empty.pixel(x, 7)) << c.percent << " x " << x;
    }
}

}  // namespace
}  // namespace kov

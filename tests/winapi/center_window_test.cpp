// Centring on the owner or the work area, kept inside the work area.
#include "winapi/center_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// The rule is pure: it takes the window's rect, an optional owner rect and the work area, and
// returns a top left. Each case's expectation can be traced by hand; see the notes on the table.
TEST(CenterWindowTest, RuleOnRectangles) {
    const Rect area(0, 0, 1920, 1040);
    struct Case {
        const char* what;
        Rect window;
        std::optional<Rect> owner;
        Rect workArea;
        Point expected;
    };
    // On a 1920 x 1040 area, a 422 x 412 window goes to ((1920 - 422) / 2, (1040 - 412) / 2) =
    // (749, 314). Centred on the owner at (1800, 500, 200, 200) it would start at x 1689 and end
    // past 1920, so it is pulled back to 1920 - 422 = 1498. When the window is larger than the
    // area, the left and top edges win, giving (0, 0).
    const Case cases[] = {
        {"work area", Rect(5, 5, 422, 412), std::nullopt, area, {749, 314}},
        {"work area below a top bar",
         Rect(0, 0, 422, 412),
         std::nullopt,
         Rect(0, 40, 1920, 1000),
         {749, 334}},
        {"odd sizes round down",
         Rect(0, 0, 423, 413),
         std::nullopt,
         Rect(0, 0, 1001, 801),
         {289, 194}},
        {"on the owner", Rect(0, 0, 200, 100), Rect(100, 100, 400, 300), area, {200, 200}},
        {"owner at the right edge: right edge pulled back",
         Rect(0, 0, 422, 412),
         Rect(1800, 500, 200, 200),
         area,
         {1498, 394}},
        {"owner at the bottom edge: bottom edge pulled back",
         Rect(0, 0, 200, 300),
         Rect(500, 1000, 100, 100),
         area,
         {450, 740}},
        {"owner off the top left: pushed forward",
         Rect(0, 0, 422, 412),
         Rect(-100, -50, 100, 100),
         area,
         {0, 0}},
        {"larger than the work area: left and top win",
         Rect(0, 0, 2000, 1200),
         std::nullopt,
         area,
         {0, 0}},
        {"work area on a second screen",
         Rect(0, 0, 400, 200),
         std::nullopt,
         Rect(1920, 0, 1280, 1024),
         {2360, 412}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredTopLeft(c.window, c.owner, c.workArea), c.expected) << c.what;
}

class CenterWindowOnWindows : public ::testing::Test {
protected:
    void SetUp() override { test::RegisterTestTemplates(); }
    void TearDown() override { test::PumpPending(); }
    // The work area is the primary screen's available geometry, so these tests follow whatever
    // desktop they run on.
    Rect WorkArea() { return FromQt(QGuiApplication::primaryScreen()->availableGeometry()); }
    // Where the rule puts a window of this frame on the work area alone.
    QPoint OnTheWorkArea(const QWidget* w) {
        // frameGeometry is used, so the window frame counts in the size being centred.
        return ToQt(CenteredTopLeft(FromQt(w->frameGeometry()), std::nullopt, WorkArea()));
    }
};

TEST_F(CenterWindowOnWindows, VisibleOwnerIsTheCentreOtherwiseTheWorkArea) {
    test::RecordingDialog owner(test::kTopTemplate);
    const WindowHandle hOwner = owner.Create(0);
    // The owner spans (40, 30) to (340, 230), and the popup is 100 x 60. The popup's starting
    // position (0, 0) matters only to show that centring moved it.
    MoveWindow(hOwner, 40, 30, 300, 200);
    test::RecordingDialog popup(test::kTopTemplate);
    const WindowHandle h = popup.Create(hOwner);
    MoveWindow(h, 0, 0, 100, 60);
    QWidget* w = WidgetFromHandle(h);

    // Owner hidden: the work area.
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(w->pos(), OnTheWorkArea(w));

    ShowWindow(hOwner, SW_SHOW);
    ASSERT_TRUE(CenterWindow(h));
    // With the owner visible, the popup goes to the owner's centre (190, 130) minus half its own
    // size, which is (140, 100).
    EXPECT_EQ(w->pos(), QPoint(40 + 150 - 50, 30 + 100 - 30));

    ShowWindow(hOwner, SW_MINIMIZE);
    // The test waits until IsIconic reports the owner as minimised. After that the owner no longer
    // counts, and the work area is used again.
    ASSERT_TRUE(test::PumpUntil([&] { return IsIconic(hOwner); }));
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(w->pos(), OnTheWorkArea(w));
    EXPECT_EQ(w->size(), QSize(100, 60)) << "the size never changes";
    DestroyWindow(hOwner);
}

// The page is a child, so it is centred in its parent: ((300 - 100) / 2, (200 - 50) / 2) = (100,
// 75). A zero handle is refused with false.
TEST_F(CenterWindowOnWindows, ChildIsCentredInItsParent) {
    test::RecordingDialog top(test::kTopTemplate);
    const WindowHandle hTop = top.Create(0);
    MoveWindow(hTop, 0, 0, 300, 200);
    test::RecordingDialog page(test::kPageTemplate);
    const WindowHandle h = page.Create(hTop);
    MoveWindow(h, 0, 0, 100, 50);
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(WidgetFromHandle(h)->pos(), QPoint(100, 75));
    EXPECT_FALSE(CenterWindow(0));
    DestroyWindow(hTop);
}

}  // namespace
}  // namespace kov

// Centring on the owner or the work area, kept inside the work area.
#include "winapi/center_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "support/qt_test_app.h"
#include "support/recording_window.h"

namespace kov {
namespace {

TEST(CenterWindowTest, RuleOnRectangles) {
    const QRect area(0, 0, 1920, 1040);
    struct Case {
        const char* what;
        QRect window;
        std::optional<QRect> owner;
        QRect workArea;
        QPoint expected;
    };
    const Case cases[] = {
        {"work area", QRect(5, 5, 422, 412), std::nullopt, area, {749, 314}},
        {"work area below a top bar",
         QRect(0, 0, 422, 412),
         std::nullopt,
         QRect(0, 40, 1920, 1000),
         {749, 334}},
        {"odd sizes round down",
         QRect(0, 0, 423, 413),
         std::nullopt,
         QRect(0, 0, 1001, 801),
         {289, 194}},
        {"on the owner", QRect(0, 0, 200, 100), QRect(100, 100, 400, 300), area, {200, 200}},
        {"owner at the right edge: right edge pulled back",
         QRect(0, 0, 422, 412),
         QRect(1800, 500, 200, 200),
         area,
         {1498, 394}},
        {"owner at the bottom edge: bottom edge pulled back",
         QRect(0, 0, 200, 300),
         QRect(500, 1000, 100, 100),
         area,
         {450, 740}},
        {"owner off the top left: pushed forward",
         QRect(0, 0, 422, 412),
         QRect(-100, -50, 100, 100),
         area,
         {0, 0}},
        {"larger than the work area: left and top win",
         QRect(0, 0, 2000, 1200),
         std::nullopt,
         area,
         {0, 0}},
        {"work area on a second screen",
         QRect(0, 0, 400, 200),
         std::nullopt,
         QRect(1920, 0, 1280, 1024),
         {2360, 412}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredTopLeft(c.window, c.owner, c.workArea), c.expected) << c.what;
}

class CenterWindowOnWindows : public ::testing::Test {
protected:
    void SetUp() override { test::RegisterTestTemplates(); }
    void TearDown() override { test::PumpPending(); }
    QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(CenterWindowOnWindows, VisibleOwnerIsTheCentreOtherwiseTheWorkArea) {
    test::RecordingDialog owner(test::kTopTemplate);
    const WindowHandle hOwner = owner.Create(0);
    MoveWindow(hOwner, 40, 30, 300, 200);
    test::RecordingDialog popup(test::kTopTemplate);
    const WindowHandle h = popup.Create(hOwner);
    MoveWindow(h, 0, 0, 100, 60);
    QWidget* w = WidgetFromHandle(h);

    // Owner hidden: the work area.
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(w->pos(), CenteredTopLeft(w->frameGeometry(), std::nullopt, WorkArea()));

    ShowWindow(hOwner, SW_SHOW);
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(w->pos(), QPoint(40 + 150 - 50, 30 + 100 - 30));

    ShowWindow(hOwner, SW_MINIMIZE);
    ASSERT_TRUE(test::PumpUntil([&] { return IsIconic(hOwner); }));
    ASSERT_TRUE(CenterWindow(h));
    EXPECT_EQ(w->pos(), CenteredTopLeft(w->frameGeometry(), std::nullopt, WorkArea()));
    EXPECT_EQ(w->size(), QSize(100, 60)) << "the size never changes";
    DestroyWindow(hOwner);
}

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

// The program's SkinHost on the Qt window layer: what the engine paints through it in place
// of the layer (a window's background, a control's look) and the child windows it makes
// through it, as real windows of the layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "skin/skin_host.h"
#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

constexpr Color kRed(200, 0, 0);
constexpr Color kGreen(0, 160, 0);

// Converts to ARGB32 so that pixel colours compare exactly. A handle without a widget gives a null
// image.
QImage Grab(WindowHandle hwnd) {
    QWidget* w = WidgetFromHandle(hwnd);
    return w ? w->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

class SkinHostTest : public ::testing::Test {
protected:
    // Events are pumped after showing the dialog, so it is laid out and painted before any grab.
    void SetUp() override {
        test::RegisterTestTemplates();
        top = dialog.Create(0);
        ASSERT_NE(top, 0u);
        ShowWindow(top, SW_SHOW);
        test::PumpPending();
    }
    void TearDown() override {
        DestroyWindow(top);
        test::PumpPending();
    }

    SkinHost* host = ProgramSkinHost();
    test::RecordingDialog dialog{test::kTopTemplate};
    WindowHandle top = 0;
};

TEST_F(SkinHostTest, BackgroundPainterPaintsTheEraseUntilItIsTakenAway) {
    // The plain colour is read before any painter is set, so it can be compared after the painter
    // is removed.
    const QColor plain = At(Grab(top), 50, 50);
    ASSERT_NE(plain, ToQt(kRed));
    EXPECT_TRUE(host->SetBackgroundPainter(top, [](Canvas& canvas) {
        canvas.FillRect(Rect(Point(0, 0), canvas.SurfaceSize()), kRed);
    }));
    // Invalidating with erase set makes the background painter run on the next paint, which the
    // grab triggers.
    InvalidateRect(top, nullptr, true);
    EXPECT_EQ(At(Grab(top), 50, 50), ToQt(kRed));
    // An empty function removes the painter and brings back the plain look.
    EXPECT_TRUE(host->SetBackgroundPainter(top, {}));
    InvalidateRect(top, nullptr, true);
    EXPECT_EQ(At(Grab(top), 50, 50), plain);
    // Handle 0 is refused.
    EXPECT_FALSE(host->SetBackgroundPainter(0, {}));
}

TEST_F(SkinHostTest, ChildWindowIsTheLayersDrawnAndFedByTheEngine) {
    std::vector<std::pair<SkinMouse, Point>> input;
    SkinWindowState painted;
    // The id 4242 becomes the child's dialog item id, so GetDlgItem finds it.
    const WindowHandle child = host->CreateChildWindow(
        top, 4242, "EngineTestWindow", Rect(10, 20, 30, 16),
        [&painted](Canvas& canvas, const SkinWindowState& state) {
            painted = state;
            canvas.FillRect(Rect(Point(0, 0), canvas.SurfaceSize()), kGreen);
        },
        [&input](SkinMouse event, const Point& at) { input.emplace_back(event, at); });
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetDlgItem(top, 4242), child);
    EXPECT_EQ(GetClassName(child), "EngineTestWindow");
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsWindowVisible(child));

    const QImage shot = Grab(top);
    // The child covers x 10 to 39 and y 20 to 35, so (39, 35) is its last pixel and x 40 is
    // outside it.
    EXPECT_EQ(At(shot, 10, 20), ToQt(kGreen));
    EXPECT_EQ(At(shot, 39, 35), ToQt(kGreen));
    EXPECT_NE(At(shot, 40, 20), ToQt(kGreen));
    EXPECT_TRUE(painted.enabled);

    QWidget* widget = WidgetFromHandle(child);
    ASSERT_NE(widget, nullptr);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The point (5, 6) is in child coordinates, and the engine receives it in the same
        // coordinates.
        QMouseEvent event(type, QPointF(5, 6), widget->mapToGlobal(QPointF(5, 6)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    ASSERT_EQ(input.size(), 2u);
    EXPECT_EQ(input[0].first, SkinMouse::Press);
    EXPECT_EQ(input[0].second, Point(5, 6));
    EXPECT_EQ(input[1].first, SkinMouse::Release);

    // It goes with its parent.
    DestroyWindow(top);
    test::PumpPending();
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(SkinHostTest, ControlPainterTakesOverAControlsLookAndGivesItBack) {
    test::RecordingDialog page(test::kPageTemplate);
    const WindowHandle pageHandle = page.Create(top);
    ASSERT_NE(pageHandle, 0u);
    ShowWindow(pageHandle, SW_SHOW);
    const WindowHandle button = GetDlgItem(pageHandle, test::kButtonId);
    ASSERT_NE(button, 0u);
    // The button's own look, taken before its painter is set.
    const QColor own = At(Grab(button), 2, 2);
    ASSERT_NE(own, ToQt(kRed));

    bool sawEnabled = false;
    // The painter is handed the control's state, which here reports it enabled.
    EXPECT_TRUE(host->SetControlPainter(button, [&](Canvas& canvas, const SkinWindowState& state) {
        sawEnabled = state.enabled;
        canvas.FillRect(Rect(Point(0, 0), canvas.SurfaceSize()), kRed);
    }));
    EXPECT_EQ(At(Grab(button), 2, 2), ToQt(kRed));
    EXPECT_TRUE(sawEnabled);
    EXPECT_TRUE(host->SetControlPainter(button, {}));
    // Removing the painter brings back the control's own look.
    EXPECT_EQ(At(Grab(button), 2, 2), own);
    // A window with a table of its own draws itself.
    EXPECT_FALSE(host->SetControlPainter(pageHandle, {}));
    EXPECT_FALSE(host->SetControlPainter(0, {}));
}

}  // namespace
}  // namespace kov

// The notice box: its picture, heading and body drawn in their rectangles; texts left out
// when the engine gives no rich-text object.
#include "widgets/group_box_wnd.h"

#include <gtest/gtest.h>

#include "resources/strings.h"
#include "support/recording_skin_engine.h"
#include "widgets/base_ui.h"
#include "widgets/widget_host.h"

namespace kov {
namespace {

using test::Png;

// Each test gets a fresh host, which sets no skin engine and shows the main window with the ready
// page, and a fresh box made as a child of that page at (11, 295), 410 x 88 pixels, the size every
// render below is compared at.
class GroupBoxWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(box.Create(host.page(), Rect(11, 295, 410, 88)), 0u);
        test::PumpPending();
    }
    test::WidgetHost host{IDD_READY_PAGE};
    CXGroupBoxWnd box;
};

TEST_F(GroupBoxWndTest, DrawsThePictureThenTheTextsInTheirRectangles) {
    // Nothing set, nothing drawn.
    QImage nothing(410, 88, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    EXPECT_EQ(test::Render(box), nothing);
    box.SetBackgroundImage(ProgramImageSource(IDB_NOTICE_BOX));
    ASSERT_TRUE(box.HasBackground());
    const QImage picture = test::Render(box);
    const QImage frame = Png(IDB_NOTICE_BOX);
    for (int y = 0; y < 82; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(picture.pixel(x, y), frame.pixel(x, y)) << x << "," << y;

    box.SetTitleText(LoadString(IDS_NOTICE_HEADING));
    box.SetBodyText(LoadString(IDS_NOTICE_BODY));
    ASSERT_TRUE(box.HasTitleText());
    ASSERT_TRUE(box.HasBodyText());
    const QImage shot = test::Render(box);
    int title = 0;
    int body = 0;
    int grey = 0;
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 410; ++x) {
            // Pixels equal to the picture-only render are ones the texts did not touch, so only
            // the changed pixels are checked and counted.
            if (shot.pixel(x, y) == picture.pixel(x, y))
                continue;
            // Nothing is drawn left of the heading's rectangle above the body's.
            ASSERT_TRUE(x >= 25 || (y >= 20 && x >= 10)) << x << "," << y;
            ASSERT_LT(x, 410);
            // Changed rows above 20 count as heading; lower ones count as body only before column
            // 390, so changes at x >= 390 below row 20 fall in neither count.
            if (y < 20)
                ++title;
            else if (x < 390)
                ++body;
            const QRgb c = shot.pixel(x, y);
            // Only an exact 102, 102, 102 matches; the alpha channel is not compared.
            if (qRed(c) == 102 && qGreen(c) == 102 && qBlue(c) == 102)
                ++grey;
        }
    }
    EXPECT_GT(title, 20);
    EXPECT_GT(body, 200);
    EXPECT_GT(grey, 0);  // the body's colour from its markup
}

TEST_F(GroupBoxWndTest, ANewPictureReplacesTheOld) {
    box.SetBackgroundImage(ProgramImageSource(IDB_NOTICE_BOX));
    box.SetBackgroundImage(ProgramImageSource(IDB_LEGEND_REAL));
    const QImage shot = test::Render(box);
    EXPECT_EQ(shot.pixel(5, 5), Png(IDB_LEGEND_REAL).pixel(5, 5));
    // Because (100, 50) is transparent in the new render, nothing of the first picture is left
    // under the second.
    EXPECT_EQ(qAlpha(shot.pixel(100, 50)), 0);  // the notice frame is gone
    // An empty source clears the picture, and the next render is transparent where the legend was.
    box.SetBackgroundImage("");
    EXPECT_EQ(qAlpha(test::Render(box).pixel(5, 5)), 0);
    // Even with no picture, the box still answers hit tests as client area.
    EXPECT_EQ(SendMessage(box.m_hWnd, WM_NCHITTEST, 0, 0), HTCLIENT);
}

TEST_F(GroupBoxWndTest, TextsAreLeftOutWithoutARichTextObject) {
    // For the rest of this test, the recording engine is the one the box sees instead of the
    // host's null engine.
    test::RecordingSkinEngine engine;  // an engine without the rich-text factory
    test::RecordingSkinEngine::Use use(&engine);
    box.SetBackgroundImage(ProgramImageSource(IDB_NOTICE_BOX));
    const QImage picture = test::Render(box);
    box.SetTitleText(LoadString(IDS_NOTICE_HEADING));
    box.SetBodyText(LoadString(IDS_NOTICE_BODY));
    // With no rich-text object, the setters keep nothing, and the render stays exactly the
    // picture-only one.
    EXPECT_FALSE(box.HasTitleText());
    EXPECT_FALSE(box.HasBodyText());
    EXPECT_EQ(test::Render(box), picture);
}

}  // namespace
}  // namespace kov

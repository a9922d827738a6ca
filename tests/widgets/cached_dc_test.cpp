// The shared background surface: made, copied into from a paint context, freed, and copied
// behind the custom-drawn windows at their place in the main window.
#include "widgets/cached_dc.h"

#include <gtest/gtest.h>

#include "widgets/group_box_wnd.h"
#include "widgets/widget_host.h"
#include "winapi/paint_qt.h"

namespace kov {
namespace {

QImage Gradient(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

TEST(CachedDcTest, CopiesThePaintedRectangleToItsOrigin) {
    CXUICachedDC surface;
    QImage source = Gradient(422, 412);
    {
        PaintScope scope(0, &source, source.rect());
        EXPECT_FALSE(surface.CopyFrom(scope.dc(), 0, 0, 10, 10));  // no surface yet
    }
    ASSERT_TRUE(surface.Create(422, 412));
    ASSERT_TRUE(surface.HasSurface());
    EXPECT_EQ(surface.Surface().size(), Size(422, 412));
    DcHandle stale = 0;
    {
        PaintScope scope(0, &source, source.rect());
        stale = scope.dc();
        ASSERT_TRUE(surface.CopyFrom(scope.dc(), 10, 20, 30, 40));
    }
    const QImage copied = ImageFromBitmap(surface.Surface());
    EXPECT_EQ(copied.copy(0, 0, 30, 40), source.copy(10, 20, 30, 40));
    EXPECT_EQ(qAlpha(copied.pixel(30, 0)), 0);  // the rest untouched
    EXPECT_FALSE(surface.CopyFrom(stale, 0, 0, 10, 10));
    // Create frees what was there.
    ASSERT_TRUE(surface.Create(100, 50));
    EXPECT_EQ(surface.Surface().size(), Size(100, 50));
    EXPECT_EQ(qAlpha(ImageFromBitmap(surface.Surface()).pixel(0, 0)), 0);
    surface.Free();
    EXPECT_FALSE(surface.HasSurface());
}

// A window copies the surface from its top-left corner in the main window's client area:
// the notice box at (11, 295) of a page 25 pixels down copies from (11, 320).
TEST(CachedDcTest, WindowsCopyTheSurfaceBehindThemselves) {
    test::WidgetHost host(IDD_READY_PAGE);
    CXGroupBoxWnd box;
    ASSERT_NE(box.Create(host.page(), Rect(11, 295, 410, 88)), 0u);
    EXPECT_EQ(qAlpha(test::Render(box).pixel(0, 0)), 0);  // no surface: no background

    CXUICachedDC surface;
    ASSERT_TRUE(surface.Create(422, 412));
    QImage source = Gradient(422, 412);
    {
        PaintScope scope(0, &source, source.rect());
        ASSERT_TRUE(surface.CopyFrom(scope.dc(), 0, 0, 422, 412));
    }
    g_pCachedDC = &surface;
    const QImage shot = test::Render(box);
    g_pCachedDC = nullptr;
    // Clipped at the surface's bottom edge: rows 320 to 411.
    EXPECT_EQ(shot.copy(0, 0, 410, 88),
              source.copy(11, 320, 410, 88).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace kov

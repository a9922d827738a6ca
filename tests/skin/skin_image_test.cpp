/*
 * Tests the skin image helpers against real picture files from the source tree. RenderDrawMode
 * nine-slices a picture to a given size. DrawButtonFace picks a frame from a horizontal strip and
 * nine-slices it into a rect, and StripFrame cuts out a single frame. SkinImageImpl loads pictures
 * through ImageLoader and ZipPackageStore and draws them whole, by columns or stretched. Copied
 * parts are checked with exact block compares, and scaled parts with Near.
 */
#include "skin/engine/skin_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

#include "skin/engine/image_loader.h"
#include "skin/engine/package_store.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {
namespace {

// The path is built from KOV_SOURCE_DIR, so the pictures are read from the source tree.
Bitmap Picture(const char* file) {
    return BitmapFromImage(QImage(QString(KOV_SOURCE_DIR) + "/src/resources/images/" + file));
}

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Every channel, alpha included, must lie within the tolerance.
bool Near(QRgb a, QRgb b, int tolerance = 1) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Compares a block of the target with a block of the source, pixel for pixel.
::testing::AssertionResult SameBlock(const QImage& target, QPoint at, const QImage& source,
                                     QRect from) {
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x) {
            const QRgb t = target.pixel(at.x() + x, at.y() + y);
            const QRgb s = source.pixel(from.x() + x, from.y() + y);
            if (t != s)
                return ::testing::AssertionFailure() << "at (" << at.x() + x << ", " << at.y() + y
                                                     << "): " << std::hex << t << " != " << s;
        }
    return ::testing::AssertionSuccess();
}

struct WindowSize {
    int width, height;
};

TEST(SkinImage, NineSliceOfTheWindowBackgroundKeepsCornersAndStretchesUniformParts) {
    const Bitmap picture = Picture("212.png");
    ASSERT_EQ(picture.size(), Size(120, 150));
    const QImage source = ImageFromBitmap(picture);
    // The margins are left 30, top 34, right 80 and bottom 100. The right corners come from source
    // x 120 - 80 = 40 and the bottom corners from source y 150 - 100 = 50.
    const Margins m(30, 34, 80, 100);
    for (const WindowSize size :
         {WindowSize{422, 412}, WindowSize{360, 172}, WindowSize{120, 150}, WindowSize{600, 300}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const QImage out = ImageFromBitmap(
            RenderDrawMode(picture, Size(size.width, size.height), kDrawNineSlice, m));
        const int W = size.width, H = size.height;
        EXPECT_TRUE(SameBlock(out, {0, 0}, source, {0, 0, 30, 34}));
        EXPECT_TRUE(SameBlock(out, {W - 80, 0}, source, {40, 0, 80, 34}));
        EXPECT_TRUE(SameBlock(out, {0, H - 100}, source, {0, 50, 30, 100}));
        EXPECT_TRUE(SameBlock(out, {W - 80, H - 100}, source, {40, 50, 80, 100}));
        // The edges repeat the source's stretched columns and rows; the middle its middle.
        for (int y = 0; y < 34; ++y)
            for (int x : {30, (30 + W - 80) / 2, W - 81})
                EXPECT_TRUE(Near(out.pixel(x, y), source.pixel(35, y))) << x << "," << y;
        for (int x = 0; x < 30; ++x)
            for (int y : {34, (34 + H - 100) / 2, H - 101})
                EXPECT_TRUE(Near(out.pixel(x, y), source.pixel(x, 40))) << x << "," << y;
        EXPECT_TRUE(Near(out.pixel(W / 2, (34 + H - 100) / 2), source.pixel(35, 40)));
        // The rounded corners stay clear: the window's shape follows them.
        EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(out.pixel(W - 1, H - 1)), 0);
        EXPECT_EQ(qAlpha(out.pixel(W / 2, H / 2)), 255);
    }
}

// 55x67 is smaller than both the horizontal margins (110) and the vertical ones (134), so the
// slices must split the room between them.
TEST(SkinImage, NineSliceSmallerThanItsMarginsSharesTheRoom) {
    const QImage out = ImageFromBitmap(
        RenderDrawMode(Picture("212.png"), Size(55, 67), kDrawNineSlice, {30, 34, 80, 100}));
    // Every pixel inside the rounded outline is drawn: no gap between the slices.
    for (int y = 8; y < 60; ++y)
        for (int x = 8; x < 48; ++x)
            ASSERT_EQ(qAlpha(out.pixel(x, y)), 255) << x << "," << y;
}

TEST(SkinImage, ButtonFramesScaleAsNineSliceWithFourPixelMargins) {
    const Bitmap picture = Picture("213.png");
    // The 240-pixel strip holds four frames of 60.
    ASSERT_EQ(picture.size(), Size(240, 26));
    const QImage strip = ImageFromBitmap(picture);
    for (const WindowSize size : {WindowSize{50, 25}, WindowSize{60, 26}, WindowSize{76, 25}}) {
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(std::to_string(size.width) + " frame " + std::to_string(frame));
            QImage out = Blank(size.width, size.height);
            QPainter painter(&out);
            QtCanvas canvas(&painter);
            DrawButtonFace(&canvas, picture, 4, frame, FromQt(out.rect()), {4, 4, 4, 4});
            painter.end();
            // Frame n starts at x = n * 60. The right corner is at fx + 56, and the bottom corner
            // at 26 - 4 = 22.
            const int fx = frame * 60, W = size.width, H = size.height;
            EXPECT_TRUE(SameBlock(out, {0, 0}, strip, {fx, 0, 4, 4}));
            EXPECT_TRUE(SameBlock(out, {W - 4, 0}, strip, {fx + 56, 0, 4, 4}));
            EXPECT_TRUE(SameBlock(out, {0, H - 4}, strip, {fx, 22, 4, 4}));
            EXPECT_TRUE(SameBlock(out, {W - 4, H - 4}, strip, {fx + 56, 22, 4, 4}));
            // The middle is scaled, so it gets a wider tolerance of 6.
            EXPECT_TRUE(Near(out.pixel(W / 2, 4), strip.pixel(fx + 30, 4), 6));
        }
    }
}

TEST(SkinImage, OneFrameIconsAreCentredAtTheirOwnSize) {
    const Bitmap icon = Picture("226.png");
    QImage out = Blank(24, 20);
    QPainter painter(&out);
    QtCanvas canvas(&painter);
    // The icon has one frame while frame 2 is asked for.
    DrawButtonFace(&canvas, icon, 1, 2, FromQt(out.rect()), {4, 4, 4, 4});
    painter.end();
    // The origin (4, 2) in the 24x20 rect is where a 16x16 icon lands when centred.
    EXPECT_TRUE(SameBlock(out, {4, 2}, ImageFromBitmap(icon), ToQt(icon.rect())));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
}

TEST(SkinImage, StripFramesAreCutFromTheLeft) {
    const Bitmap strip = Picture("213.png");
    // 240 / 4 gives 60-pixel frames. Index 9 clamps to the last frame at 180 and -1 to the first,
    // a count of 0 gives the whole strip, and more frames than pixels gives null.
    EXPECT_EQ(StripFrame(strip, 4, 0), strip.Copy(Rect(0, 0, 60, 26)));
    EXPECT_EQ(StripFrame(strip, 4, 2), strip.Copy(Rect(120, 0, 60, 26)));
    EXPECT_EQ(StripFrame(strip, 4, 9), strip.Copy(Rect(180, 0, 60, 26)));
    EXPECT_EQ(StripFrame(strip, 4, -1), strip.Copy(Rect(0, 0, 60, 26)));
    EXPECT_EQ(StripFrame(strip, 0, 0), strip);
    EXPECT_TRUE(StripFrame(Bitmap(), 4, 0).isNull());
    EXPECT_TRUE(StripFrame(strip, 1000, 0).isNull());
}

TEST(SkinImage, ImageObjectDrawsWholePartsColumnsAndStretched) {
    ZipPackageStore store;
    ImageLoader loader(&store);
    SkinImageImpl image(&loader);
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.Width(), 0);
    // Loading a missing file fails.
    EXPECT_FALSE(image.Load(std::string(KOV_SOURCE_DIR) + "/src/resources/images/none.png", 0));
    ASSERT_TRUE(image.Load(std::string(KOV_SOURCE_DIR) + "/src/resources/images/208.png", 0));
    const QImage source = ImageFromBitmap(Picture("208.png"));
    ASSERT_EQ(image.Width(), 18);
    ASSERT_EQ(image.Height(), 15);

    QImage out = Blank(60, 20);
    QPainter painter(&out);
    QtCanvas canvas(&painter);
    // Columns 5 up to 13 give an 8-pixel block, so the end column is exclusive.
    image.DrawColumns(&canvas, 10, 2, 5, 13);
    // Columns 13 to 99 are clipped to the image's 18, which leaves 5 columns.
    image.DrawColumns(&canvas, 40, 2, 13, 99);  // clipped to the image
    painter.end();
    EXPECT_TRUE(SameBlock(out, {10, 2}, source, {5, 0, 8, 15}));
    EXPECT_TRUE(SameBlock(out, {40, 2}, source, {13, 0, 5, 15}));
    // x 9 and x 18 sit just beside the first block, and x 45 is past the 5 columns drawn at 40, so
    // all three stay clear.
    EXPECT_EQ(qAlpha(out.pixel(9, 5)), 0);
    EXPECT_EQ(qAlpha(out.pixel(18, 5)), 0);
    EXPECT_EQ(qAlpha(out.pixel(45, 5)), 0);

    QImage whole = Blank(30, 20);
    QPainter p2(&whole);
    QtCanvas c2(&p2);
    image.Draw(&c2, 3, 4);
    p2.end();
    EXPECT_TRUE(SameBlock(whole, {3, 4}, source, source.rect()));

    QImage stretched = Blank(54, 15);
    QPainter p3(&stretched);
    QtCanvas c3(&p3);
    // Source columns 5 to 12 are stretched across 54 pixels. Each sample every 7 pixels is
    // compared with column 8, inside that band.
    image.DrawStretched(&c3, Rect(0, 0, 54, 15), Rect(5, 0, 8, 15));
    p3.end();
    for (int x = 0; x < 54; x += 7)
        EXPECT_TRUE(Near(stretched.pixel(x, 7), source.pixel(8, 7))) << x;
}

}  // namespace
}  // namespace kov::vantle

// The software canvas the Win32 window layer draws with, checked against the Qt canvas of the
// Linux program on the same pictures: fills, blends and copies must give the same pixels;
// scaling may differ by the rounding of two bilinear filters only.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

#include "winapi/qt_bridge.h"
#include "winapi/soft_canvas.h"

namespace kov {
namespace {

// A picture with every kind of pixel: opaque, half transparent, transparent, and colours
// that change from pixel to pixel.
Bitmap Pattern(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 128 : 0;
            b.SetPixel(x, y, Color(x * 37 % 256, y * 53 % 256, (x * y) % 256, a).Premultiplied());
        }
    return b;
}

Bitmap Backdrop(int w, int h) {
    Bitmap b(w, h);
    b.Fill(Color(20, 120, 220, 200));
    return b;
}

int MaxChannelDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                worst =
                    std::max(worst, std::abs(static_cast<int>((a.Pixel(x, y) >> shift) & 0xFF) -
                                             static_cast<int>((b.Pixel(x, y) >> shift) & 0xFF)));
    return worst;
}

// The same drawing on two copies of one backdrop, once by each canvas.
template <class Draw>
std::pair<Bitmap, Bitmap> DrawBoth(const Bitmap& backdrop, Draw draw) {
    Bitmap soft = backdrop;
    Bitmap qt = backdrop;
    {
        SoftCanvas canvas(&soft, nullptr);
        draw(canvas);
    }
    {
        QImage image = WrapBitmap(qt);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        draw(canvas);
    }
    return {soft, qt};
}

TEST(SoftCanvasTest, FillsBlendsAndCopiesAsTheQtCanvasDoes) {
    const Bitmap picture = Pattern(9, 7);
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"opaque fill", [](Canvas& c) { c.FillRect(Rect(2, 3, 10, 4), Color(10, 200, 30)); }, 0},
        {"half transparent fill",
         [](Canvas& c) { c.FillRect(Rect(-3, -3, 12, 40), Color(250, 10, 100, 100)); }, 1},
        {"picture over", [&](Canvas& c) { c.DrawBitmap(Point(4, 5), picture); }, 1},
        {"part of a picture",
         [&](Canvas& c) { c.DrawBitmap(Point(1, 1), picture, Rect(2, 1, 5, 4)); }, 1},
        {"picture copied, alpha and all",
         [&](Canvas& c) {
             c.SetBlendMode(BlendMode::Copy);
             c.DrawBitmap(Point(3, 2), picture);
         },
         0},
        {"clipped fill",
         [](Canvas& c) {
             c.Save();
             c.ClipTo(Rect(5, 5, 4, 4));
             c.FillRect(Rect(0, 0, 20, 20), Color(0, 0, 0));
             c.Restore();
             c.FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255));
         },
         0},
        {"scaled up", [&](Canvas& c) { c.DrawBitmap(Rect(0, 0, 18, 21), picture, Rect()); }, 40},
        {"scaled down", [&](Canvas& c) { c.DrawBitmap(Rect(2, 2, 5, 3), picture, Rect()); }, 60},
    };
    for (const Case& k : cases) {
        const auto [soft, qt] = DrawBoth(Backdrop(20, 24), k.draw);
        EXPECT_LE(MaxChannelDifference(soft, qt), k.tolerance) << k.name;
    }
}

TEST(SoftCanvasTest, ScalingKeepsAPlainColourPlainAndStaysInsideItsTarget) {
    Bitmap red(4, 4);
    red.Fill(Color(255, 0, 0));
    Bitmap out(30, 30);
    SoftCanvas canvas(&out, nullptr);
    canvas.DrawBitmap(Rect(5, 6, 13, 9), red, Rect());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 18 && y >= 6 && y < 15;
            EXPECT_EQ(out.Pixel(x, y), inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
}

TEST(SoftCanvasTest, GrabCopiesAndClipsToTheSurface) {
    Bitmap surface = Pattern(10, 10);
    SoftCanvas canvas(&surface, nullptr);
    const Bitmap part = canvas.Grab(Rect(7, 8, 10, 10));
    ASSERT_EQ(part.size(), Size(3, 2));
    EXPECT_EQ(part.Pixel(0, 0), surface.Pixel(7, 8));
    EXPECT_EQ(part.Pixel(2, 1), surface.Pixel(9, 9));
    EXPECT_TRUE(canvas.Grab(Rect(20, 20, 5, 5)).isNull());
}

// Text comes from the platform as coverage; the canvas blends its colour with it.
class StripeText final : public TextEngine {
public:
    Rect Measure(const Rect& box, const std::string&, const Font&, int) override {
        return {box.topLeft(), Size(box.width(), 1)};
    }
    void Render(const Rect& box, const std::string&, const Font&, int,
                std::vector<std::uint8_t>* coverage) override {
        coverage->assign(static_cast<std::size_t>(box.width() * box.height()), 0);
        for (int x = 0; x < box.width(); ++x)
            (*coverage)[static_cast<std::size_t>(x)] = x == 0 ? 255 : 128;
    }
    std::string Elide(const std::string& text, const Font&, int) override { return text; }
};

TEST(SoftCanvasTest, TextIsTheColourBlendedByCoverageInsideTheClip) {
    StripeText engine;
    Bitmap out(6, 3);
    out.Fill(Color(255, 255, 255));
    SoftCanvas canvas(&out, &engine);
    canvas.ClipTo(Rect(0, 0, 4, 3));
    canvas.DrawText(Rect(0, 0, 6, 3), "x", Font{}, Color(0, 0, 0), kTextSingleLine);
    EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u);  // full coverage: the colour
    EXPECT_EQ(out.Pixel(1, 0), 0xFF7F7F7Fu);  // half: half way to white
    EXPECT_EQ(out.Pixel(5, 0), 0xFFFFFFFFu);  // outside the clip: untouched
    EXPECT_EQ(out.Pixel(1, 1), 0xFFFFFFFFu);  // no coverage
}

}  // namespace
}  // namespace kov

// The window layer's own geometry, bitmaps and canvas, and the Qt canvas behind them: the
// rectangles answer as QRect does, a canvas over a QImage draws what a QPainter would, and
// pictures decode into premultiplied bitmaps.
#include "winapi/canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>

#include "support/qt_test_app.h"
#include "winapi/image_codec.h"
#include "winapi/paint_qt.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Each pair of rectangles goes through Rect's own operations and, via ToQt, through QRect's, and
// the two must agree. The cases cover QRect's least obvious rules: a null rectangle, an empty one
// with a position, negative coordinates and a negative width. For example, QRect(0, 0, 10, 10) has
// right() 9, so the touching pair shares no column.
TEST(RectTest, AnswersAsQRectDoes) {
    struct Case {
        const char* what;
        Rect a;
        Rect b;
    };
    const Case cases[] = {
        {"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)},
        {"apart", Rect(0, 0, 10, 10), Rect(20, 20, 5, 5)},
        {"touching edges", Rect(0, 0, 10, 10), Rect(10, 0, 5, 5)},
        {"one inside the other", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5)},
        {"with a null one", Rect(3, 4, 10, 10), Rect()},
        {"with an empty one that has a place", Rect(0, 0, 10, 10), Rect(20, 20, 0, 5)},
        {"left of and above the origin", Rect(-7, -3, 5, 4), Rect(-10, -10, 6, 9)},
        {"of a negative width", Rect(0, 0, 10, 10), Rect(8, 2, -4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // intersected and united are compared in both orders, so any dependence on operand order
        // that QRect shows with null or empty operands must be matched as well.
        const QRect qa = ToQt(c.a);
        const QRect qb = ToQt(c.b);
        EXPECT_EQ(c.a.right(), qa.right());
        EXPECT_EQ(c.a.bottom(), qa.bottom());
        EXPECT_EQ(ToQt(c.b.center()), qb.center());
        EXPECT_EQ(ToQt(c.a.intersected(c.b)), qa.intersected(qb));
        EXPECT_EQ(ToQt(c.b.intersected(c.a)), qb.intersected(qa));
        EXPECT_EQ(ToQt(c.a.united(c.b)), qa.united(qb));
        EXPECT_EQ(ToQt(c.b.united(c.a)), qb.united(qa));
        EXPECT_EQ(ToQt(c.b.adjusted(1, -2, 3, -4)), qb.adjusted(1, -2, 3, -4));
        EXPECT_EQ(c.b.isEmpty(), qb.isEmpty());
        // The corners are inside, one step past the last column or row is not.
        for (const Rect& r : {c.a, c.b}) {
            const QRect q = ToQt(r);
            for (const Point& p : {r.topLeft(), r.bottomRight(), Point(r.right() + 1, r.y()),
                                   Point(r.x(), r.bottom() + 1), Point(r.x() - 1, r.y())})
                EXPECT_EQ(r.contains(p), q.contains(ToQt(p))) << p.x() << "," << p.y();
        }
    }
}

// A 4 x 3 picture whose every pixel tells where it is.
Bitmap Numbered() {
    // Each pixel is opaque and holds y * 16 + x in its low byte, so a copied pixel shows where it
    // came from: pixel (2, 1) holds 0xFF000012.
    Bitmap b(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x));
    return b;
}

TEST(BitmapTest, CopyKeepsThePartInsideThePicture) {
    const Bitmap b = Numbered();
    // Rect(1, 1, 2, 2) takes columns 1 to 2 and rows 1 to 2, so the copy's corners come from (1,
    // 1) and (2, 2).
    const Bitmap inner = b.Copy(Rect(1, 1, 2, 2));
    ASSERT_EQ(inner.size(), Size(2, 2));
    EXPECT_EQ(inner.Pixel(0, 0), b.Pixel(1, 1));
    EXPECT_EQ(inner.Pixel(1, 1), b.Pixel(2, 2));

    // Rect(2, 1, 5, 5) asks for columns 2 to 6 and rows 1 to 5. The 4 x 3 picture only has columns
    // 2 to 3 and rows 1 to 2 of that, which gives a 2 x 2 copy starting at (2, 1).
    const Bitmap past = b.Copy(Rect(2, 1, 5, 5));  // clipped at the right and the bottom
    ASSERT_EQ(past.size(), Size(2, 2));
    EXPECT_EQ(past.Pixel(0, 0), b.Pixel(2, 1));
    EXPECT_EQ(past.Pixel(1, 1), b.Pixel(3, 2));

    // Rect(-1, -1, 2, 2) spans columns and rows -1 and 0, so only pixel (0, 0) survives the
    // clipping.
    const Bitmap before = b.Copy(Rect(-1, -1, 2, 2));  // and at the left and the top
    ASSERT_EQ(before.size(), Size(1, 1));
    EXPECT_EQ(before.Pixel(0, 0), b.Pixel(0, 0));

    // A rectangle starting at x 4 lies wholly past the last column, so it gives a null bitmap, as
    // a null rectangle does. Copying the bitmap's whole rect gives an equal bitmap.
    EXPECT_TRUE(b.Copy(Rect(4, 0, 3, 3)).isNull());
    EXPECT_TRUE(b.Copy(Rect()).isNull());
    EXPECT_EQ(b.Copy(b.rect()), b);
}

// All 65,536 pairs of colour value and alpha are compared with qPremultiply, so the rounding must
// match Qt's exactly. ASSERT stops the test at the first mismatch instead of reporting thousands
// of them.
TEST(BitmapTest, ColoursPremultiplyAsQtDoes) {
    for (int alpha = 0; alpha < 256; ++alpha)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(Color(c, 255 - c, c / 2, alpha).Premultiplied(),
                      qPremultiply(qRgba(c, 255 - c, c / 2, alpha)))
                << c << " alpha " << alpha;
    // A filled bitmap, viewed through WrapBitmap, must hold the same bytes as a premultiplied
    // QImage filled with the same translucent colour.
    Bitmap b(3, 2);
    b.Fill(Color(200, 100, 50, 77));
    QImage q(3, 2, QImage::Format_ARGB32_Premultiplied);
    q.fill(QColor(200, 100, 50, 77));
    EXPECT_EQ(WrapBitmap(b), q);
}

// An image of that size, every pixel transparent.
QImage Blank(int w, int h) {
    // The premultiplied format matches the bitmaps' pixels, and the transparent fill makes every
    // untouched pixel 0. The tests compare against that 0.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(QtCanvasTest, FillsClipsAndReplacesInTheCopyMode) {
    QImage image = Blank(10, 10);
    // The white pixel at (9, 9) lets the test tell blending from replacing: a blend changes the
    // colour but keeps the pixel opaque.
    image.setPixel(9, 9, qRgb(255, 255, 255));
    QtCanvas canvas(std::make_unique<QPainter>(&image));
    EXPECT_EQ(canvas.SurfaceSize(), Size(10, 10));
    // Rect(2, 2, 3, 3) fills columns and rows 2 to 4, so (5, 2) stays 0.
    canvas.FillRect(Rect(2, 2, 3, 3), Color(10, 20, 30));
    canvas.Save();
    canvas.ClipTo(Rect(0, 0, 7, 7));
    canvas.ClipTo(Rect(6, 0, 4, 10));  // within the clip so far: column 6 only
    // The red fill over the whole surface lands only where both clips meet: column 6, rows 0 to 6.
    // It is checked at (6, 0) and (6, 6), and it must be absent at (5, 0) and (6, 7).
    canvas.FillRect(Rect(0, 0, 10, 10), Color(200, 0, 0));
    // Save was taken before both clips and this copy mode, so Restore undoes all three. The blue
    // pixel at (2, 2) falls outside the current clip and leaves the earlier dark fill in place.
    canvas.SetBlendMode(BlendMode::Copy);
    canvas.FillRect(Rect(2, 2, 1, 1), Color(0, 0, 255, 100));  // outside the clip
    canvas.Restore();
    canvas.FillRect(Rect(9, 9, 1, 1), Color(0, 0, 255, 100));  // blended again after Restore
    canvas.SetBlendMode(BlendMode::Copy);
    // In copy mode the translucent green replaces the pixel: (4, 4) then holds exactly its
    // premultiplied value, not a blend with the dark fill underneath.
    canvas.FillRect(Rect(4, 4, 1, 1), Color(0, 255, 0, 100));
    canvas.DrawBitmap(Point(3, 3), Bitmap(1, 1));  // a transparent pixel replaces too
    // Painting is ended before the image's pixels are read.
    canvas.painter()->end();

    EXPECT_EQ(image.pixel(2, 2), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(5, 2), 0u) << "the right edge is the last column inside";
    EXPECT_EQ(image.pixel(6, 0), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(6, 6), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(5, 0), 0u);
    EXPECT_EQ(image.pixel(6, 7), 0u);
    EXPECT_EQ(qAlpha(image.pixel(9, 9)), 255) << "blended over white, not replacing it";
    EXPECT_NE(image.pixel(9, 9), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(4, 4), Color(0, 255, 0, 100).Premultiplied());
    EXPECT_EQ(image.pixel(3, 3), 0u);
}

TEST(QtCanvasTest, PicturesBlendAsWithQPainterAndScaleIntoTheirTarget) {
    // A half-transparent blue over opaque red, against QPainter's own blending.
    Bitmap half(2, 2);
    half.Fill(Color(0, 0, 255, 128));
    // expected receives QPainter's own drawing of a non-premultiplied half-transparent blue at (1,
    // 1). drawn starts as the same red image and receives the canvas's DrawBitmap of the
    // premultiplied equivalent.
    QImage expected(4, 4, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::red);
    QImage drawn = expected;
    {
        QPainter p(&expected);
        QImage blue(2, 2, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255, 128));
        p.drawImage(QPoint(1, 1), blue);
    }
    {
        QtCanvas canvas(std::make_unique<QPainter>(&drawn));
        canvas.DrawBitmap(Point(1, 1), half);
    }
    // Exact equality means the canvas blends and rounds just as QPainter does. Pixel (1, 1) must
    // also differ from pure red, which shows that something was drawn.
    EXPECT_EQ(drawn, expected);
    EXPECT_NE(drawn.pixel(1, 1), qRgb(255, 0, 0));

    // Scaled: the target is covered, nothing around it. The part drawn is the source alone:
    // the red half of a red and blue picture stays red at its edge next to the blue.
    Bitmap twoColours(8, 4);
    // The left four columns are red and the right four blue, both opaque, so their premultiplied
    // values equal the plain colours.
    twoColours.Fill(Color(255, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            twoColours.SetPixel(x, y, Color(0, 0, 255).Premultiplied());
    QImage image = Blank(24, 16);
    {
        QtCanvas canvas(std::make_unique<QPainter>(&image));
        // The source Rect(0, 0, 4, 4) is the red half alone, scaled four times across and twice
        // down into Rect(2, 3, 16, 8). Any sampling that reached past the source into the blue
        // columns would tint the target's right edge.
        canvas.DrawBitmap(Rect(2, 3, 16, 8), twoColours, Rect(0, 0, 4, 4));
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // The target covers columns 2 to 17 and rows 3 to 10. Every pixel there must be pure
            // red, and every pixel outside it must stay transparent.
            const bool inside = x >= 2 && x < 18 && y >= 3 && y < 11;
            ASSERT_EQ(image.pixel(x, y), inside ? qRgb(255, 0, 0) : 0u) << x << "," << y;
        }
}

TEST(QtCanvasTest, GrabGivesBackWhatWasDrawnWhereverThePainterStands) {
    const Bitmap b = Numbered();
    QImage image = Blank(12, 10);
    QtCanvas canvas(std::make_unique<QPainter>(&image));
    // With no transform, grabbing the rectangle the picture was drawn into gives the 4 x 3 picture
    // back unchanged.
    canvas.DrawBitmap(Point(5, 6), b);
    EXPECT_EQ(canvas.Grab(Rect(5, 6, 4, 3)), b);
    // After translate(2, 1), canvas coordinates are relative to the painter's origin. The picture
    // drawn at (0, 0) lands at device (2, 1), and Grab(Rect(0, 0, 4, 3)) must read it from there.
    // Grab(Rect(3, 5, 4, 3)) maps to device (5, 6), where the first drawing sits.
    canvas.painter()->translate(2, 1);  // a child window's origin
    canvas.DrawBitmap(Point(0, 0), b);
    EXPECT_EQ(canvas.Grab(Rect(0, 0, 4, 3)), b);
    EXPECT_EQ(canvas.Grab(Rect(3, 5, 4, 3)), b);

    // On a surface of twice the pixels, sizes stay logical.
    QImage sharp = Blank(24, 20);
    // At a device pixel ratio of 2, the 24 x 20 image is 12 x 10 logical. Drawing at logical (4,
    // 4) therefore starts at device pixel (8, 8), and Grab returns the 3 x 2 bitmap at its logical
    // size.
    sharp.setDevicePixelRatio(2);
    QtCanvas sharpCanvas(std::make_unique<QPainter>(&sharp));
    EXPECT_EQ(sharpCanvas.SurfaceSize(), Size(12, 10));
    Bitmap green(3, 2);
    green.Fill(Color(0, 160, 0));
    sharpCanvas.DrawBitmap(Point(4, 4), green);
    EXPECT_EQ(sharp.pixel(8, 8), qRgb(0, 160, 0));
    EXPECT_EQ(sharpCanvas.Grab(Rect(4, 4, 3, 2)), green);
}

TEST(QtCanvasTest, MeasuresWrapsAndElidesText) {
    QImage image = Blank(300, 100);
    QtCanvas canvas(std::make_unique<QPainter>(&image));
    const Font font = DefaultFont();
    const std::string text = "Checks whether the drive really holds what it reports";
    // A box 1000 wide holds the sentence on one line, and the measured rect starts at the box's
    // top left.
    const Rect line = canvas.MeasureText(Rect(10, 20, 1000, 100), text, font, kTextSingleLine);
    EXPECT_EQ(line.topLeft(), Point(10, 20));
    const int half = line.width() / 2;
    // Half the one-line width forces at least two lines, none wider than the box.
    // MeasureScreenText, which needs no canvas, must give the same rect.
    const Rect wrapped = canvas.MeasureText(Rect(10, 20, half, 1000), text, font, kTextWordWrap);
    EXPECT_LE(wrapped.width(), half);
    EXPECT_GE(wrapped.height(), 2 * line.height());
    EXPECT_EQ(MeasureScreenText(Rect(10, 20, half, 1000), text, font, kTextWordWrap), wrapped);
    // Empty text measures as a zero-size rect at the box's origin.
    EXPECT_EQ(canvas.MeasureText(Rect(10, 20, 50, 50), "", font, kTextWordWrap),
              Rect(10, 20, 0, 0));

    // Eliding to half the width shortens the text and ends it with "…", which is three bytes in
    // UTF-8, hence the last-three-bytes check. The elided text must fit in half the width, and at
    // the full one-line width the text comes back unchanged.
    const std::string elided = canvas.ElideText(text, font, half);
    EXPECT_LT(elided.size(), text.size());
    EXPECT_EQ(elided.substr(elided.size() - 3), "…");
    EXPECT_LE(canvas.MeasureText(Rect(0, 0, 1000, 100), elided, font, kTextSingleLine).width(),
              half);
    EXPECT_EQ(canvas.ElideText(text, font, line.width()), text);
}

// A control's text drawn through the canvas with its widget's font gives the pixels the
// widget's own painter gave.
TEST(QtCanvasTest, TextInAWidgetsFontLooksAsWithThePainter) {
    // Two fonts are compared: a named family at 8 points, and the application font made bold and
    // underlined, so the decorations must survive FromQtFont. The text mixes Chinese and Latin
    // characters.
    QFont dialogFont(QStringLiteral("MS Shell Dlg"), 8);
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    underlined.setBold(true);
    const QString text = QString::fromUtf8("容量 Capacity check of drive E: 8 GB");
    for (const QFont& qtFont : {dialogFont, underlined}) {
        QImage expected = Blank(160, 60);
        QImage drawn = Blank(160, 60);
        {
            QPainter p(&expected);
            p.setFont(qtFont);
            p.setPen(QColor(0, 0, 255));
            // The reference is drawn by QPainter with Qt's alignment and wrap flags. The canvas
            // call below passes the matching kText flags and must produce the same pixels.
            p.drawText(QRect(3, 4, 150, 50), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       text);
        }
        {
            QtCanvas canvas(std::make_unique<QPainter>(&drawn));
            canvas.DrawText(Rect(3, 4, 150, 50), FromQt(text), FromQtFont(qtFont), Color(0, 0, 255),
                            kTextAlignHCenter | kTextAlignTop | kTextWordWrap);
        }
        EXPECT_EQ(drawn, expected) << qtFont.toString().toStdString();
        // Comparing with a blank image makes sure the text drew something, so two empty results
        // cannot pass as equal.
        EXPECT_NE(drawn, Blank(160, 60));
    }
}

TEST(QtCanvasTest, APaintOverAWrappedBitmapDrawsIntoTheBitmap) {
    Bitmap surface(6, 4);
    // The test relies on drawing into image showing up in surface's pixels, which are checked
    // after the scope ends.
    QImage image = WrapBitmap(surface);
    DcHandle dc = 0;
    {
        // While the PaintScope lives, its dc resolves through CanvasFromDc to a canvas the size of
        // the image, and PaintRectFromDc gives back the rect passed in. finish() hands back the
        // image that was painted. Once the scope has ended, the same dc resolves to nullptr.
        PaintScope scope(0, &image, Rect(0, 0, 6, 4));
        dc = scope.dc();
        Canvas* canvas = CanvasFromDc(dc);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->SurfaceSize(), Size(6, 4));
        EXPECT_EQ(PaintRectFromDc(dc), Rect(0, 0, 6, 4));
        canvas->FillRect(Rect(1, 1, 2, 2), Color(0, 128, 255));
        EXPECT_EQ(&scope.finish(), &image);
    }
    EXPECT_EQ(CanvasFromDc(dc), nullptr);
    // FillRect(Rect(1, 1, 2, 2)) covers (1, 1) to (2, 2), so (3, 3) stays 0.
    EXPECT_EQ(surface.Pixel(1, 1), Color(0, 128, 255).Premultiplied());
    EXPECT_EQ(surface.Pixel(2, 2), Color(0, 128, 255).Premultiplied());
    EXPECT_EQ(surface.Pixel(3, 3), 0u);
}

TEST(ImageCodecTest, DecodesPicturesIntoPremultipliedBitmaps) {
    // A 3 x 2 picture with one translucent pixel is saved as PNG into memory, which gives real
    // encoded bytes to decode.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(255, 128, 0));
    picture.setPixelColor(1, 1, QColor(0, 64, 255, 100));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::string bytes(png.constData(), static_cast<std::size_t>(png.size()));

    // Decoding must give premultiplied pixels equal to Qt's own conversion of the picture, and
    // loading the same bytes from a file must give the same bitmap.
    const Bitmap decoded = DecodeImage(bytes);
    ASSERT_EQ(decoded.size(), Size(3, 2));
    EXPECT_EQ(decoded.Pixel(0, 0), Color(255, 128, 0).Premultiplied());
    EXPECT_EQ(decoded.Pixel(1, 1), Color(0, 64, 255, 100).Premultiplied());
    EXPECT_EQ(WrapBitmap(decoded), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    test::TempDir dir;
    ASSERT_TRUE(test::WriteFile(dir.file("picture.png"), bytes));
    EXPECT_EQ(LoadImageFile(dir.file("picture.png")), decoded);

    // Text, a PNG cut to its first 20 bytes, empty input, a missing file and an empty path all
    // decode to a null bitmap rather than failing some other way.
    EXPECT_TRUE(DecodeImage("not a picture at all").isNull());
    EXPECT_TRUE(DecodeImage(bytes.substr(0, 20)).isNull()) << "a cut-off PNG";
    EXPECT_TRUE(DecodeImage("").isNull());
    EXPECT_TRUE(LoadImageFile(dir.file("none.png")).isNull());
    EXPECT_TRUE(LoadImageFile("").isNull());
}

}  // namespace
}  // namespace kov

/*
 * Tests rich text styling, measuring and drawing. StyleText turns an optional leading
 * [.]key=value;...[/.] block into a font, a colour and the remaining text, and falls back to
 * TextDefaults for anything unset. Objects from RichTextFactoryImpl measure and paint that text
 * inside a box. Measure and Render each build a fresh object from the same shared defaults and set
 * the box, then the text. Measure then measures with top-left alignment in markup format, and
 * Render paints through a QtCanvas onto a white image.
 */
#include "skin/engine/rich_text.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "winapi/qt_bridge.h"

namespace kov::vantle {
namespace {

// Every factory takes this object's address, so it must outlive them.
const TextDefaults kDefaults;

Rect Measure(const std::string& text, Rect box = Rect(0, 0, 400, 30), int layout = kRichTextWrap) {
    RichTextFactoryImpl factory(&kDefaults);
    auto rich = factory.CreateRichText();
    rich->SetBox(box);
    rich->SetText(text);
    // Measurement is asked without a canvas.
    return rich->Measure(nullptr, layout, kRichTextTopLeft, kRichTextMarkup);
}

QImage Render(const std::string& text, const Rect& box, QSize size = QSize(420, 60)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The white fill means any non-white pixel was drawn by the text.
    image.fill(Qt::white);
    RichTextFactoryImpl factory(&kDefaults);
    auto rich = factory.CreateRichText();
    rich->SetBox(box);
    rich->SetText(text);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    rich->Draw(&canvas, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
    return image;
}

// fsize=-14 gives a pixel size of 14, so the sign is dropped. The family list starts with the face
// asked for and ends with an installed CJK fallback face.
TEST(RichText, MarkupSetsFontAndColour) {
    const StyledText s = StyleText(
        "[.]font=微软雅黑;bold=true;fsize=-14;color=rgb(1,2,3)[/.]准备鉴定U盘 E:", kRichTextMarkup,
        kDefaults);
    EXPECT_EQ(s.text, "准备鉴定U盘 E:");
    EXPECT_TRUE(s.font.bold);
    EXPECT_FALSE(s.font.underline);
    EXPECT_EQ(s.font.pixelSize, 14);
    EXPECT_EQ(s.color, Color(1, 2, 3));
    ASSERT_GE(s.font.families.size(), 3u);
    EXPECT_EQ(s.font.families.front(), "微软雅黑");
    EXPECT_EQ(s.font.families.back(), "WenQuanYi Micro Hei");

    // Text with no block takes every value from the defaults.
    const StyledText plain = StyleText("返回", kRichTextMarkup, kDefaults);
    EXPECT_FALSE(plain.font.bold);
    EXPECT_EQ(plain.font.pixelSize, kDefaults.pixelSize);
    EXPECT_EQ(plain.color, kDefaults.color);
    // The plain format shows a block as text.
    EXPECT_EQ(StyleText("[.]bold=true[/.]x", kRichTextPlain, kDefaults).text, "[.]bold=true[/.]x");
}

TEST(RichText, WindowsFaceNamesFallBackToTheInstalledCjkFace) {
    const StyledText asked =
        StyleText("[.]font=微软雅黑;fsize=-14[/.]鉴定U盘", kRichTextMarkup, kDefaults);
    QFont cjk;
    cjk.setFamily("WenQuanYi Micro Hei");
    cjk.setPixelSize(14);
    // QFontInfo reports the face Qt actually matched, so the test skips where the fallback is
    // absent.
    if (QFontInfo(cjk).family() != "WenQuanYi Micro Hei")
        GTEST_SKIP() << "the font WenQuanYi Micro Hei is not installed (fonts-wqy-microhei)";
    const auto draw = [](const QFont& font) {
        QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 120, 24), Qt::AlignLeft | Qt::AlignTop, "鉴定U盘");
        return image;
    };
    // The asked face must draw the same pixels as the fallback face and different pixels from a
    // Latin face.
    const QImage shown = draw(ToQtFont(asked.font));
    EXPECT_EQ(shown, draw(cjk));
    EXPECT_NE(shown, draw(QFont("DejaVu Sans", 14)));
}

TEST(RichText, MeasuresGrowWithSizeBoldAndText) {
    const Rect normal = Measure("[.]fsize=-14[/.]您的U盘容量约为");
    const Rect bigger = Measure("[.]fsize=-16[/.]您的U盘容量约为");
    const Rect bold = Measure("[.]bold=true;fsize=-14[/.]您的U盘容量约为");
    const Rect longer = Measure("[.]fsize=-14[/.]您的U盘容量约为7.28 GB");
    EXPECT_GT(normal.width(), 0);
    EXPECT_GE(normal.height(), 14);
    EXPECT_GT(bigger.width(), normal.width());
    EXPECT_GT(bigger.height(), normal.height());
    EXPECT_GE(bold.width(), normal.width());
    EXPECT_GT(longer.width(), normal.width());
    EXPECT_EQ(normal.topLeft(), Point(0, 0));
    // The markup takes no room.
    EXPECT_LT(Measure("[.]fsize=-14[/.]ab").width(), Measure("[.]fsize=-14[/.][.]ab").width());
    // A block with no text after it measures as an empty rect at the origin.
    EXPECT_EQ(Measure("[.]bold=true[/.]"), Rect(0, 0, 0, 0));
}

TEST(RichText, WrappingKeepsInsideTheBoxWidthAndSingleLineDoesNot) {
    const std::string text =
        "[.]color=rgb(102,102,102)[/.]提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，"
        "延误工作等后果。为了避免数据丢失，建议您在使用中不要存储超过7.28 GB的数据!";
    const Rect wrapped = Measure(text);
    const Rect line = Measure(text, Rect(0, 0, 400, 30), kRichTextSingleLine);
    EXPECT_LE(wrapped.width(), 400);
    // Single-line layout ignores the box width.
    EXPECT_GT(line.width(), 400);
    // The wrapped text takes at least two lines.
    EXPECT_GE(wrapped.height(), 2 * line.height());
    const Rect moved = Measure(text, Rect(10, 20, 400, 30));
    EXPECT_EQ(moved.topLeft(), Point(10, 20));
    EXPECT_EQ(moved.size(), wrapped.size());
}

TEST(RichText, DrawsInItsColourInsideItsBox) {
    const Rect box(10, 20, 200, 30);
    const QImage image = Render("[.]bold=true;fsize=-14;color=rgb(200,0,0)[/.]鉴定进行中", box);
    int inside = 0, outside = 0;
    QRgb darkest = qRgb(255, 255, 255);
    // Counts every non-white pixel and keeps the one with the least green; for red text that is
    // the purest red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                continue;
            (box.contains(x, y) ? inside : outside)++;
            if (qGreen(p) < qGreen(darkest))
                darkest = p;
        }
    EXPECT_GT(inside, 50);
    // No pixel is drawn outside the box.
    EXPECT_EQ(outside, 0);
    // The strongest pixel is the colour itself: red, no green or blue in it.
    EXPECT_GT(qRed(darkest), 150);
    EXPECT_LT(qGreen(darkest), 40);
    EXPECT_LT(qBlue(darkest), 40);
}

}  // namespace
}  // namespace kov::vantle

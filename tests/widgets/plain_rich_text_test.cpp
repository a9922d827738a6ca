// Rich text without the skin engine: every markup text of the string table shows exactly
// the text after its block, malformed markup shows everything, and the block's bold, size
// and colour reach the drawing and the measure.
#include "widgets/plain_rich_text.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "skin/skin_loader.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Drawn in the default text colour (black) on white.
QImage Draw(const std::string& text, QSize size = QSize(400, 40), int format = kRichTextMarkup) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QtCanvas canvas(&p);
    PlainRichText rich;
    rich.SetBox(Rect(Point(0, 0), FromQt(size)));
    rich.SetText(text);
    rich.Draw(&canvas, kRichTextWrap, kRichTextTopLeft, format);
    return image;
}

TEST(PlainRichTextTest, EveryMarkupTextOfTheTableShowsTheTextAfterItsBlock) {
    int marked = 0;
    for (int id = 128; id <= 153; ++id) {
        const QString text = QString::fromStdString(LoadString(id));
        if (!text.startsWith(QStringLiteral("[.]")))
            continue;
        ++marked;
        const int close = text.indexOf(QStringLiteral("[/.]"));
        ASSERT_GT(close, 0) << id;
        const QString shown = text.mid(close + 4);
        const ParsedMarkup parsed = ParseMarkup(text.toStdString());
        EXPECT_TRUE(parsed.hasBlock) << id;
        EXPECT_TRUE(parsed.skipped.empty()) << id;
        EXPECT_EQ(QString::fromStdString(parsed.text), shown) << id;
        // Drawn, the block is applied and hidden: the same as the shown text in the block's
        // font and colour, drawn by Qt itself from the application's font.
        QFont font;
        if (!parsed.style.font.empty())
            font.setFamilies({QString::fromStdString(parsed.style.font), QFont().family()});
        if (parsed.style.pixelSize > 0)
            font.setPixelSize(parsed.style.pixelSize);
        if (parsed.style.hasBold)
            font.setBold(parsed.style.bold);
        QImage expected(400, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(parsed.style.hasColor
                         ? QColor(parsed.style.red, parsed.style.green, parsed.style.blue)
                         : QColor(Qt::black));
            p.drawText(QRect(0, 0, 400, 40), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                       shown);
        }
        EXPECT_EQ(Draw(text.toStdString()), expected) << id;
    }
    // 130, 131, 132, 133, 138, 139, 140, 145, 149, 150.
    EXPECT_EQ(marked, 10);
}

TEST(PlainRichTextTest, MalformedMarkupShowsTheWholeText) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"[.]bold=true 未闭合", "[.]bold=true 未闭合"},
        {"文字[.]bold=true[/.]", "文字[.]bold=true[/.]"},
        {"[.]bold=maybe;fsize=abc;color=rgb(300,0,0)[/.]文字", "文字"},
        {"[.][/.]", ""},
    };
    for (const Case& c : cases) {
        PlainRichText rich;
        rich.SetBox(Rect(0, 0, 400, 30));
        rich.SetText(c.text);
        PlainRichText plain;
        plain.SetBox(Rect(0, 0, 400, 30));
        plain.SetText(c.shown);
        EXPECT_EQ(rich.Measure(nullptr, kRichTextWrap, 0, kRichTextMarkup),
                  plain.Measure(nullptr, kRichTextWrap, 0, kRichTextPlain))
            << c.text;
        EXPECT_EQ(Draw(c.text), Draw(c.shown, QSize(400, 40), kRichTextPlain)) << c.text;
    }
}

TEST(PlainRichTextTest, BlockStyleReachesTheMeasureAndTheColour) {
    const Size plain = MeasureRichText("鉴定其它U盘");
    const Size bold = MeasureRichText("[.]bold=true;fsize=-14[/.]鉴定其它U盘");
    const Size big = MeasureRichText("[.]bold=true;fsize=-16[/.]鉴定其它U盘");
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(bold.width(), plain.width());
    EXPECT_GT(big.width(), bold.width());
    EXPECT_GT(big.height(), bold.height());
    EXPECT_EQ(MeasureRichText(""), Size(0, 0));
    EXPECT_EQ(MeasureRichText("[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]"), Size(0, 0));
    // The measure is the platform's, for the text after the block.
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    EXPECT_EQ(bold.width(), QFontMetrics(font).boundingRect(QStringLiteral("鉴定其它U盘")).width());

    const QImage red = Draw("[.]color=rgb(255,0,0);fsize=-20[/.]红色");
    int reds = 0;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x)
            if (red.pixel(x, y) == qRgb(255, 0, 0))
                ++reds;
    EXPECT_GT(reds, 10);
}

// A text whose markup names no colour is drawn in the text colour (black unless set); a
// colour in the markup wins over it.
TEST(PlainRichTextTest, TextWithoutAColourTakesTheTextColour) {
    struct Case {
        const char* text;
        bool setColour;
        QRgb ink;
    };
    const Case cases[] = {
        {"[.]fsize=-20[/.]颜色", false, qRgb(0, 0, 0)},
        {"[.]fsize=-20[/.]颜色", true, qRgb(0, 160, 0)},
        {"[.]fsize=-20;color=rgb(255,0,0)[/.]颜色", true, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setPen(Qt::blue);  // the painter's own pen plays no part
            QtCanvas canvas(&p);
            PlainRichText rich;
            if (c.setColour)
                rich.SetTextColor(Color(0, 160, 0));
            rich.SetBox(Rect(0, 0, 100, 30));
            rich.SetText(c.text);
            rich.Draw(&canvas, kRichTextSingleLine, kRichTextTopLeft, kRichTextMarkup);
        }
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                ink += px == c.ink;
                // Every pixel is the ink blended with the white by one share: no other
                // colour is drawn.
                const double share = (qRed(px) - qRed(c.ink) + qGreen(px) - qGreen(c.ink) +
                                      qBlue(px) - qBlue(c.ink)) /
                                     double(3 * 255 - qRed(c.ink) - qGreen(c.ink) - qBlue(c.ink));
                for (int shift : {16, 8, 0}) {
                    const int got = (px >> shift) & 0xFF;
                    const int want = (c.ink >> shift) & 0xFF;
                    ASSERT_NEAR(got, want + share * (255 - want), 3)
                        << c.text << " " << x << "," << y;
                }
            }
        }
        EXPECT_GT(ink, 10) << c.text << " " << c.setColour;
    }
}

TEST(PlainRichTextTest, WrapsInsideTheBoxAndMeasuresOneLineOtherwise) {
    const std::string body = LoadString(IDS_NOTICE_BODY);
    PlainRichText rich;
    rich.SetBox(Rect(10, 20, 380, 68));
    rich.SetText(body);
    const Rect wrapped = rich.Measure(nullptr, kRichTextWrap, 0, kRichTextMarkup);
    EXPECT_EQ(wrapped.topLeft(), Point(10, 20));
    EXPECT_LE(wrapped.width(), 380);
    const Rect line = rich.Measure(nullptr, kRichTextSingleLine, 0, kRichTextMarkup);
    EXPECT_GT(line.width(), 380);
    EXPECT_GT(wrapped.height(), 2 * line.height());
}

TEST(PlainRichTextTest, TheEnginesObjectsAreUsedOnlyWhenItIsLoaded) {
    UseSkinEngine(nullptr);
    EXPECT_NE(dynamic_cast<PlainRichText*>(CreateRichTextObject().get()), nullptr);
}

}  // namespace
}  // namespace kov

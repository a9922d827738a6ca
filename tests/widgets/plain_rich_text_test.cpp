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

namespace kov {
namespace {

QImage Draw(const QString& text, QSize size = QSize(400, 40), int format = kRichTextMarkup) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    PlainRichText rich;
    rich.SetBox(QRect(QPoint(0, 0), size));
    rich.SetText(text);
    rich.Draw(&p, kRichTextWrap, kRichTextTopLeft, format);
    return image;
}

TEST(PlainRichTextTest, EveryMarkupTextOfTheTableShowsTheTextAfterItsBlock) {
    int marked = 0;
    for (int id = 128; id <= 153; ++id) {
        const QString text = LoadString(id);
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
        // font and colour.
        QImage expected(400, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setFont(MarkupFont(parsed.style, QFont()));
            p.setPen(parsed.style.hasColor
                         ? QColor(parsed.style.red, parsed.style.green, parsed.style.blue)
                         : QColor(Qt::black));
            p.drawText(QRect(0, 0, 400, 40), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                       shown);
        }
        EXPECT_EQ(Draw(text), expected) << id;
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
        rich.SetBox(QRect(0, 0, 400, 30));
        rich.SetText(QString::fromUtf8(c.text));
        PlainRichText plain;
        plain.SetBox(QRect(0, 0, 400, 30));
        plain.SetText(QString::fromUtf8(c.shown));
        EXPECT_EQ(rich.Measure(nullptr, kRichTextWrap, 0, kRichTextMarkup),
                  plain.Measure(nullptr, kRichTextWrap, 0, kRichTextPlain))
            << c.text;
        EXPECT_EQ(Draw(QString::fromUtf8(c.text)),
                  Draw(QString::fromUtf8(c.shown), QSize(400, 40), kRichTextPlain))
            << c.text;
    }
}

TEST(PlainRichTextTest, BlockStyleReachesTheMeasureAndTheColour) {
    const QSize plain = MeasureRichText(QStringLiteral("鉴定其它U盘"));
    const QSize bold = MeasureRichText(QStringLiteral("[.]bold=true;fsize=-14[/.]鉴定其它U盘"));
    const QSize big = MeasureRichText(QStringLiteral("[.]bold=true;fsize=-16[/.]鉴定其它U盘"));
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(bold.width(), plain.width());
    EXPECT_GT(big.width(), bold.width());
    EXPECT_GT(big.height(), bold.height());
    EXPECT_EQ(MeasureRichText(QString()), QSize(0, 0));
    EXPECT_EQ(MeasureRichText(QStringLiteral("[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]")),
              QSize(0, 0));
    // The measure is the platform's, for the text after the block.
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    EXPECT_EQ(bold.width(), QFontMetrics(font).boundingRect(QStringLiteral("鉴定其它U盘")).width());

    const QImage red = Draw(QStringLiteral("[.]color=rgb(255,0,0);fsize=-20[/.]红色"));
    int reds = 0;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x)
            if (red.pixel(x, y) == qRgb(255, 0, 0))
                ++reds;
    EXPECT_GT(reds, 10);
}

TEST(PlainRichTextTest, WrapsInsideTheBoxAndMeasuresOneLineOtherwise) {
    const QString body = LoadString(IDS_NOTICE_BODY);
    PlainRichText rich;
    rich.SetBox(QRect(10, 20, 380, 68));
    rich.SetText(body);
    const QRect wrapped = rich.Measure(nullptr, kRichTextWrap, 0, kRichTextMarkup);
    EXPECT_EQ(wrapped.topLeft(), QPoint(10, 20));
    EXPECT_LE(wrapped.width(), 380);
    const QRect line = rich.Measure(nullptr, kRichTextSingleLine, 0, kRichTextMarkup);
    EXPECT_GT(line.width(), 380);
    EXPECT_GT(wrapped.height(), 2 * line.height());
}

TEST(PlainRichTextTest, TheEnginesObjectsAreUsedOnlyWhenItIsLoaded) {
    UseSkinEngine(nullptr);
    EXPECT_NE(dynamic_cast<PlainRichText*>(CreateRichTextObject().get()), nullptr);
}

}  // namespace
}  // namespace kov

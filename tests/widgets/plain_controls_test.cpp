// Controls without the skin engine: labels, links and buttons draw the text after the
// markup block in the block's style, keep the text as set, and follow later text changes.
#include "widgets/plain_controls.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "resources/resource_ids.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/test_dialogs.h"
#include "widgets/plain_rich_text.h"
#include "widgets/skin_setup.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// The control's own drawing, without any background.
QImage RenderControl(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The text drawn as the plain controls draw it, in `pen` where the markup names no colour.
QImage Expected(QWidget* widget, const std::string& text, int layout, int align, QColor pen) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QtCanvas canvas(&p);
    PlainRichText rich(FromQtFont(widget->font()));
    rich.SetTextColor(FromQt(pen));
    rich.SetBox(FromQt(layout == kRichTextWrap ? widget->contentsRect() : widget->rect()));
    rich.SetText(text);
    rich.Draw(&canvas, layout, align, kRichTextMarkup);
    return image;
}

int InkRight(const QImage& image) {
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                right = std::max(right, x);
    return right;
}

class PlainControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSkinEngine(nullptr);
        ASSERT_NE(main.Create(0), 0u);
        ASSERT_NE(page.Create(main.m_hWnd), 0u);
        MoveWindow(page.m_hWnd, 0, 25, 422, 387);
    }
    void TearDown() override {
        DestroyWindow(main.m_hWnd);
        test::PumpPending();
    }
    QWidget* Control(int id) { return WidgetFromHandle(GetDlgItem(page.m_hWnd, id)); }

    test::TemplateDlg<IDD_MAIN> main;
    test::TemplateDlg<IDD_NORMAL_PAGE> page;
};

TEST_F(PlainControlsTest, LabelsShowTheTextAfterTheBlockInItsStyle) {
    QWidget* title = Control(IDC_TITLE);
    MoveWindow(GetDlgItem(page.m_hWnd, IDC_TITLE), 21, 22, 400, 26);
    const std::string text = GetWindowText(GetDlgItem(page.m_hWnd, IDC_TITLE));
    const QImage raw = RenderControl(title);  // Qt's own drawing: the block shows
    AttachSkin(page.m_hWnd, 0);
    const QImage plain = RenderControl(title);
    EXPECT_EQ(plain, Expected(title, text, kRichTextWrap, 0, Qt::black));
    EXPECT_NE(plain, raw);
    // The text stays as the program set it.
    EXPECT_EQ(GetWindowText(GetDlgItem(page.m_hWnd, IDC_TITLE)), text);

    // A text set later is drawn the same way.
    const std::string later = "[.]bold=true;fsize=-16;color=rgb(0,0,0)[/.]您的U盘容量约为7.27 GB";
    SetWindowText(GetDlgItem(page.m_hWnd, IDC_TITLE), later);
    EXPECT_EQ(RenderControl(title), Expected(title, later, kRichTextWrap, 0, Qt::black));
    EXPECT_LT(InkRight(RenderControl(title)), MeasureRichText(later).width() + 2);
}

TEST_F(PlainControlsTest, LinksAndButtonsToo) {
    AttachSkin(page.m_hWnd, 0);
    QWidget* link = Control(IDC_SHARE_LINK);
    MoveWindow(GetDlgItem(page.m_hWnd, IDC_SHARE_LINK), 300, 346, 50, 18);
    const QImage linkShot = RenderControl(link);
    EXPECT_EQ(linkShot, Expected(link, GetWindowText(GetDlgItem(page.m_hWnd, IDC_SHARE_LINK)),
                                 kRichTextWrap, 0, link->palette().color(QPalette::WindowText)));
    int blue = 0;
    for (int y = 0; y < linkShot.height(); ++y)
        for (int x = 0; x < linkShot.width(); ++x)
            if (linkShot.pixel(x, y) == qRgb(0, 0, 255))
                ++blue;
    EXPECT_GT(blue, 0);

    // A button without a picture: the style's bevel with the text centred on it.
    auto* back = qobject_cast<QPushButton*>(Control(IDC_BACK));
    ASSERT_NE(back, nullptr);
    MoveWindow(GetDlgItem(page.m_hWnd, IDC_BACK), 359, 343, 50, 25);
    const QImage button = RenderControl(back);
    QImage text(back->size(), QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        QtCanvas canvas(&p);
        PlainRichText rich(FromQtFont(back->font()));
        rich.SetBox(FromQt(back->rect()));
        rich.SetText(FromQt(back->text()));
        rich.Draw(&canvas, kRichTextSingleLine, 3, kRichTextMarkup);
    }
    // The text changes the button only where the text is drawn, in the markup's colour
    // (not the style's black): the darkest changed pixel is close to rgb(77,87,98).
    const std::string label = FromQt(back->text());
    SetWindowText(GetDlgItem(page.m_hWnd, IDC_BACK), "");
    const QImage bare = RenderControl(back);
    SetWindowText(GetDlgItem(page.m_hWnd, IDC_BACK), label);
    int changed = 0;
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            if (button.pixel(x, y) == bare.pixel(x, y))
                continue;
            ++changed;
            ASSERT_GT(qAlpha(text.pixel(x, y)), 0) << x << "," << y;
            if (qGray(button.pixel(x, y)) < qGray(darkest))
                darkest = button.pixel(x, y);
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_LT(std::abs(qRed(darkest) - 77) + std::abs(qGreen(darkest) - 87) +
                  std::abs(qBlue(darkest) - 98),
              90)
        << std::hex << darkest;
}

TEST_F(PlainControlsTest, PicturesAreLeftToThemselves) {
    // Labels 1001, 1028, 1014, link 1016, buttons 1029 and 1012; the drive animation is
    // not in the template.
    EXPECT_EQ(PresentControlsPlainly(page.m_hWnd), 6);
    EXPECT_EQ(PresentControlsPlainly(page.m_hWnd), 6);
    EXPECT_EQ(PresentControlsPlainly(0), 0);
}

}  // namespace
}  // namespace kov

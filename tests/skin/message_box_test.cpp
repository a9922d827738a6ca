// The engine's skinned message box, shown through the built library and closed by the test.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>

#include "skin/skin_test_support.h"
#include "support/qt_test_app.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// Holds what the callback captured while the box was shown, for checks made after
// ShowSkinMessageBox returns.
struct Shown {
    QString title;
    bool frameless = false;
    int modalDepth = 0;
    QImage shot;
    QString okText;
};

// Shows a box, looks at it, then ends it with `end`.
int ShowAndEnd(UINT flags, const std::string& text, Shown* shown,
               const std::function<void(QWidget*, QAbstractButton*)>& end) {
    // WhileModal runs the first function, which blocks inside the modal box, and hands the box to
    // the second. That one records what is shown, then calls `end` to close it, after which
    // `answer` holds the box's result.
    int answer = 0;
    test::WhileModal([&] { answer = ShowSkinMessageBox(0, text, "KovU盘鉴定器", flags); },
                     [&](QWidget* box) {
                         shown->title = box->windowTitle();
                         shown->frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
                         shown->modalDepth = ModalDepth();
                         shown->shot = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                         QAbstractButton* ok = nullptr;
                         // The last skin button with text is taken as OK. The caption's close
                         // button has no text, which is how the close test finds it.
                         for (QAbstractButton* b : test::SkinButtons(box))
                             if (!b->text().isEmpty())
                                 ok = b;
                         shown->okText = ok ? ok->text() : QString();
                         end(box, ok);
                     });
    return answer;
}

// Pixels of a colour family in the icon's place (left of the text, below the caption).
int CountIconPixels(const QImage& shot, const std::function<bool(QRgb)>& match) {
    int n = 0;
    // Scans x 15 to 59 and y 40 to 89, stopping early at the shot's height, and counts the pixels
    // `match` accepts.
    for (int y = 40; y < 90 && y < shot.height(); ++y)
        for (int x = 15; x < 60; ++x)
            n += match(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

class SkinMessageBox : public ::testing::Test {
protected:
    // Each test runs with the built test engine installed and detaches it afterwards.
    void SetUp() override { ASSERT_NE(test::UseTestEngine(), nullptr); }
    void TearDown() override { UseSkinEngine(nullptr); }
};

TEST_F(SkinMessageBox, ErrorBoxIsSkinnedModalAndAnswersOk) {
    Shown shown;
    const int answer = ShowAndEnd(MB_ICONERROR, "[.]color=rgb(0,0,0)[/.]U盘打开失败，请重试。",
                                  &shown, [](QWidget*, QAbstractButton* ok) {
                                      ASSERT_NE(ok, nullptr);
                                      ok->click();
                                  });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shown.title, "KovU盘鉴定器");
    EXPECT_TRUE(shown.frameless);
    EXPECT_GE(shown.modalDepth, 1);  // the program's loop knows a modal window runs
    EXPECT_EQ(shown.okText, "确定");
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110; };
    const auto amber = [](QRgb p) {
        return qRed(p) > 220 && qGreen(p) > 130 && qGreen(p) < 190 && qBlue(p) < 80;
    };
    // The error icon must give over 200 red pixels and no amber ones in the icon area, so the
    // right icon is drawn and not just any icon.
    EXPECT_GT(CountIconPixels(shown.shot, red), 200);
    EXPECT_EQ(CountIconPixels(shown.shot, amber), 0);
    // The caption band of the skin's frame.
    EXPECT_GT(qBlue(shown.shot.pixel(shown.shot.width() / 2, 12)), 180);
    EXPECT_LT(qRed(shown.shot.pixel(shown.shot.width() / 2, 12)), 100);
    QDir().mkpath(KOV_SKIN_SCREENSHOT_DIR);
    shown.shot.save(QString(KOV_SKIN_SCREENSHOT_DIR) + "/message-box-error.png");
}

TEST_F(SkinMessageBox, WarningBoxShowsTheWarningIconAndEndsOnEscape) {
    Shown shown;
    const int answer = ShowAndEnd(
        MB_ICONWARNING,
        "U盘处于写保护状态，无法鉴定。请关闭写保护后重试，这段说明足够长，会在盒子里换行。", &shown,
        [](QWidget* box, QAbstractButton*) {
            // Escape ends the box with IDOK too.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
        });
    EXPECT_EQ(answer, IDOK);
    const auto amber = [](QRgb p) {
        return qRed(p) > 220 && qGreen(p) > 130 && qGreen(p) < 190 && qBlue(p) < 80;
    };
    EXPECT_GT(CountIconPixels(shown.shot, amber), 200);
    // A long text wraps: the box stays narrow and grows taller.
    EXPECT_LE(shown.shot.width(), 420);
    EXPECT_GT(shown.shot.height(), 130);
    shown.shot.save(QString(KOV_SKIN_SCREENSHOT_DIR) + "/message-box-warning.png");
}

TEST_F(SkinMessageBox, TheCaptionsCloseButtonEndsTheBoxToo) {
    Shown shown;
    // The caption's close button also ends the box with IDOK.
    const int answer = ShowAndEnd(MB_ICONERROR, "x", &shown, [](QWidget* box, QAbstractButton*) {
        for (QAbstractButton* b : test::SkinButtons(box))
            if (b->text().isEmpty())
                b->click();
    });
    EXPECT_EQ(answer, IDOK);
}

}  // namespace
}  // namespace kov

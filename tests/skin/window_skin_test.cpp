// Skinned windows through the built library: frame, caption bar, buttons, pictures, links,
// labels and pages, checked on the engine's objects and on rendered pixels; screenshots of
// a skinned and a plain test dialog go to the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QHoverEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <memory>
#include <tuple>

#include "skin/engine/rich_text.h"
#include "skin/engine/skin_image.h"
#include "skin/skin_test_support.h"
#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/dialog.h"
#include "winapi/dialog_template.h"
#include "winapi/paint.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Template ids for the skinned dialog and for the child page. The control ids below are looked up
// with GetDlgItem after creation.
constexpr int kDialogTemplate = 9901;
constexpr int kPageTemplate = 9902;
constexpr int kTitleId = 1001;
constexpr int kOkId = 1025;
constexpr int kCancelId = 1026;
constexpr int kShapeId = 1002;
constexpr int kLinkId = 1016;
constexpr int kIconButtonId = 1029;

// The [.]...[/.] prefix carries style attributes ahead of the visible text, and the label test
// measures only what remains after styling.
const char kTitleText[] = "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]鉴定进行中，请不要拔出U盘";

// The dialog template uses the class name that UseTestEngine registers as skinned. Each control
// starts at a 10x10 placeholder rectangle, and SetUpDialog moves it to its real place.
void RegisterTemplates() {
    DialogTemplate dialog;
    dialog.id = kDialogTemplate;
    dialog.className = "KovSkinTest";
    dialog.caption = "KovU盘鉴定器";
    dialog.size = Size(280, 180);
    dialog.controls = {
        {kTitleId, ControlKind::Label, kTitleText, Rect(0, 0, 10, 10)},
        {kShapeId, ControlKind::Picture, "SimpleShape", Rect(0, 0, 10, 10)},
        {kLinkId, ControlKind::Link, "[.]color=rgb(0,0,255)[/.]新浪微博", Rect(0, 0, 10, 10)},
        {kIconButtonId, ControlKind::PushButton, "", Rect(0, 0, 10, 10)},
        {kOkId, ControlKind::PushButton, "[.]color=rgb(77,87,98)[/.]确定", Rect(0, 0, 10, 10)},
        {kCancelId, ControlKind::PushButton, "[.]color=rgb(77,87,98)[/.]取消", Rect(0, 0, 10, 10)},
    };
    RegisterDialogTemplate(dialog);
    // The page template is a child with a single label, created with the skinned dialog as its
    // parent in the page test.
    DialogTemplate page;
    page.id = kPageTemplate;
    page.child = true;
    page.size = Size(100, 60);
    page.controls = {
        {kTitleId, ControlKind::Label, "[.]color=rgb(62,62,62)[/.]提示：", Rect(60, 60, 60, 12)}};
    RegisterDialogTemplate(page);
}

// Gives null when no engine is selected, so callers get null instead of dereferencing a missing
// engine.
SkinWindowObject* Query(WindowHandle hwnd, int number) {
    SkinEngine* engine = GetSkinEngine();
    return engine ? engine->QueryWindowObject(hwnd, number) : nullptr;
}

// Reaches a typed skin object in two steps: first the window's base object, then the interface
// that T::kInterface names. If either step fails the result is null, which tests use to assert
// that a control lacks that kind of object.
template <class T>
T* ObjectOf(WindowHandle hwnd) {
    auto* base = SkinObjectAs<SkinBaseObject>(Query(hwnd, kSkinBaseObject));
    return base ? SkinObjectAs<T>(base->QueryObject(T::kInterface)) : nullptr;
}

// Grabs into premultiplied ARGB, the format Picture and Rendered also convert to, so the pixels
// compare directly. An unknown handle gives a null image.
QImage Grab(WindowHandle hwnd) {
    QWidget* w = WidgetFromHandle(hwnd);
    return w ? w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// Loads from the source tree's resources. The tests compare these files with the pictures the skin
// loaded through TestImage by resource id.
QImage Picture(const char* file) {
    return QImage(QString(KOV_SOURCE_DIR) + "/src/resources/images/" + file)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The window background the skin draws from a picture of the program's resources.
QImage Rendered(const char* file, QSize size, int drawMode, Margins margins) {
    // The expectation comes from the engine's own RenderDrawMode applied to the source picture, so
    // a mismatch points at how the window paints, not at the slicing arithmetic.
    return ImageFromBitmap(
        vantle::RenderDrawMode(BitmapFromImage(Picture(file)), FromQt(size), drawMode, margins));
}

// Sets the dialog up the way the program's dialogs do; skinned only with an engine.
void SetUpDialog(WindowHandle hwnd, bool skinned) {
    // All tests assume the dialog starts at 422x300, the size the frame and caption checks are
    // written for.
    MoveWindow(hwnd, 0, 0, 422, 300);
    if (skinned) {
        SkinEngine* engine = GetSkinEngine();
        // Attaching creates the window's skin objects, among them the caption bar child with id
        // kCaptionBarId. The plain dialog and the page have no such child, as their tests check.
        engine->AttachWindow(hwnd);
        auto* frame = SkinObjectAs<SkinFrame>(Query(hwnd, kSkinFrame));
        frame->SetFrameOptions(1, 1);
        frame->SetFrameStyle(kFrameStylePopup);
        // These nine-slice margins must match the ones passed to Rendered in the frame and page
        // tests, or those pixel comparisons fail.
        frame->SetBackgroundImage(test::TestImage(9212), kDrawNineSlice, Margins(30, 34, 80, 100));
        const WindowHandle bar = GetDlgItem(hwnd, kCaptionBarId);
        // The titles are set only when the bar has a caption object. The flags (1, 0, 1) leave two
        // skin buttons visible, and the caption test reduces them from there.
        if (auto* caption = ObjectOf<SkinCaptionBar>(bar)) {
            SetWindowText(hwnd, "KovU盘鉴定器");
            caption->SetCaptionFlags(1, 0, 1);
            SetWindowText(bar, "KovU盘鉴定器");
        }
        // The last argument packs the frame count into the low 16 bits with bit 16 set: 4 | (1 <<
        // 16) = 65540 for the OK and Cancel strips and 1 | (1 << 16) = 65537 for the one-frame
        // icon. Only controls that have an image-button object get an image.
        for (const auto& [id, image, frames] :
             {std::tuple{kOkId, 9213, 4}, std::tuple{kCancelId, 9213, 4},
              std::tuple{kIconButtonId, 9226, 1}}) {
            const WindowHandle button = GetDlgItem(hwnd, id);
            if (ObjectOf<SkinImageButton>(button))
                SkinObjectAs<SkinCommands>(Query(button, kSkinCommands))
                    ->Execute(kCmdSetButtonImage, 0, test::TestImage(image),
                              static_cast<std::intptr_t>(frames | (1 << 16)));
        }
        // The picture shows frame 0 of image 9224 drawn with kDrawNatural, which is what lets its
        // grab be compared with 224.png pixel for pixel.
        if (auto* shape = ObjectOf<SkinShape>(GetDlgItem(hwnd, kShapeId))) {
            shape->SetFrame(0);
            shape->SetLayout(kDrawNatural, 1);
            shape->SetImage(test::TestImage(9224));
        }
    }
    // The controls are placed the same way whether or not the dialog is skinned, so both
    // screenshots have the same layout. The pixel tests rely on these rectangles, for example the
    // label's (21, 39, 389, 22).
    MoveWindow(GetDlgItem(hwnd, kTitleId), 21, 39, 389, 22);
    MoveWindow(GetDlgItem(hwnd, kShapeId), 105, 80, 215, 86);
    MoveWindow(GetDlgItem(hwnd, kIconButtonId), 280, 262, 16, 16);
    MoveWindow(GetDlgItem(hwnd, kLinkId), 300, 262, 60, 18);
    MoveWindow(GetDlgItem(hwnd, kOkId), 222, 220, 60, 26);
    MoveWindow(GetDlgItem(hwnd, kCancelId), 287, 220, 76, 25);
}

// Each test gets a freshly created skinned dialog that has been shown, with pending events pumped,
// before it reads any pixels. The library itself is loaded once by UseTestEngine. TearDown
// destroys the dialog and pumps its events before the engine is deselected.
class SkinnedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTemplates();
        m_engine = test::UseTestEngine();
        ASSERT_NE(m_engine, nullptr);
        dialog = std::make_unique<test::RecordingDialog>(kDialogTemplate);
        // The skin is applied from WM_INITDIALOG, as in the program's dialogs.
        dialog->handlers[WM_INITDIALOG] = [this](WPARAM, LPARAM, LRESULT&) {
            SetUpDialog(dialog->m_hWnd, true);
            return true;
        };
        hwnd = dialog->Create(0);
        ASSERT_NE(hwnd, 0u);
        ShowWindow(hwnd, SW_SHOW);
        // Lets queued show, move and paint work finish so the grabs see the laid-out window.
        test::PumpPending();
    }
    void TearDown() override {
        dialog.reset();
        test::PumpPending();
        UseSkinEngine(nullptr);
    }

    const SkinEngineLibrary* m_engine = nullptr;
    std::unique_ptr<test::RecordingDialog> dialog;
    WindowHandle hwnd = 0;
};

// Compares the grab with the engine's nine-slice rendering at points that no control or caption
// covers. The mask test shows the window's shape leaves out both outer corners while the centre
// stays inside.
TEST_F(SkinnedWindow, FrameDrawsTheBackgroundAsANineSliceAndShapesTheWindow) {
    const QImage shot = Grab(hwnd);
    ASSERT_EQ(shot.size(), QSize(422, 300));
    const QImage expected =
        Rendered("212.png", QSize(422, 300), kDrawNineSlice, Margins(30, 34, 80, 100));
    // Where no control and no caption lies, the window shows its background as drawn.
    for (const QPoint p : {QPoint(2, 40), QPoint(5, 150), QPoint(200, 200), QPoint(419, 290),
                           QPoint(100, 296), QPoint(360, 27)})
        EXPECT_EQ(shot.pixel(p), expected.pixel(p)) << p.x() << "," << p.y();
    // (0, 0) and (421, 299) are the first and last pixels of a 422x300 window. (211, 150) is its
    // centre.
    QWidget* widget = WidgetFromHandle(hwnd);
    EXPECT_FALSE(widget->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(widget->mask().contains(QPoint(421, 299)));
    EXPECT_TRUE(widget->mask().contains(QPoint(211, 150)));
    EXPECT_EQ(SkinObjectAs<SkinFrame>(Query(hwnd, kSkinFrame))->FrameStyle(), kFrameStylePopup);

    // A new size draws the background anew.
    MoveWindow(hwnd, 0, 0, 360, 172);
    test::PumpPending();
    const QImage smaller = Grab(hwnd);
    const QImage expectedSmaller =
        Rendered("212.png", QSize(360, 172), kDrawNineSlice, Margins(30, 34, 80, 100));
    // Checking one point near each side after the resize shows the slices were laid out again for
    // 360x172 rather than cropped from the 422x300 image.
    EXPECT_EQ(smaller.pixel(5, 150), expectedSmaller.pixel(5, 150));
    EXPECT_EQ(smaller.pixel(358, 100), expectedSmaller.pixel(358, 100));
}

// The bar is kCaptionBarHeight tall and as wide as the window minus kCaptionButtonsWidth. SetTitle
// writes through to the bar's window text. The caption flags decide how many skin buttons are
// visible.
TEST_F(SkinnedWindow, CaptionBarShowsTheTitleAndTheButtonsItsFlagsAskFor) {
    const WindowHandle bar = GetDlgItem(hwnd, kCaptionBarId);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(GetDlgCtrlID(bar), kCaptionBarId);
    // At the starting width of 422, the bar's client width is 422 - kCaptionButtonsWidth.
    EXPECT_EQ(GetClientRect(bar), Rect(0, 0, 422 - kCaptionButtonsWidth, kCaptionBarHeight));
    auto* caption = ObjectOf<SkinCaptionBar>(bar);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Title(), "KovU盘鉴定器");
    caption->SetTitle("新标题");
    EXPECT_EQ(GetWindowText(bar), "新标题");

    // Counts the visible skin buttons on the dialog again on each call. SkinButtons leaves out the
    // program's own controls.
    const auto visibleButtons = [this] {
        int n = 0;
        for (QAbstractButton* b : test::SkinButtons(WidgetFromHandle(hwnd)))
            n += b->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleButtons(), 2);
    caption->SetCaptionFlags(1, 0, 0);
    EXPECT_EQ(visibleButtons(), 1);
    caption->SetCaptionFlags(0, 0, 0);
    EXPECT_EQ(visibleButtons(), 0);
    // The bar follows the window's width...
    MoveWindow(hwnd, 0, 0, 360, 172);
    test::PumpPending();
    // After the window shrinks to 360 wide, the bar is 360 - kCaptionButtonsWidth wide.
    EXPECT_EQ(GetClientRect(bar).width(), 360 - kCaptionButtonsWidth);
    // ...until the program widens it over the buttons' room; the skin keeps that size.
    MoveWindow(bar, 0, 0, 360 - kCaptionButtonsWidth + 70, kCaptionBarHeight);
    MoveWindow(hwnd, 0, 0, 422, 310);
    test::PumpPending();
    EXPECT_EQ(GetClientRect(bar).width(), 360);

    // The close button closes the way the window system's does: a dialog hears IDCANCEL.
    caption->SetCaptionFlags(1, 0, 0);
    // With the flags (1, 0, 0) only one skin button is visible, so the last visible one found is
    // the close button.
    std::vector<QAbstractButton*> buttons = test::SkinButtons(WidgetFromHandle(hwnd));
    QAbstractButton* close = nullptr;
    for (QAbstractButton* b : buttons)
        if (b->isVisible())
            close = b;
    ASSERT_NE(close, nullptr);
    // The close button sits in the room right of the bar, and its last pixel column is 417, five
    // pixels in from the window's width of 422.
    EXPECT_GT(close->x(), 422 - kCaptionButtonsWidth);
    EXPECT_EQ(close->geometry().right(), 422 - 5);
    // The log is emptied so that only messages caused by the click are searched for IDCANCEL.
    dialog->log.clear();
    close->click();
    bool cancelled = false;
    for (const test::Received& r : dialog->Only(WM_COMMAND))
        cancelled = cancelled || LOWORD(r.wParam) == IDCANCEL;
    EXPECT_TRUE(cancelled);
}

// Drives the OK button through its states and checks both CurrentFrame and the pixels against that
// frame of the four-frame 213.png strip: 0 normal, 1 hovered, 2 pressed, 3 disabled.
TEST_F(SkinnedWindow, ImageButtonsShowTheFrameOfTheirState) {
    const WindowHandle ok = GetDlgItem(hwnd, kOkId);
    auto* button = ObjectOf<SkinImageButton>(ok);
    ASSERT_NE(button, nullptr);
    auto* widget = qobject_cast<QPushButton*>(WidgetFromHandle(ok));
    ASSERT_NE(widget, nullptr);
    // StripFrame cuts frame n of 4 out of this strip, so the expected face uses the same cut the
    // skin draws from.
    const Bitmap strip = BitmapFromImage(Picture("213.png"));
    const auto expectFrame = [&](int frame) {
        EXPECT_EQ(button->CurrentFrame(), frame);
        const QImage shot = Grab(ok);
        const QImage face = ImageFromBitmap(vantle::StripFrame(strip, 4, frame));
        // The face's border and its top rows are the frame's own (the label sits lower);
        // corner pixels the face leaves clear show what is behind the button instead.
        int compared = 0;
        // With the button at 60x26, every sample lies inside it; (59, 12) is its last column and
        // (57, 23) is near its bottom right.
        for (const QPoint p : {QPoint(10, 0), QPoint(0, 12), QPoint(59, 12), QPoint(30, 25),
                               QPoint(2, 2), QPoint(30, 3), QPoint(57, 23)}) {
            // A pixel the face leaves not fully opaque blends with the background, so it is
            // skipped.
            if (qAlpha(face.pixel(p)) != 255)
                continue;
            ++compared;
            EXPECT_EQ(shot.pixel(p), face.pixel(p)) << "frame " << frame << " at " << p.x();
        }
        // At least five of the seven points must be opaque, so the check cannot pass by skipping
        // nearly all of them.
        EXPECT_GE(compared, 5);
    };
    expectFrame(0);
    // Hover is delivered as an event, and pressing uses setDown, so no real pointer or focus is
    // needed. The old position (-1, -1) marks an entry from outside the button.
    QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QApplication::sendEvent(widget, &enter);
    expectFrame(1);
    widget->setDown(true);
    expectFrame(2);
    widget->setDown(false);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
    QApplication::sendEvent(widget, &leave);
    expectFrame(0);
    // Disabling the button selects frame 3, the last of the four.
    EnableWindow(ok, false);
    expectFrame(3);

    // The one-frame icon keeps its frame in every state.
    auto* icon = ObjectOf<SkinImageButton>(GetDlgItem(hwnd, kIconButtonId));
    ASSERT_NE(icon, nullptr);
    // Disabling the one-frame icon still leaves frame 0.
    EnableWindow(GetDlgItem(hwnd, kIconButtonId), false);
    EXPECT_EQ(icon->CurrentFrame(), 0);
    // (8, 8) is the centre of the 16x16 icon button, compared with the same pixel of 226.png.
    EXPECT_EQ(Grab(GetDlgItem(hwnd, kIconButtonId)).pixel(8, 8), Picture("226.png").pixel(8, 8));
}

TEST_F(SkinnedWindow, ButtonLabelsAndLabelsShowTheirTextWithoutTheMarkup) {
    // The label's ink spans the measured width of its text, not of the markup: compare the
    // window with and without the text.
    const WindowHandle label = GetDlgItem(hwnd, kTitleId);
    // The label's rectangle, as SetUpDialog placed it.
    const QRect place(21, 39, 389, 22);
    const QImage shot = Grab(hwnd).copy(place);
    // Clearing the text leaves only the background in that rectangle. The rightmost column that
    // differs between the two grabs is where the ink ends.
    SetWindowText(label, "");
    const QImage background = Grab(hwnd).copy(place);
    SetWindowText(label, kTitleText);
    // right stays -1 if no pixel differs, and then the lower bound below fails.
    int right = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) != background.pixel(x, y))
                right = x;
    // Styles and measures the same string with the engine's own functions, in the label's 389x22
    // box with wrapping, so the markup is removed before the width is taken.
    const vantle::StyledText styled =
        vantle::StyleText(kTitleText, kRichTextMarkup, vantle::TextDefaults());
    const int width = vantle::MeasureStyled(nullptr, styled, Rect(0, 0, 389, 22),
                                            vantle::TextFlags(kRichTextWrap, 0))
                          .width();
    // The ink must end within a few pixels of the measured width: beyond width - 4 and at most
    // width + 1.
    EXPECT_GT(right, width - 4);
    EXPECT_LE(right, width + 1);
    // Restoring the original text must bring back exactly the first image.
    EXPECT_EQ(Grab(hwnd).copy(place), shot);
    // Text changes show at once.
    SetWindowText(label, "[.]fsize=-14[/.]短");
    EXPECT_NE(Grab(hwnd).copy(place), shot);
    // The button's label is drawn over its face in the markup's colour.
    const QImage ok = Grab(GetDlgItem(hwnd, kOkId));
    // Looks inside the face, x 10 to 49 and y 5 to 20, for a pixel whose red is below 140. The
    // label's markup colour has a red of 77.
    bool labelInk = false;
    for (int x = 10; x < 50; ++x)
        for (int y = 5; y < 21; ++y)
            labelInk = labelInk || qRed(ok.pixel(x, y)) < 140;
    EXPECT_TRUE(labelInk);
}

// The picture's grab must match 224.png at every fully opaque picture pixel. Pixels that are not
// fully opaque are skipped because the background shows through them.
TEST_F(SkinnedWindow, PicturesShowTheirImageAndCommandsSelectFrames) {
    const WindowHandle shapeHandle = GetDlgItem(hwnd, kShapeId);
    const QImage shot = Grab(shapeHandle);
    const QImage picture = Picture("224.png");
    ASSERT_EQ(shot.size(), picture.size());
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255 && shot.pixel(x, y) != picture.pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
    auto* commands = SkinObjectAs<SkinCommands>(Query(shapeHandle, kSkinCommands));
    ASSERT_NE(commands, nullptr);
    // Execute returns 1 when the object takes the command and 0 when it does not or refuses the
    // argument. The shape takes kCmdSetShapeFrame but not kCmdSetButtonImage, the button takes the
    // reverse, and the button refuses an empty or missing image path.
    EXPECT_EQ(commands->Execute(kCmdSetShapeFrame, 0, 0, 0), 1);
    // The picture takes no button image; the button takes no frame command.
    EXPECT_EQ(commands->Execute(kCmdSetButtonImage, 0, test::TestImage(9213), 4 | (1 << 16)), 0);
    auto* okCommands = SkinObjectAs<SkinCommands>(Query(GetDlgItem(hwnd, kOkId), kSkinCommands));
    EXPECT_EQ(okCommands->Execute(kCmdSetShapeFrame, 0, 1, 0), 0);
    EXPECT_EQ(okCommands->Execute(kCmdSetButtonImage, 0, "", 4 | (1 << 16)), 0);
    EXPECT_EQ(okCommands->Execute(kCmdSetButtonImage, 0, "/no/such.png", 4 | (1 << 16)), 0);
    // A label has neither a button nor a picture object.
    EXPECT_EQ(ObjectOf<SkinImageButton>(GetDlgItem(hwnd, kTitleId)), nullptr);
    EXPECT_EQ(ObjectOf<SkinShape>(GetDlgItem(hwnd, kTitleId)), nullptr);
}

// The link's text must be drawn in its markup's blue, counted here as blue above 200 with red
// below 80. Hovering must change its pixels, and a press followed by a release at the same point
// must send exactly one WM_COMMAND carrying the link's id in its low word.
TEST_F(SkinnedWindow, LinksReportClicksAsCommandsAndUnderlineUnderThePointer) {
    const WindowHandle link = GetDlgItem(hwnd, kLinkId);
    QWidget* widget = WidgetFromHandle(link);
    const QImage plain = Grab(link);
    bool blue = false;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            blue = blue || (qBlue(plain.pixel(x, y)) > 200 && qRed(plain.pixel(x, y)) < 80);
    EXPECT_TRUE(blue);
    QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QApplication::sendEvent(widget, &enter);
    EXPECT_NE(Grab(link), plain);

    // Emptied first so that the count of one is not disturbed by earlier messages.
    dialog->log.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    const auto commands = dialog->Only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), kLinkId);
}

// A child page with the page frame style shows the dialog's nine-slice background at its own
// offset. A paint callback on the dialog's base object is handed the whole background.
TEST_F(SkinnedWindow, PagesShowTheBackgroundBehindThemAndThePaintCallbackGetsIt) {
    test::RecordingDialog page(kPageTemplate);
    const WindowHandle pageHandle = page.Create(hwnd);
    ASSERT_NE(pageHandle, 0u);
    // The page is attached by hand and then given the page style, which leaves it without a
    // caption bar, as the next check shows.
    ASSERT_TRUE(GetSkinEngine()->AttachWindow(pageHandle));
    SkinObjectAs<SkinFrame>(Query(pageHandle, kSkinFrame))->SetFrameStyle(kFrameStylePage);
    // The page sits 25 pixels down, so page point p shows dialog background point p + (0, 25).
    MoveWindow(pageHandle, 0, 25, 422, 275);
    ShowWindow(pageHandle, SW_SHOW);
    test::PumpPending();
    EXPECT_EQ(GetDlgItem(pageHandle, kCaptionBarId), 0u);  // pages have no caption
    const QImage expected =
        Rendered("212.png", QSize(422, 300), kDrawNineSlice, Margins(30, 34, 80, 100));
    // The page's own pixels, drawn by the window layer's erase (a grab would fill in what
    // lies behind the page from its palette instead).
    const QImage shot = Grab(hwnd).copy(QRect(0, 25, 422, 275));
    for (const QPoint p :
         {QPoint(0, 0), QPoint(5, 3), QPoint(300, 4), QPoint(3, 200), QPoint(200, 260)})
        EXPECT_EQ(shot.pixel(p), expected.pixel(p + QPoint(0, 25))) << p.x() << "," << p.y();

    // The window reports its background as soon as a callback is there, and on each new one.
    auto* base = SkinObjectAs<SkinBaseObject>(Query(hwnd, kSkinBaseObject));
    std::vector<Rect> painted;
    QImage copy;
    // Setting the callback reports at once, with the full 422x300 rectangle. The canvas behind dc
    // must hold the rendered background; if CanvasFromDc gives null, copy stays empty and the
    // comparison fails.
    base->SetPaintCallback([&](DcHandle dc, const Rect& rect) {
        painted.push_back(rect);
        if (Canvas* canvas = CanvasFromDc(dc))
            copy = ImageFromBitmap(canvas->Grab(rect));
    });
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], Rect(0, 0, 422, 300));
    EXPECT_EQ(copy, expected);
    // Resizing to 422x320 must bring at least one more report, and the last one covers the new
    // size.
    MoveWindow(hwnd, 0, 0, 422, 320);
    test::PumpPending();
    EXPECT_GE(painted.size(), 2u);
    EXPECT_EQ(painted.back(), Rect(0, 0, 422, 320));
    // Removes the callback before the locals it captures by reference go out of scope.
    base->SetPaintCallback({});
}

// Saves both screenshots under the build tree. The plain dialog is made with no engine selected,
// so it has no caption bar, and its top band at (200, 10) must differ from the skinned one.
TEST_F(SkinnedWindow, ScreenshotsOfTheSkinnedAndThePlainDialog) {
    QDir().mkpath(KOV_SKIN_SCREENSHOT_DIR);
    const QImage skinned = Grab(hwnd);
    ASSERT_TRUE(skinned.save(QString(KOV_SKIN_SCREENSHOT_DIR) + "/dialog-skinned.png"));

    // The skinned dialog stays alive while the plain one is built with no engine, and TearDown
    // deselects the engine again.
    UseSkinEngine(nullptr);
    test::RecordingDialog plain(kDialogTemplate);
    // With false, SetUpDialog only moves and sizes the controls and touches no skin object.
    plain.handlers[WM_INITDIALOG] = [&plain](WPARAM, LPARAM, LRESULT&) {
        SetUpDialog(plain.m_hWnd, false);
        return true;
    };
    const WindowHandle plainHandle = plain.Create(0);
    ASSERT_NE(plainHandle, 0u);
    ShowWindow(plainHandle, SW_SHOW);
    test::PumpPending();
    EXPECT_EQ(GetDlgItem(plainHandle, kCaptionBarId), 0u);
    const QImage unskinned = Grab(plainHandle);
    ASSERT_TRUE(unskinned.save(QString(KOV_SKIN_SCREENSHOT_DIR) + "/dialog-plain.png"));
    EXPECT_NE(skinned.pixel(200, 10), unskinned.pixel(200, 10));  // the caption band
}

}  // namespace
}  // namespace kov

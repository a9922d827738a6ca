// The program's dialog templates: every control with its id, kind, initial text and place,
// and each template made into a real dialog.
#include "resources/dialog_templates.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <set>

#include "resources/resource_ids.h"
#include "support/qt_test_app.h"
#include "winapi/dialog.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

// One expected control: the template that holds it, its id and kind, the exact template text
// including any [.]…[/.] style prefix, and whether it starts visible.
struct ControlCase {
    int templateId;
    int id;
    ControlKind kind;
    const char* text;
    Rect pixels;  // the place the windows give the control; (0, 0, 0, 0): only the template's
    bool visible;
};

// Short aliases for the ControlKind values keep each row of the table on one line.
constexpr auto L = ControlKind::Label;
constexpr auto B = ControlKind::PushButton;
constexpr auto S = ControlKind::Picture;
constexpr auto H = ControlKind::Link;

// Every row must match a control in its template. The first test also makes the rows per template
// equal that template's control count, so a control added to a template needs a row here. Rows
// with Rect(), like the two buttons of 228, skip the pixel check.
const ControlCase kControls[] = {
    {201, 1001, L, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]未检测到U盘，请插入U盘后开始检测",
     Rect(21, 22, 289, 26), true},
    {201, 1000, B, "", Rect(134, 224, 160, 52), true},
    {201, 1002, S, "SimpleShape", Rect(105, 90, 215, 86), true},
    {201, 1010, H, "[.]color=rgb(0,0,255)[/.]鉴定其它U盘", Rect(350, 23, 70, 20), false},

    {202, 1001, L,
     "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]鉴定进行中，为了防止数据丢失请不要拔出U盘或关机",
     Rect(21, 39, 389, 22), true},
    {202, 1003, L, "[.]color=rgb(62,62,62)[/.]正在鉴定...", Rect(21, 127, 85, 16), true},
    {202, 1030, L, "[.]color=rgb(62,62,62)[/.]提示：", Rect(16, 284, 43, 20), true},
    {202, 1031, L,
     "[.]color=rgb(62,62,62)[/.]为了保证结果精确，鉴定过程可能需要数分钟，请耐心等待。",
     Rect(16, 304, 333, 19), true},
    {202, 1004, B, "[.]color=rgb(77,87,98)[/.]取消", Rect(357, 345, 50, 25), true},

    {214, 1006, L, "", Rect(21, 22, 400, 26), true},
    {214, 1002, S, "SimpleShape", Rect(105, 110, 215, 86), true},
    {214, 1012, B, "[.]color=rgb(77,87,98)[/.]返回", Rect(320, 343, 76, 25), true},

    {215, 1001, L, "", Rect(21, 22, 400, 26), true},
    {215, 1017, L, "Static", Rect(20, 50, 390, 20), true},
    {215, 1021, S, "SimpleShape", Rect(70, 197, 15, 16), true},
    {215, 1023, L, "Static", Rect(90, 195, 130, 16), true},
    {215, 1022, S, "SimpleShape", Rect(227, 197, 15, 16), true},
    {215, 1024, L, "Static", Rect(248, 195, 180, 16), true},
    {215, 1013, L, "", Rect(22, 243, 376, 53), true},
    {215, 1014, L, "分享到 :", Rect(235, 348, 47, 18), true},
    {215, 1029, B, "", Rect(280, 348, 16, 16), true},
    {215, 1016, H, "[.]color=rgb(0,0,255)[/.]新浪微博", Rect(300, 348, 50, 18), true},
    {215, 1012, B, "[.]color=rgb(77,87,98)[/.]返回", Rect(359, 345, 50, 25), true},

    {216, 1001, L,
     "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]恭喜，您的U盘容量未被缩水，是正常U盘!",
     Rect(21, 22, 400, 26), true},
    {216, 1028, L, "Static", Rect(21, 53, 400, 26), true},
    {216, 1014, L, "分享到 :", Rect(235, 346, 47, 18), true},
    {216, 1029, B, "", Rect(280, 346, 16, 16), true},
    {216, 1016, H, "[.]color=rgb(0,0,255)[/.]新浪微博", Rect(300, 346, 50, 18), true},
    {216, 1012, B, "[.]color=rgb(77,87,98)[/.]返回", Rect(359, 343, 50, 25), true},

    {227, 1025, B, "[.]color=rgb(77,87,98)[/.]确定", Rect(222, 139, 60, 26), true},
    {227, 1026, B, "[.]color=rgb(77,87,98)[/.]取消", Rect(287, 139, 60, 26), true},
    {227, 1027, L, "Static", Rect(61, 70, 230, 23), true},
    {227, 1031, L, "[.]color=rgb(62,62,62)[/.]为保证您的数据安全，可能需要耐心等待1分钟",
     Rect(56, 96, 274, 19), false},

    {228, 1001, L, "鉴定风险提示:", Rect(19, 42, 100, 21), true},
    {228, 1018, L, "鉴定中需要写U盘数据，建议鉴定前备份重要资料", Rect(19, 72, 275, 40), true},
    {228, 1019, L, "为了保证数据安全，鉴定过程中请勿拔出U盘或关机", Rect(19, 107, 275, 40), true},
    {228, 1020, B, "[.]color=rgb(77,87,98)[/.]开始鉴定", Rect(), true},
    {228, 1012, B, "[.]color=rgb(77,87,98)[/.]返回", Rect(), true},
};

// Linear scan by id: the first control with that id is returned, nullptr when none has it.
const ControlTemplate* FindControl(const DialogTemplate& t, int id) {
    for (const ControlTemplate& c : t.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Dialog units cannot name every pixel; a place may come back one pixel larger.
bool WithinOnePixel(const Rect& got, const Rect& want) {
    // The check is one-sided: got may equal want or be one larger, never smaller. Wanting x = 21
    // accepts 21 or 22 but not 20.
    auto near = [](int a, int b) { return a >= b && a <= b + 1; };
    return near(got.x(), want.x()) && near(got.y(), want.y()) && near(got.width(), want.width()) &&
           near(got.height(), want.height());
}

TEST(DialogTemplatesTest, EveryControlHasItsIdKindTextAndPlace) {
    // Counts table rows per template id. operator[] in the final loop makes a 0 entry for a
    // template with no rows, so that template then fails unless it has no controls.
    std::map<int, int> counted;
    for (const ControlCase& c : kControls) {
        const DialogTemplate* t = nullptr;
        // If two templates shared an id, the later one would be kept.
        for (const DialogTemplate& d : ProgramDialogTemplates())
            if (d.id == c.templateId)
                t = &d;
        ASSERT_NE(t, nullptr) << c.templateId;
        const ControlTemplate* ctl = FindControl(*t, c.id);
        ASSERT_NE(ctl, nullptr) << c.templateId << "/" << c.id;
        ++counted[c.templateId];
        EXPECT_EQ(ctl->kind, c.kind) << c.templateId << "/" << c.id;
        EXPECT_EQ(ctl->text, c.text) << c.templateId << "/" << c.id;
        EXPECT_EQ(ctl->visible, c.visible) << c.templateId << "/" << c.id;
        // No control in any template starts disabled.
        EXPECT_FALSE(ctl->disabled) << c.templateId << "/" << c.id;
        if (!c.pixels.isNull()) {
            // The template's dialog-unit rect is converted to pixels and compared with the
            // one-pixel slack that unit rounding needs.
            const Rect px = DialogUnitsToPixels(ctl->rect);
            EXPECT_TRUE(WithinOnePixel(px, c.pixels))
                << c.templateId << "/" << c.id << ": " << px.x() << "," << px.y() << " "
                << px.width() << "x" << px.height();
        }
    }
    // No template holds a control that the table above does not know.
    for (const DialogTemplate& d : ProgramDialogTemplates())
        EXPECT_EQ(static_cast<int>(d.controls.size()), counted[d.id]) << d.id;
}

// The set of template ids must be exactly these eight, so a template added or removed fails here
// before its fields are checked.
TEST(DialogTemplatesTest, TemplatesHaveTheirKindsFontsAndSizes) {
    struct Case {
        int id;
        bool child;
        const char* className;
        const char* font;
        Size pixels;
    };
    const Case cases[] = {
        // 382 x 196 units; the main window gives itself 422 x 412 pixels as it initialises.
        {129, false, "KovUDiskIdentity", "MS Sans Serif", Size(573, 318)},
        {201, true, "", "MS Shell Dlg", Size(421, 386)},
        {202, true, "", "MS Shell Dlg", Size(421, 386)},
        {214, true, "", "MS Shell Dlg", Size(421, 386)},
        {215, true, "", "MS Shell Dlg", Size(421, 386)},
        {216, true, "", "MS Shell Dlg", Size(421, 386)},
        {227, false, "", "MS Shell Dlg", Size(360, 172)},
        {228, false, "", "MS Shell Dlg", Size(312, 216)},
    };
    std::set<int> ids;
    for (const DialogTemplate& d : ProgramDialogTemplates())
        ids.insert(d.id);
    EXPECT_EQ(ids, (std::set<int>{129, 201, 202, 214, 215, 216, 227, 228}));
    // Each case looks its template up by id in the same way as the first test, so a missing id
    // stops that case.
    for (const Case& c : cases) {
        const DialogTemplate* t = nullptr;
        for (const DialogTemplate& d : ProgramDialogTemplates())
            if (d.id == c.id)
                t = &d;
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_EQ(t->child, c.child) << c.id;
        EXPECT_FALSE(t->visible) << c.id;
        EXPECT_EQ(t->className, c.className) << c.id;
        EXPECT_EQ(t->fontFace, c.font) << c.id;
        EXPECT_EQ(t->fontPoints, 8) << c.id;
        // Only top-level templates carry the program's caption; child pages have an empty one.
        EXPECT_EQ(t->caption, c.child ? "" : "KovU盘鉴定器") << c.id;
        // Template sizes get no one-pixel slack: the converted size must equal the expected pixels
        // exactly.
        EXPECT_EQ(DialogUnitsToPixels(t->size), c.pixels) << c.id;
    }
}

// For every pixel value 0..499, going to units and back must land on the value or one above it.
// Rounding may therefore never shrink a place, nor grow it by more than one pixel.
TEST(DialogTemplatesTest, PixelsBecomeUnitsThatGiveThePixelsBack) {
    for (int px = 0; px < 500; ++px) {
        // Using the same number for position and size checks x, y, width and height in every pass.
        const Rect back = DialogUnitsToPixels(PixelsToDialogUnits(Rect(px, px, px, px)));
        EXPECT_TRUE(WithinOnePixel(back, Rect(px, px, px, px))) << px;
    }
}

// Each template becomes a dialog whose controls carry the template's classes and texts;
// pages need a parent and stay hidden.
TEST(DialogTemplatesTest, EveryTemplateMakesADialogWithItsControls) {
    // Registers the templates so CDialogBase can build windows from their ids.
    RegisterProgramTemplates();
    // The main template is built with no parent, and its window class must be the one the main
    // template names.
    CDialogBase host(IDD_MAIN);
    ASSERT_NE(host.Create(0), 0u);
    EXPECT_EQ(GetClassName(host.m_hWnd), "KovUDiskIdentity");
    // Every other template is created under the host, since pages need a parent. 227 and 228 are
    // included even though they are not child templates.
    for (int id : {201, 202, 214, 215, 216, 227, 228}) {
        CDialogBase dialog(id);
        const WindowHandle h = dialog.Create(host.m_hWnd);
        ASSERT_NE(h, 0u) << id;
        EXPECT_FALSE(IsWindowVisible(h)) << id;
        for (const ControlCase& c : kControls) {
            if (c.templateId != id)
                continue;
            const WindowHandle ctl = GetDlgItem(h, c.id);
            ASSERT_NE(ctl, 0u) << id << "/" << c.id;
            // ControlClassName gives the window class a control of each kind is created with.
            EXPECT_EQ(GetClassName(ctl), ControlClassName(c.kind)) << id << "/" << c.id;
            // A plain picture shows an image, not its template text.
            const std::string text = c.kind == ControlKind::Picture ? "" : c.text;
            EXPECT_EQ(GetWindowText(ctl), text) << id << "/" << c.id;
            // isHidden is the control's own hidden flag, which does not depend on the dialog
            // itself being hidden.
            EXPECT_EQ(!WidgetFromHandle(ctl)->isHidden(), c.visible) << id << "/" << c.id;
        }
        // Each page is destroyed before the next is made. The host goes last, and pumping lets the
        // deferred deletions run within this test.
        DestroyWindow(h);
    }
    DestroyWindow(host.m_hWnd);
    test::PumpPending();
}

}  // namespace
}  // namespace kov

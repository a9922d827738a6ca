#include "resources/dialog_templates.h"

#include "resources/resource_ids.h"

namespace kov {
namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

int UnitsX(int px) {
    return (px * 4 + kBaseUnitX - 1) / kBaseUnitX;
}
int UnitsY(int px) {
    return (px * 8 + kBaseUnitY - 1) / kBaseUnitY;
}

// A control placed in pixels.
ControlTemplate Ctl(int id, ControlKind kind, const char* text, int x, int y, int w, int h,
                    bool visible = true) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.rect = PixelsToDialogUnits(Rect(x, y, w, h));
    c.visible = visible;
    return c;
}

// A control placed in dialog units, for the risk notice's buttons whose place only the
// template gives.
ControlTemplate CtlUnits(int id, ControlKind kind, const char* text, int x, int y, int w, int h) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.rect = Rect(x, y, w, h);
    return c;
}

constexpr auto Label = ControlKind::Label;
constexpr auto Button = ControlKind::PushButton;
constexpr auto Shape = ControlKind::Picture;
constexpr auto Link = ControlKind::Link;

// Pages fill the main window below the skin's 25-pixel caption band: 422 x 387 pixels.
DialogTemplate Page(int id) {
    DialogTemplate t;
    t.id = id;
    t.child = true;
    t.visible = false;
    t.fontFace = "MS Shell Dlg";
    t.fontPoints = 8;
    t.size = Size(281, 238);
    return t;
}

// Modal pop-ups. Their caption is the program's name: the skin's caption bar shows it, and
// so does the window system's frame when the skin engine is not loaded.
DialogTemplate Popup(int id, Size units) {
    DialogTemplate t;
    t.id = id;
    t.child = false;
    t.visible = false;
    t.caption = "KovU盘鉴定器";
    t.fontFace = "MS Shell Dlg";
    t.fontPoints = 8;
    t.size = units;
    return t;
}

std::vector<DialogTemplate> Build() {
    std::vector<DialogTemplate> all;

    // 129: the main window, a pop-up of the program's own class; its pages are its content.
    DialogTemplate main;
    main.id = IDD_MAIN;
    main.child = false;
    main.visible = false;
    main.className = kMainWindowClass;
    main.caption = "KovU盘鉴定器";
    main.fontFace = "MS Sans Serif";
    main.fontPoints = 8;
    // 573 x 318 pixels at creation; the window sets its own 422 x 412 pixels when it
    // initialises, before its pages are placed.
    main.size = Size(382, 196);
    all.push_back(main);

    // 201: the ready page.
    DialogTemplate ready = Page(IDD_READY_PAGE);
    ready.controls = {
        Ctl(IDC_TITLE, Label,
            "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]未检测到U盘，请插入U盘后开始检测", 21, 22,
            289, 26),
        Ctl(IDC_START, Button, "", 134, 224, 160, 52),
        Ctl(IDC_PICTURE, Shape, "SimpleShape", 105, 90, 215, 86),
        Ctl(IDC_OTHER_DRIVE, Link, "[.]color=rgb(0,0,255)[/.]鉴定其它U盘", 350, 23, 70, 20, false),
    };
    all.push_back(ready);

    // 202: the checking page.
    DialogTemplate checking = Page(IDD_CHECKING_PAGE);
    checking.controls = {
        Ctl(IDC_TITLE, Label,
            "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]"
            "鉴定进行中，为了防止数据丢失请不要拔出U盘或关机",
            21, 39, 389, 22),
        Ctl(IDC_CHECKING_TEXT, Label, "[.]color=rgb(62,62,62)[/.]正在鉴定...", 21, 127, 85, 16),
        Ctl(IDC_HINT_LABEL, Label, "[.]color=rgb(62,62,62)[/.]提示：", 16, 284, 43, 20),
        Ctl(IDC_HINT_TEXT, Label,
            "[.]color=rgb(62,62,62)[/.]为了保证结果精确，鉴定过程可能需要数分钟，请耐心等待。", 16,
            304, 333, 19),
        Ctl(IDC_CANCEL_CHECK, Button, "[.]color=rgb(77,87,98)[/.]取消", 357, 345, 50, 25),
    };
    all.push_back(checking);

    // 214: the failed-check page.
    DialogTemplate failed = Page(IDD_FAILED_PAGE);
    failed.controls = {
        Ctl(IDC_FAILED_TEXT, Label, "", 21, 22, 400, 26),
        Ctl(IDC_PICTURE, Shape, "SimpleShape", 105, 110, 215, 86),
        Ctl(IDC_BACK, Button, "[.]color=rgb(77,87,98)[/.]返回", 320, 343, 76, 25),
    };
    all.push_back(failed);

    // 215: the shrunk-result page.
    DialogTemplate shrunk = Page(IDD_SHRUNK_PAGE);
    shrunk.controls = {
        Ctl(IDC_TITLE, Label, "", 21, 22, 400, 26),
        Ctl(IDC_SHRUNK_COMPARE, Label, "Static", 20, 50, 390, 20),
        Ctl(IDC_LEGEND_REAL_SWATCH, Shape, "SimpleShape", 70, 197, 15, 16),
        Ctl(IDC_LEGEND_REAL, Label, "Static", 90, 195, 130, 16),
        Ctl(IDC_LEGEND_SHRUNK_SWATCH, Shape, "SimpleShape", 227, 197, 15, 16),
        Ctl(IDC_LEGEND_SHRUNK, Label, "Static", 248, 195, 180, 16),
        Ctl(IDC_ADVICE, Label, "", 22, 243, 376, 53),
        Ctl(IDC_SHARE_LABEL, Label, "分享到 :", 235, 348, 47, 18),
        Ctl(IDC_SHARE_ICON, Button, "", 280, 348, 16, 16),
        Ctl(IDC_SHARE_LINK, Link, "[.]color=rgb(0,0,255)[/.]新浪微博", 300, 348, 50, 18),
        Ctl(IDC_BACK, Button, "[.]color=rgb(77,87,98)[/.]返回", 359, 345, 50, 25),
    };
    all.push_back(shrunk);

    // 216: the normal-result page.
    DialogTemplate normal = Page(IDD_NORMAL_PAGE);
    normal.controls = {
        Ctl(IDC_TITLE, Label,
            "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]恭喜，您的U盘容量未被缩水，是正常U盘!", 21,
            22, 400, 26),
        Ctl(IDC_NORMAL_COMPARE, Label, "Static", 21, 53, 400, 26),
        Ctl(IDC_SHARE_LABEL, Label, "分享到 :", 235, 346, 47, 18),
        Ctl(IDC_SHARE_ICON, Button, "", 280, 346, 16, 16),
        Ctl(IDC_SHARE_LINK, Link, "[.]color=rgb(0,0,255)[/.]新浪微博", 300, 346, 50, 18),
        Ctl(IDC_BACK, Button, "[.]color=rgb(77,87,98)[/.]返回", 359, 343, 50, 25),
    };
    all.push_back(normal);

    // 227: the cancel confirmation, 360 x 172 pixels. 1027 and 1031 are placed by state.
    DialogTemplate confirm = Popup(IDD_CANCEL_CONFIRM, Size(240, 106));
    confirm.controls = {
        Ctl(IDC_CONFIRM_STOP, Button, "[.]color=rgb(77,87,98)[/.]确定", 222, 139, 60, 26),
        Ctl(IDC_KEEP_CHECKING, Button, "[.]color=rgb(77,87,98)[/.]取消", 287, 139, 60, 26),
        Ctl(IDC_CONFIRM_TEXT, Label, "Static", 61, 70, 230, 23),
        Ctl(IDC_HINT_TEXT, Label,
            "[.]color=rgb(62,62,62)[/.]为保证您的数据安全，可能需要耐心等待1分钟", 56, 96, 274, 19,
            false),
    };
    all.push_back(confirm);

    // 228: the risk notice, 208 x 133 dialog units; its buttons keep the template's places.
    DialogTemplate risk = Popup(IDD_RISK_NOTICE, Size(208, 133));
    risk.controls = {
        Ctl(IDC_TITLE, Label, "鉴定风险提示:", 19, 42, 100, 21),
        Ctl(IDC_RISK_POINT1, Label, "鉴定中需要写U盘数据，建议鉴定前备份重要资料", 19, 72, 275, 40),
        Ctl(IDC_RISK_POINT2, Label, "为了保证数据安全，鉴定过程中请勿拔出U盘或关机", 19, 107, 275,
            40),
        CtlUnits(IDC_ACCEPT_RISK, Button, "[.]color=rgb(77,87,98)[/.]开始鉴定", 105, 110, 40, 16),
        CtlUnits(IDC_BACK, Button, "[.]color=rgb(77,87,98)[/.]返回", 150, 110, 40, 16),
    };
    all.push_back(risk);

    return all;
}

}  // namespace

Rect PixelsToDialogUnits(const Rect& pixels) {
    return Rect(UnitsX(pixels.x()), UnitsY(pixels.y()), UnitsX(pixels.width()),
                UnitsY(pixels.height()));
}

const std::vector<DialogTemplate>& ProgramDialogTemplates() {
    static const std::vector<DialogTemplate> templates = Build();
    return templates;
}

void RegisterProgramTemplates() {
    for (const DialogTemplate& t : ProgramDialogTemplates())
        RegisterDialogTemplate(t);
}

}  // namespace kov

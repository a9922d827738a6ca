/*
 * Holds the table of dialog classes and the skin set-up steps run for a dialog. AttachSkin gives
 * the window to the engine, or, without the engine, gives it a plain frame and plain controls.
 * SetupCaption and SetCaptionFlags reach the caption bar through CaptionBarOf. That returns null
 * without the engine, so both then answer false and change nothing, not even the window text.
 */
#include "widgets/skin_setup.h"

#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "widgets/plain_controls.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Two lookups lead to the bar: the engine's base object for the child kCaptionBarId, then that
// object's caption-bar interface. Any missing step gives null. captionWindow may be null and is
// written only when the bar is found.
SkinCaptionBar* CaptionBarOf(WindowHandle hwnd, WindowHandle* captionWindow) {
    SkinEngine* engine = GetSkinEngine();
    if (!engine)
        return nullptr;
    const WindowHandle caption = GetDlgItem(hwnd, kCaptionBarId);
    if (!caption)
        return nullptr;
    auto* base = SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(caption, kSkinBaseObject));
    auto* bar = base ? SkinObjectAs<SkinCaptionBar>(base->QueryObject(kSkinCaptionBar)) : nullptr;
    if (bar && captionWindow)
        *captionWindow = caption;
    return bar;
}

}  // namespace

// Top-level and modal entries have frame style 9 and a caption; the pages have neither and are not
// centred. Only CCancelConfirmDlg changes its caption later, to {0, 0, 0}.
const DialogClassSettings kDialogClasses[8] = {
    {"CMainDlg", IDD_MAIN, DialogKind::TopLevel, 9, true, {1, 0, 1}, false, {}, Centring::WorkArea},
    {"CNoUDiskDlg", IDD_READY_PAGE, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
    {"CCheckingUDiskDlg",
     IDD_CHECKING_PAGE,
     DialogKind::Page,
     0,
     false,
     {},
     false,
     {},
     Centring::None},
    {"CCheckedShrinkUDiskDlg",
     IDD_SHRUNK_PAGE,
     DialogKind::Page,
     0,
     false,
     {},
     false,
     {},
     Centring::None},
    {"CCheckedFullDiskDlg",
     IDD_NORMAL_PAGE,
     DialogKind::Page,
     0,
     false,
     {},
     false,
     {},
     Centring::None},
    {"CFailedCheckedDlg",
     IDD_FAILED_PAGE,
     DialogKind::Page,
     0,
     false,
     {},
     false,
     {},
     Centring::None},
    {"CEducationRiskDlg",
     IDD_RISK_NOTICE,
     DialogKind::Modal,
     9,
     true,
     {1, 0, 0},
     false,
     {},
     Centring::Owner},
    {"CCancelConfirmDlg",
     IDD_CANCEL_CONFIRM,
     DialogKind::Modal,
     9,
     true,
     {1, 0, 0},
     true,
     {0, 0, 0},
     Centring::Owner},
};

// A linear search answers the first entry with the template id, or null for an unknown id.
const DialogClassSettings* FindDialogClass(int templateId) {
    for (const DialogClassSettings& s : kDialogClasses)
        if (s.templateId == templateId)
            return &s;
    return nullptr;
}

bool AttachSkin(WindowHandle hwnd, int finalFrameStyle) {
    // A handle that is not a window gets nothing, not even the plain frame.
    if (!IsWindow(hwnd))
        return false;
    SkinEngine* engine = GetSkinEngine();
    // False tells the caller the plain fallback was applied instead.
    if (!engine) {
        GivePlainFrame(hwnd);
        PresentControlsPlainly(hwnd);
        return false;
    }
    engine->AttachWindow(hwnd);
    // When the window has no frame object, it stays attached with its frame untouched, and the
    // answer is still true.
    if (auto* frame = SkinObjectAs<SkinFrame>(engine->QueryWindowObject(hwnd, kSkinFrame))) {
        frame->SetFrameOptions(1, 1);
        frame->SetFrameStyle(kFrameStylePopup);
        frame->SetFrameStyle(finalFrameStyle);
    }
    return true;
}

bool SetupCaption(WindowHandle hwnd, const CaptionFlags& flags) {
    WindowHandle caption = 0;
    SkinCaptionBar* bar = CaptionBarOf(hwnd, &caption);
    if (!bar)
        return false;
    // The same string becomes the window's text and the caption window's text, with the bar's
    // buttons set between the two.
    const std::string title = LoadString(IDS_APP_TITLE);
    SetWindowText(hwnd, title);
    bar->SetCaptionFlags(flags.close, flags.maximize, flags.minimize);
    SetWindowText(caption, title);
    return true;
}

bool SetCaptionFlags(WindowHandle hwnd, const CaptionFlags& flags) {
    // Unlike SetupCaption, this leaves both texts alone.
    SkinCaptionBar* bar = CaptionBarOf(hwnd, nullptr);
    if (!bar)
        return false;
    bar->SetCaptionFlags(flags.close, flags.maximize, flags.minimize);
    return true;
}

}  // namespace kov

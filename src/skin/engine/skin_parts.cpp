/*
 * Works out the skinned parts of windows from the engine's layout and image loader: dialog
 * backgrounds, caption bar placement, button, picture and text faces, and the message box.
 * Pictures are always fetched through engine->Images().Load by the names the layout holds.
 * PlanMessageBox computes the message box's pictures, text and rectangles once.
 * PaintMessageBoxBody and MessageBoxShape then read only that plan and the layout, so the plan
 * must be made first.
 */
#include "skin/engine/skin_parts.h"

#include <algorithm>

#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"

namespace kov::vantle {
namespace {

constexpr int kPadding = 20;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 280;
// Masking keeps only the bits compared with MB_ICONERROR and MB_ICONWARNING below.
constexpr UINT kIconMask = 0xF0;
// Disabled text keeps its colour at this opacity.
constexpr int kDisabledAlpha = 110;
// A caption button whose strip cannot be read still takes this room.
constexpr int kPlainButtonWidth = 26;
constexpr int kPlainButtonHeight = 22;

}  // namespace

Bitmap RenderDialogBackground(Engine* engine, const std::string& source, int drawMode,
                              const Margins& margins, const Size& size) {
    if (size.isEmpty())
        return {};
    const SkinLayout& layout = engine->Layout();
    // With an empty source the frame's own draw mode and margins are used as well, so the
    // arguments for those are ignored.
    const bool own = !source.empty();
    const Bitmap picture = engine->Images().Load(own ? source : layout.frame.source);
    if (picture.isNull())
        return {};
    return RenderDrawMode(picture, size, own ? drawMode : layout.frame.drawMode,
                          own ? margins : layout.frame.margins);
}

bool WantsCaptionBar(Engine* engine, WindowHandle hwnd, bool topLevel, int frameStyle) {
    SkinHost* host = engine->Host();
    // A missing host or a page-style frame means no caption bar.
    return topLevel && frameStyle != kFrameStylePage && host &&
           engine->IsDialogClass(host->WindowClassName(hwnd));
}

void ReportBackground(SkinHost* host, WindowHandle hwnd, const Bitmap& background,
                      const SkinBaseObject::PaintCallback& callback) {
    if (!callback || !host || background.isNull())
        return;
    const Rect painted(Point(0, 0), background.size());
    // The background is copied because the paint context takes a bitmap that it may write to,
    // while the argument is const.
    Bitmap surface = background;
    host->WithPaintContext(hwnd, &surface, painted,
                           [&callback, &painted](DcHandle dc) { callback(dc, painted); });
}

CaptionStyle CaptionStyleOf(const SkinLayout& layout) {
    CaptionStyle style;
    style.color = layout.titleColor;
    style.font = MakeFont(layout.text.families, layout.titlePixelSize, layout.titleBold);
    style.left = layout.titleLeft;
    return style;
}

void DrawCaptionTitle(Canvas* canvas, const CaptionStyle& style, const Rect& bar,
                      const std::string& title) {
    if (!canvas)
        return;
    // The title box starts style.left pixels into the bar. A bar narrower than that gives a
    // negative width, which is floored to 0 for eliding.
    const Rect box = bar.adjusted(style.left, 0, 0, 0);
    const std::string shown = canvas->ElideText(title, style.font, std::max(box.width(), 0));
    canvas->DrawText(box, shown, style.font, style.color,
                     kTextAlignLeft | kTextAlignVCenter | kTextSingleLine);
}

Bitmap CaptionButtonStrip(Engine* engine, CaptionButton button, int* frames) {
    const SkinLayout& layout = engine->Layout();
    // Any button other than close gets the minimise strip.
    const PictureRef& ref = button == kCaptionClose ? layout.closeButton : layout.minimizeButton;
    if (frames)
        *frames = ref.frames;
    return engine->Images().Load(ref.source);
}

CaptionPlaces PlaceCaption(Engine* engine, int width, const int flags[3]) {
    const SkinLayout& layout = engine->Layout();
    CaptionPlaces places;
    // The bar leaves captionButtonsWidth free at the right, and is never narrower than zero.
    places.bar = Rect(0, 0, std::max(width - layout.captionButtonsWidth, 0), layout.captionHeight);
    int right = width - 4;
    // Only close (flags[0]) and minimise (flags[2]) are placed; the maximise flag is not used.
    const bool shown[2] = {flags[0] != 0, flags[2] != 0};
    for (int i = 0; i < 2; ++i) {
        int frames = 1;
        // Index 0 is close and index 1 is minimise, matching the order of shown.
        const Bitmap strip = CaptionButtonStrip(engine, static_cast<CaptionButton>(i), &frames);
        const Bitmap face = StripFrame(strip, frames, 0);
        const Size size = face.isNull() ? Size(kPlainButtonWidth, kPlainButtonHeight) : face.size();
        places.shown[i] = shown[i];
        if (!shown[i])
            continue;
        // Buttons are laid from width-4 leftwards, so a hidden close leaves minimise at the right
        // edge. For example, width 400 with two 30x20 buttons and caption height 30 puts close at
        // (366,5) and minimise at (336,5). A hidden button keeps a default rectangle.
        right -= size.width();
        places.buttons[i] = Rect(right, std::max((layout.captionHeight - size.height()) / 2, 0),
                                 size.width(), size.height());
    }
    return places;
}

int ButtonFrame(Engine* engine, bool ownStrip, int ownFrames, const ControlFace& face) {
    const int frames = ownStrip ? ownFrames : engine->Layout().button.frames;
    const int state = ButtonStateFrame(face.enabled, face.pressed, face.hovered);
    // The state is limited to the strip's last frame: with 2 frames, pressed and disabled both
    // show frame 1.
    return std::min(state, frames - 1);
}

void DrawButtonLabel(Canvas* canvas, StyledText label, const Rect& all, bool enabled,
                     bool pressed) {
    if (label.text.empty())
        return;
    // The label is taken by value, so the lowered opacity stays local.
    if (!enabled)
        label.color.alpha = kDisabledAlpha;
    const Rect box = all.translated(0, pressed ? 1 : 0);
    DrawStyled(canvas, label, box, TextFlags(kRichTextSingleLine, 3));
}

void PaintButton(Engine* engine, Canvas* canvas, const Bitmap& ownStrip, int ownFrames,
                 const ControlFace& face, const Rect& all) {
    const SkinLayout& layout = engine->Layout();
    // A button without a strip of its own wears the skin's.
    const bool own = !ownStrip.isNull();
    const Bitmap strip = own ? ownStrip : engine->Images().Load(layout.button.source);
    const int frames = own ? ownFrames : layout.button.frames;
    DrawButtonFace(canvas, strip, frames, ButtonFrame(engine, own, ownFrames, face), all,
                   layout.button.margins);
    TextDefaults defaults = layout.text;
    defaults.color = layout.buttonTextColor;
    DrawButtonLabel(canvas, StyleText(face.text, kRichTextMarkup, defaults), all, face.enabled,
                    face.pressed);
}

void PaintShape(Canvas* canvas, const Bitmap& picture, int frames, int frame, int drawMode,
                const Size& size) {
    const Bitmap shown = StripFrame(picture, frames, frame);
    if (shown.isNull() || !canvas)
        return;
    // The chosen frame is rendered into a bitmap of the control's size, then drawn at the origin;
    // the draw mode gets empty margins.
    canvas->DrawBitmap(Point(0, 0), RenderDrawMode(shown, size, drawMode, Margins()));
}

void PaintText(Engine* engine, Canvas* canvas, bool link, const ControlFace& face,
               const Rect& all) {
    TextDefaults defaults = engine->Layout().text;
    if (link)
        defaults.color = engine->Layout().linkColor;
    StyledText styled = StyleText(face.text, kRichTextMarkup, defaults);
    // Only a link under the pointer is underlined.
    if (link && face.hovered)
        styled.font.underline = true;
    if (!face.enabled)
        styled.color.alpha = kDisabledAlpha;
    DrawStyled(canvas, styled, all,
               TextFlags(link ? kRichTextSingleLine : kRichTextWrap, kRichTextTopLeft));
}

MessageBoxPlan PlanMessageBox(Engine* engine, const std::string& text, UINT flags) {
    const SkinLayout& layout = engine->Layout();
    MessageBoxPlan plan;
    plan.frame = engine->Images().Load(layout.frame.source);
    const UINT icon = flags & kIconMask;
    if (icon == MB_ICONERROR)
        plan.icon = engine->Images().Load(layout.errorIcon);
    else if (icon == MB_ICONWARNING)
        plan.icon = engine->Images().Load(layout.warningIcon);
    plan.text = StyleText(text, kRichTextMarkup, layout.text);

    // For example, caption height 30 puts the body at top = 30+5+20 = 55.
    const int top = layout.captionHeight + 5 + kPadding;
    // Without an icon the text starts at 20; a 32-wide icon pushes it to 20+32+12 = 64.
    const int textLeft = kPadding + (plan.icon.isNull() ? 0 : plan.icon.width() + kIconGap);
    const Rect measured =
        MeasureStyled(nullptr, plan.text, Rect(textLeft, top, layout.messageTextWidth, 10000),
                      TextFlags(kRichTextWrap, kRichTextTopLeft));
    const int iconHeight = plan.icon.isNull() ? 0 : plan.icon.height();
    // For example, text measured at 200x16 beside a 32-tall icon gives body height 32, width
    // max(280, 64+200+20) = 284, and height 55+32+20+26+14 = 147.
    const int bodyHeight = std::max(measured.height(), iconHeight);
    const int width = std::max(kMinWidth, textLeft + measured.width() + kPadding);
    const int height = top + bodyHeight + kPadding + kButtonHeight + 14;
    // The text starts level with the icon's middle when it is a single short line.
    const int textTop = top + std::max(0, iconHeight - measured.height()) / 2;
    plan.textBox = Rect(textLeft, textTop, measured.width() + 1, measured.height());
    plan.iconAt = Point(kPadding, top);
    plan.size = Size(width, height);

    plan.bar = Rect(0, 0, width - layout.captionButtonsWidth, layout.captionHeight);
    int frames = 1;
    const Bitmap closeStrip = CaptionButtonStrip(engine, kCaptionClose, &frames);
    const Bitmap closeFace = StripFrame(closeStrip, frames, 0);
    const Size closeSize =
        closeFace.isNull() ? Size(kPlainButtonWidth, kPlainButtonHeight) : closeFace.size();
    // Close is placed the same way PlaceCaption places it: 4 pixels from the right and centred
    // vertically in the caption bar.
    plan.close = Rect(width - 4 - closeSize.width(),
                      std::max((layout.captionHeight - closeSize.height()) / 2, 0),
                      closeSize.width(), closeSize.height());
    // OK sits kPadding from the right and 14 from the bottom. With a width of 284 and a height of
    // 147 it is at (188,107).
    plan.ok = Rect(width - kPadding - kButtonWidth, height - 14 - kButtonHeight, kButtonWidth,
                   kButtonHeight);
    TextDefaults okText = layout.text;
    okText.color = layout.buttonTextColor;
    plan.okLabel = StyleText(layout.okText, kRichTextMarkup, okText);
    return plan;
}

void PaintMessageBoxBody(Engine* engine, Canvas* canvas, const MessageBoxPlan& plan) {
    const SkinLayout& layout = engine->Layout();
    const Rect all(Point(0, 0), plan.size);
    // A box without a frame picture gets a white background.
    if (plan.frame.isNull())
        canvas->FillRect(all, Color(255, 255, 255));
    else
        canvas->DrawBitmap(Point(0, 0), RenderDrawMode(plan.frame, plan.size, layout.frame.drawMode,
                                                       layout.frame.margins));
    if (!plan.icon.isNull())
        canvas->DrawBitmap(plan.iconAt, plan.icon);
    DrawStyled(canvas, plan.text, plan.textBox, TextFlags(kRichTextWrap, kRichTextTopLeft));
}

Bitmap MessageBoxShape(Engine* engine, const MessageBoxPlan& plan) {
    const SkinLayout& layout = engine->Layout();
    // Only a nine-slice frame yields a shape; any other draw mode, or no frame, returns null.
    if (plan.frame.isNull() || layout.frame.drawMode != kDrawNineSlice)
        return {};
    return RenderDrawMode(plan.frame, plan.size, kDrawNineSlice, layout.frame.margins);
}

}  // namespace kov::vantle

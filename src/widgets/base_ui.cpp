/*
 * Gives a dialog's child controls their pictures from a source string, with relative file paths
 * made absolute against the program file's folder. With a current skin engine the picture goes to
 * the control's engine objects, each looked up by kind through the control's base object. Without
 * an engine, plain buttons and "SimpleShape" controls get the decoded image directly. After a
 * change the button, or the part of the parent under the shape, is invalidated so that it
 * repaints.
 */
#include "widgets/base_ui.h"

#include <filesystem>

#include "base/resource_source.h"
#include "resources/resource_images.h"
#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "widgets/plain_controls.h"
#include "winapi/window.h"

namespace kov {
namespace {

SkinBaseObject* BaseObjectOf(SkinEngine* engine, WindowHandle hwnd) {
    // The engine's base object for the window, asked by kind and cast through SkinObjectAs.
    return SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(hwnd, kSkinBaseObject));
}

}  // namespace

std::string ProgramImageSource(int pngId) {
    return ImageSource(ProgramModule(), pngId, "PNG");
}

std::string ResolveImageSource(const std::string& source) {
    // Empty sources and sources that NamesResource accepts pass unchanged, as do absolute paths
    // below.
    if (source.empty() || NamesResource(source))
        return source;
    const std::filesystem::path path(source);
    if (!path.is_relative())
        return source;
    const std::filesystem::path program(GetModuleFileName(ProgramModule()));
    // With the program at /opt/p/bin/prog, "img/a.png" becomes /opt/p/bin/img/a.png and "../x.png"
    // becomes /opt/p/x.png after lexically_normal.
    return (program.parent_path() / path).lexically_normal().string();
}

void CBaseUI::SetButtonImage(int controlId, int pngId, int frames) const {
    SetButtonImageSource(controlId, ProgramImageSource(pngId), frames);
}

void CBaseUI::SetButtonImageSource(int controlId, const std::string& source, int frames) const {
    const WindowHandle control = GetDlgItem(GetUIWindow(), controlId);
    if (!control || source.empty())
        return;
    const std::string resolved = ResolveImageSource(source);
    SkinEngine* engine = GetSkinEngine();
    if (!engine) {
        // Without an engine the decoded image goes straight to the plain button.
        SetPlainButtonImage(control, LoadImageSource(resolved), frames);
        return;
    }
    SkinBaseObject* base = BaseObjectOf(engine, control);
    // With an engine, a control whose base object lacks the image-button interface is left
    // untouched.
    if (!base || !SkinObjectAs<SkinImageButton>(base->QueryObject(kSkinImageButton)))
        return;
    if (auto* commands = SkinObjectAs<SkinCommands>(base->QueryObject(kSkinCommands)))
        commands->Execute(kCmdSetButtonImage, 0, resolved, PackedFrameValue(frames));
    // Shown at once, and once more with the next paint of the window.
    RedrawWindow(control);
    InvalidateRect(control, nullptr, true);
}

void CBaseUI::SetShapeImage(int controlId, int pngId, int extra) const {
    SetShapeImageSource(controlId, ProgramImageSource(pngId), extra);
}

void CBaseUI::SetShapeImageSource(int controlId, const std::string& source, int extra) const {
    const WindowHandle window = GetUIWindow();
    const WindowHandle control = GetDlgItem(window, controlId);
    if (!control || source.empty())
        return;
    const std::string resolved = ResolveImageSource(source);
    SkinEngine* engine = GetSkinEngine();
    if (engine) {
        SkinBaseObject* base = BaseObjectOf(engine, control);
        auto* shape = base ? SkinObjectAs<SkinShape>(base->QueryObject(kSkinShape)) : nullptr;
        if (!shape)
            return;
        // The frame is reset and the layout set before the image is given.
        shape->SetFrame(0);
        shape->SetLayout(kDrawNatural, 1);
        shape->SetImage(resolved);
        if (extra != 0) {
            // A non-zero extra goes through the commands interface, when there is one, as the
            // shape's frame.
            if (auto* commands = SkinObjectAs<SkinCommands>(base->QueryObject(kSkinCommands)))
                commands->Execute(kCmdSetShapeFrame, 0, extra, 0);
        }
    } else if (GetClassName(control) == "SimpleShape") {
        SetPictureImage(control, LoadImageSource(resolved));
    } else {
        return;
    }
    // The parent repaints under the picture.
    const Rect inParent(MapWindowPoint(control, window, Point(0, 0)),
                        GetClientRect(control).size());
    InvalidateRect(window, &inParent, true);
}

}  // namespace kov

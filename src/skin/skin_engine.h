// The skin engine as the program sees it. The engine is a separate library in the base
// folder (see skin_loader.h), loaded at start-up when it is there; everything here is an
// interface of abstract classes, so the program never links against the engine and runs with
// plain windows without it.
//
// Windows are the window layer's handles. The engine keeps one set of window objects per
// skinned window, asked for by interface number; they live as long as the window and are
// the engine's (never delete them). Images and rich texts are the caller's (unique_ptr).
//
// Everything runs on the thread that runs the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "config/skin_services.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"
#include "winapi/module.h"
#include "winapi/paint.h"
#include "winapi/win_types.h"

namespace kov {

class SkinHost;

// ---- interface numbers of the window objects ----
constexpr int kSkinBaseObject = 10000;   // SkinBaseObject
constexpr int kSkinCommands = 10007;     // SkinCommands
constexpr int kSkinFrame = 10009;        // SkinFrame
constexpr int kSkinCaptionBar = 10200;   // SkinCaptionBar
constexpr int kSkinImageButton = 10600;  // SkinImageButton
constexpr int kSkinShape = 13002;        // SkinShape ("SimpleShape" picture)

// The caption bar the engine puts on a skinned top-level window is a child window with
// this control id (GetDlgItem finds it).
constexpr int kCaptionBarId = 32700;
// The band at the top of a skinned top-level window that the caption bar takes.
constexpr int kCaptionBarHeight = 25;
// The room at the caption bar's right end where its buttons sit; the bar itself ends there.
constexpr int kCaptionButtonsWidth = 70;

// ---- commands of SkinCommands ----
// Sets a button's image: (0, image source, MAKELONG(frame count, 1)).
constexpr int kCmdSetButtonImage = 12003;
// Shows one frame of a picture's strip: (0, frame index, 0).
constexpr int kCmdSetShapeFrame = 18002;

// ---- values of SkinFrame ----
// Frame styles: 0 a child page that shows its parent's skin background behind itself; 9 a
// skinned pop-up: background image, caption bar, window shape cut from the image's alpha.
constexpr int kFrameStylePage = 0;
constexpr int kFrameStylePopup = 9;
// Draw modes of a background image (SkinFrame) and of a picture (SkinShape).
constexpr int kDrawStretch = 1;    // scaled into the whole window
constexpr int kDrawNatural = 3;    // at its own size from the top-left corner, clipped
constexpr int kDrawTile = 5;       // repeated from the top-left corner
constexpr int kDrawNineSlice = 7;  // corners kept, edges and middle stretched by the margins

// ---- RichText drawing values ----
// First value: 1 one line, 2 words wrapped inside the box. Second: 0 top-left, 1 centred
// horizontally, 2 centred vertically, 3 both. Third: 100 the text as written, 101 the text's
// markup block ("[.]key=value;...[/.]", skin/markup.h) applied and hidden.
constexpr int kRichTextSingleLine = 1;
constexpr int kRichTextWrap = 2;
constexpr int kRichTextTopLeft = 0;
constexpr int kRichTextPlain = 100;
constexpr int kRichTextMarkup = 101;

// One argument of a command: a number or a text (UTF-8).
struct CommandArg {
    std::intptr_t number = 0;
    std::string text;
    bool isText = false;

    template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    CommandArg(T n) : number(static_cast<std::intptr_t>(n)) {}       // NOLINT: implicit on purpose
    CommandArg(const char* t) : text(t ? t : ""), isText(true) {}    // NOLINT
    CommandArg(std::string t) : text(std::move(t)), isText(true) {}  // NOLINT
};

// ---- window objects ----

class SkinWindowObject {
public:
    virtual ~SkinWindowObject() = default;
    virtual int InterfaceNumber() const = 0;
    // The window the object belongs to.
    virtual WindowHandle Window() const = 0;
};

// The typed view of an object, or null when it is absent or of another interface.
template <class T>
T* SkinObjectAs(SkinWindowObject* object) {
    return object && object->InterfaceNumber() == T::kInterface ? static_cast<T*>(object) : nullptr;
}

class SkinBaseObject : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinBaseObject;
    // The window's object of another interface number (this one for 10000), or null.
    virtual SkinWindowObject* QueryObject(int interfaceNumber) = 0;
    // Draws the window anew with the current skin (after ChangeSkin).
    virtual void ApplySkin() = 0;
    // Called each time the engine has painted the window's background, with a paint
    // context of the window layer (CanvasFromDc; valid during the call) that
    // holds the background and the painted rectangle in it. An empty function removes it.
    using PaintCallback = std::function<void(DcHandle dc, const Rect& painted)>;
    virtual void SetPaintCallback(PaintCallback callback) = 0;
};

class SkinCommands : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinCommands;
    // Runs a command (kCmd*); answers 1 when the window's objects took it, else 0.
    virtual std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                                  const CommandArg& third) = 0;
};

class SkinFrame : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinFrame;
    // (draw the background, cut the window's shape from the background's alpha); 1 = on.
    virtual void SetFrameOptions(int drawBackground, int shapeFromAlpha) = 0;
    virtual void SetFrameStyle(int style) = 0;
    virtual int FrameStyle() const = 0;
    // The window's background picture; margins matter for kDrawNineSlice only. An empty
    // source returns to the skin's default background. False when the image cannot be read.
    virtual bool SetBackgroundImage(const std::string& source, int drawMode,
                                    const Margins& margins) = 0;
};

class SkinCaptionBar : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinCaptionBar;
    // Which caption buttons show: (close, maximise, minimise), 1 = shown. The skin draws
    // no maximise button (the program's windows have fixed sizes).
    virtual void SetCaptionFlags(int close, int maximize, int minimize) = 0;
    // The title drawn in the bar; it is also the caption window's text (SetWindowText on
    // the bar does the same). Without one the bar shows its top-level window's text.
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
};

class SkinImageButton : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinImageButton;
    // A strip of `frames` equal frames side by side: normal, hover, pressed, disabled.
    virtual bool SetImage(const std::string& source, int frames) = 0;
    // The frame the button shows in its present state (0 normal, 1 hover, 2 pressed,
    // 3 disabled, each limited to the strip's frames); -1 without an image.
    virtual int CurrentFrame() const = 0;
};

class SkinShape : public SkinWindowObject {
public:
    static constexpr int kInterface = kSkinShape;
    virtual void SetFrame(int index) = 0;
    virtual void SetLayout(int drawMode, int frames) = 0;
    virtual bool SetImage(const std::string& source) = 0;
};

// ---- images and rich text ----

class SkinImage {
public:
    virtual ~SkinImage() = default;
    // From an image source: "res://<module>/<type>/<id>" (the module's embedded resource)
    // or a file path; a file missing on disk is looked for in the skin packages. `flags`
    // is 0. False (and the image empty) when it cannot be read.
    virtual bool Load(const std::string& source, int flags = 0) = 0;
    virtual bool IsLoaded() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The whole image at (x, y).
    virtual void Draw(Canvas* canvas, int x, int y) const = 0;
    // Columns [first, end) at full height, placed at (x, y).
    virtual void DrawColumns(Canvas* canvas, int x, int y, int first, int end) const = 0;
    // A part of the image placed at a point.
    virtual void DrawPart(Canvas* canvas, const Point& at, const Rect& source) const = 0;
    // A part of the image (the whole one when `source` is empty) scaled into `target`.
    virtual void DrawStretched(Canvas* canvas, const Rect& target,
                               const Rect& source = Rect()) const = 0;
    // The image into `target`: corners at their size, edges and middle stretched.
    virtual void DrawNineSlice(Canvas* canvas, const Rect& target,
                               const Margins& margins) const = 0;
};

class RichText {
public:
    virtual ~RichText() = default;
    virtual void SetBox(const Rect& box) = 0;
    // The text with its optional markup block (skin/markup.h).
    virtual void SetText(const std::string& text) = 0;
    // The rectangle the text takes when drawn with these values (kRichText*), inside the
    // box's left and top. A null canvas measures for the screen.
    virtual Rect Measure(Canvas* canvas, int layout, int align, int format) const = 0;
    virtual void Draw(Canvas* canvas, int layout, int align, int format) const = 0;
};

class RichTextFactory {
public:
    virtual ~RichTextFactory() = default;
    virtual std::unique_ptr<RichText> CreateRichText() = 0;
};

class SkinMessageBoxes {
public:
    virtual ~SkinMessageBoxes() = default;
    // A skinned modal message box with one OK button; flags MB_ICONERROR (16) or
    // MB_ICONWARNING (48). Answers the button (IDOK; closing the box answers IDOK too).
    virtual int ShowSkinMessageBox(WindowHandle owner, const std::string& text,
                                   const std::string& caption, UINT flags) = 0;
};

// ---- the engine ----

class SkinEngine {
public:
    virtual ~SkinEngine() = default;
    // The loader's first call: the window layer the engine works through.
    virtual void BindHost(SkinHost* host) = 0;

    // Loads the layout file (on disk or in a package) of the skin folder. 1 when the skin
    // was loaded, 0 when the engine runs with its built-in look.
    virtual int Initialize(ModuleHandle module, const std::string& layoutFile,
                           const std::string& skinFolder) = 0;
    virtual void Shutdown() = 0;
    // Skins a window: its frame (kSkinFrame), a caption bar for a top-level window, and
    // its controls (buttons, "SimpleShape" pictures, "HyperLink" links, labels with markup).
    virtual bool AttachWindow(WindowHandle hwnd) = 0;
    // The object of a skinned window (or of one of its controls) by interface number.
    virtual SkinWindowObject* QueryWindowObject(WindowHandle hwnd, int interfaceNumber) = 0;
    // Windows of className are treated like windows of baseClass.
    virtual void RegisterSkinnedClass(const std::string& baseClass,
                                      const std::string& className) = 0;
    virtual std::unique_ptr<SkinImage> CreateImage() = 0;
    // Switches to another skin while windows are shown; each window then needs ApplySkin.
    virtual int ChangeSkin(ModuleHandle module, const std::string& layoutFile,
                           const std::string& skinFolder) = 0;
    virtual PackageStore* GetPackageStore() = 0;
    // True and a new document, or false.
    virtual bool CreateXmlDocument(std::shared_ptr<XmlDocument>* document) = 0;
    // The same engine as configuration and start-up see it (config/skin_services.h).
    virtual SkinEngineServices* Services() = 0;
};

}  // namespace kov

// The library's entry points: each returns the library's one object of its kind (never
// deleted by the caller), or null when the library cannot provide it.
extern "C" {
kov::SkinEngine* GetVantle();
kov::RichTextFactory* GetVantle2();
kov::SkinMessageBoxes* GetVantle3();
}

/*
 * Holds what every skinned window shares: two small objects that hand the base-object and commands
 * interfaces on to their WindowSkin, the lookup of those objects by interface number, and
 * re-skinning a window together with the skinned windows inside it. The objects are built once in
 * the constructor and live exactly as long as the skin. The platform subclasses supply repainting,
 * containment, commands and each kind's own object.
 */
#include "skin/engine/window_skin.h"

#include "skin/engine/engine.h"

namespace kov::vantle {
namespace {

// Every call goes straight to the owning skin, so the object keeps no state but that pointer.
class BaseObject final : public SkinBaseObject {
public:
    explicit BaseObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    SkinWindowObject* QueryObject(int number) override { return m_skin->Object(number); }
    void ApplySkin() override { m_skin->Apply(); }
    void SetPaintCallback(PaintCallback callback) override {
        m_skin->SetPaintCallback(std::move(callback));
    }

private:
    WindowSkin* m_skin;
};

class CommandsObject final : public SkinCommands {
public:
    explicit CommandsObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    std::intptr_t Execute(int command, const CommandArg& a, const CommandArg& b,
                          const CommandArg& c) override {
        return m_skin->Execute(command, a, b, c);
    }

private:
    WindowSkin* m_skin;
};

}  // namespace

class WindowSkin::Objects {
public:
    explicit Objects(WindowSkin* skin) : base(skin), commands(skin) {}
    BaseObject base;
    CommandsObject commands;
};

// Matching is exact and case-sensitive: "button", or any class not listed, yields Other.
SkinKind KindOfControlClass(const std::string& className) {
    if (className == "Button")
        return SkinKind::Button;
    if (className == "SimpleShape")
        return SkinKind::Shape;
    if (className == "HyperLink")
        return SkinKind::Link;
    if (className == "Static")
        return SkinKind::Label;
    return SkinKind::Other;
}

WindowSkin::WindowSkin(Engine* engine, WindowHandle hwnd, NativeWindow native, SkinKind kind)
    : m_engine(engine),
      m_hwnd(hwnd),
      m_native(native),
      m_kind(kind),
      m_objects(std::make_unique<Objects>(this)) {}

// Every skin is handed to the engine's Forget when it is destroyed, whichever platform subclass it
// belongs to.
WindowSkin::~WindowSkin() {
    m_engine->Forget(this);
}

SkinWindowObject* WindowSkin::Object(int number) {
    switch (number) {
        case kSkinBaseObject:
            return &m_objects->base;
        case kSkinCommands:
            return &m_objects->commands;
        default:
            return KindObject(number);
    }
}

SkinWindowObject* WindowSkin::KindObject(int) {
    return nullptr;
}

// Walks every skin the engine holds and reapplies this one and each one the platform reports as
// inside it, in the engine's list order.
void WindowSkin::Apply() {
    for (WindowSkin* skin : m_engine->Skins())
        if (skin == this || Contains(skin))
            skin->Reapply();
}

void WindowSkin::SetPaintCallback(SkinBaseObject::PaintCallback) {}

std::intptr_t WindowSkin::Execute(int, const CommandArg&, const CommandArg&, const CommandArg&) {
    return 0;
}

}  // namespace kov::vantle

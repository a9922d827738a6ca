/*
 * Keeps the skin the engine draws with (layout, images, packages) and the map from window handles
 * to their WindowSkin objects. BindHost has to come first: without a host, AttachWindow and
 * SkinForControl skin nothing and images from module resources cannot be read. Initialize and
 * ChangeSkin both go through LoadSkin, which empties the image cache and replaces the layout.
 * AttachWindow makes or reuses a dialog skin and then skins its children through SkinForControl,
 * which only skins controls whose parent already has a dialog skin. Skins enter the map here or
 * through Adopt and leave through Forget, and the map never deletes them.
 */
#include "skin/engine/engine.h"

#include "skin/engine/skin_image.h"
#include "skin/engine/skin_paths.h"
#include "skin/engine/window_skin.h"
#include "skin/skin_host.h"
#include "xml/xml_document.h"

namespace kov::vantle {

// The message box provider is built with a pointer back to this engine, so it can reach the
// layout, images and host.
Engine::Engine() : m_messageBoxes(NewMessageBoxes(this)) {}

Engine::~Engine() = default;

void Engine::BindHost(SkinHost* host) {
    m_host = host;
    // The loader needs the host to fetch pictures embedded in a module's resources.
    m_images.SetHost(host);
    // A module's relative package paths start from its base folder, the folder above the
    // one that holds the module's file.
    m_store.SetBaseFolderResolver([this](ModuleHandle module) -> std::string {
        // Example: a module file "C:/app/bin/mod.dll" loses "/mod.dll" and then "/bin", which
        // leaves the base folder "C:/app".
        const std::string file = m_host ? m_host->ModuleFileName(module) : std::string();
        std::string folder = file;
        for (int up = 0; up < 2; ++up) {
            const std::size_t slash = LastSeparator(folder);
            // A separator at position 0 would leave an empty or root-only folder, so no base
            // folder is given.
            if (slash == std::string::npos || slash == 0)
                return {};
            folder.resize(slash);
        }
        return folder;
    });
}

int Engine::LoadSkin(const std::string& layoutFile, const std::string& skinFolder) {
    // Cleared before the folder changes so that a picture of the old skin is not reused under the
    // same source name.
    m_images.ClearCache();
    m_images.SetSkinFolder(skinFolder);
    SkinLayout layout;
    std::string bytes;
    // An empty name skips the read, and kMaxLayoutBytes caps it; any failure leaves a
    // default-built layout.
    const bool loaded = !layoutFile.empty() &&
                        m_images.ReadSkinFile(layoutFile, kMaxLayoutBytes, &bytes) &&
                        ParseLayout(bytes, &layout);
    // Without a readable layout the skin's built-in values stand.
    m_layout = layout;
    // 1 when the layout was read and parsed, else 0; the skin folder is set in both cases.
    return loaded ? 1 : 0;
}

int Engine::Initialize(ModuleHandle, const std::string& layoutFile, const std::string& skinFolder) {
    // Clears the flag a previous Shutdown set, so windows can be attached again.
    m_shutDown = false;
    return LoadSkin(layoutFile, skinFolder);
}

int Engine::ChangeSkin(ModuleHandle, const std::string& layoutFile, const std::string& skinFolder) {
    // Unlike Initialize, this keeps the shut-down flag as it is; the module argument is not used
    // here.
    return LoadSkin(layoutFile, skinFolder);
}

void Engine::Shutdown() {
    // Windows still open keep their skins; only the pictures held for new ones go.
    m_shutDown = true;
    m_images.ClearCache();
}

NativeWindow Engine::NativeOf(WindowHandle hwnd) const {
    return m_host ? m_host->NativeFromHandle(hwnd) : nullptr;
}

bool Engine::IsDialogClass(const std::string& className) const {
    std::string name = className;
    // A chain of registrations ends at the dialog class or at an unknown one.
    for (int depth = 0; depth < 8; ++depth) {
        if (name == "#32770")
            return true;
        auto it = m_classes.find(name);
        if (it == m_classes.end())
            return false;
        name = it->second;
    }
    return false;
}

void Engine::RegisterSkinnedClass(const std::string& baseClass, const std::string& className) {
    // Empty names and a class registered from itself are ignored; registering a name again
    // replaces its base class.
    if (!className.empty() && className != baseClass)
        m_classes[className] = baseClass;
}

bool Engine::AttachWindow(WindowHandle hwnd) {
    // After Shutdown, or before BindHost, no window is skinned.
    if (m_shutDown || !m_host)
        return false;
    const NativeWindow native = NativeOf(hwnd);
    if (!native)
        return false;
    // A window attached twice keeps its first skin instead of getting a second one.
    WindowSkin* skin = Find(hwnd);
    if (!skin) {
        skin = NewDialogSkin(this, hwnd, native);
        if (!skin)
            return false;
        m_skins[hwnd] = skin;
    }
    // A handle already skinned as something other than a dialog is refused.
    if (skin->Kind() != SkinKind::Dialog)
        return false;
    // Children are skinned before the dialog refreshes, and SkinForControl needs the dialog's skin
    // to be in the map already.
    for (WindowHandle child : m_host->Children(hwnd))
        SkinForControl(child);
    skin->Refresh();
    return true;
}

WindowSkin* Engine::SkinForControl(WindowHandle hwnd) {
    if (WindowSkin* skin = Find(hwnd))
        return skin;
    if (!m_host)
        return nullptr;
    // Only direct children of a dialog-skinned window get a control skin; deeper descendants
    // return null.
    WindowSkin* parent = Find(m_host->Parent(hwnd));
    if (!parent || parent->Kind() != SkinKind::Dialog)
        return nullptr;
    const NativeWindow native = NativeOf(hwnd);
    // Windows of the program's own classes (custom-drawn ones, pages) draw themselves.
    WindowSkin* skin = native ? NewControlSkin(this, hwnd, native,
                                               KindOfControlClass(m_host->WindowClassName(hwnd)))
                              : nullptr;
    // Null when the window has no native object or the factory makes no skin for its class.
    if (!skin)
        return nullptr;
    m_skins[hwnd] = skin;
    skin->Repaint();
    return skin;
}

SkinWindowObject* Engine::QueryWindowObject(WindowHandle hwnd, int interfaceNumber) {
    // Asking for an object creates the control's skin on first use.
    WindowSkin* skin = SkinForControl(hwnd);
    return skin ? skin->Object(interfaceNumber) : nullptr;
}

std::unique_ptr<SkinImage> Engine::CreateImage() {
    // Every image made here shares the engine's loader and its cache.
    return std::make_unique<SkinImageImpl>(&m_images);
}

bool Engine::CreateXmlDocument(std::shared_ptr<XmlDocument>* document) {
    // False for a null out-pointer or when no document could be made.
    if (!document)
        return false;
    *document = NewXmlDocument();
    return *document != nullptr;
}

std::shared_ptr<XmlDocument> Engine::CreateXmlDocument() {
    return NewXmlDocument();
}

SkinMessageBoxes* Engine::MessageBoxProvider() {
    return m_messageBoxes.get();
}

WindowSkin* Engine::Find(WindowHandle hwnd) const {
    auto it = m_skins.find(hwnd);
    return it == m_skins.end() ? nullptr : it->second;
}

WindowSkin* Engine::FindByNative(NativeWindow native) const {
    if (!native)
        return nullptr;
    // A linear search over every skin, unlike Find's keyed lookup.
    for (const auto& [hwnd, skin] : m_skins)
        if (skin->Native() == native)
            return skin;
    return nullptr;
}

std::vector<WindowSkin*> Engine::Skins() const {
    std::vector<WindowSkin*> all;
    for (const auto& [hwnd, skin] : m_skins)
        all.push_back(skin);
    return all;
}

void Engine::Adopt(WindowSkin* skin) {
    // Replaces any skin already stored for the same handle.
    if (skin)
        m_skins[skin->Handle()] = skin;
}

void Engine::Forget(const WindowSkin* skin) {
    auto it = m_skins.find(skin->Handle());
    // Erases only when the stored entry is this very skin, so a skin replaced by Adopt does not
    // remove its replacement.
    if (it != m_skins.end() && it->second == skin)
        m_skins.erase(it);
}

Engine& TheEngine() {
    // Never deleted, so it is still alive for windows that are torn down late in the process.
    static Engine* engine = new Engine;  // lives as long as the windows it skins
    return *engine;
}

}  // namespace kov::vantle

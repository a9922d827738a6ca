// The engine: the SkinEngine of the library's entry points and, as the same object, the
// SkinEngineServices that configuration and start-up use. It keeps the skin (layout,
// images, packages) and one WindowSkin per skinned window or control.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/skin_services.h"
#include "skin/engine/image_loader.h"
#include "skin/engine/package_store.h"
#include "skin/engine/rich_text.h"
#include "skin/engine/skin_layout.h"
#include "skin/skin_engine.h"
#include "skin/skin_host.h"

namespace kov::vantle {

class WindowSkin;

class Engine final : public SkinEngine, public SkinEngineServices {
public:
    Engine();
    ~Engine() override;

    // SkinEngine and SkinEngineServices.
    void BindHost(SkinHost* host) override;
    int Initialize(ModuleHandle module, const std::string& layoutFile,
                   const std::string& skinFolder) override;
    void Shutdown() override;
    bool AttachWindow(WindowHandle hwnd) override;
    SkinWindowObject* QueryWindowObject(WindowHandle hwnd, int interfaceNumber) override;
    void RegisterSkinnedClass(const std::string& baseClass, const std::string& className) override;
    std::unique_ptr<SkinImage> CreateImage() override;
    int ChangeSkin(ModuleHandle module, const std::string& layoutFile,
                   const std::string& skinFolder) override;
    PackageStore* GetPackageStore() override { return &m_store; }
    bool CreateXmlDocument(std::shared_ptr<XmlDocument>* document) override;
    std::shared_ptr<XmlDocument> CreateXmlDocument() override;
    SkinEngineServices* Services() override { return this; }

    RichTextFactory* RichTexts() { return &m_richTexts; }
    SkinMessageBoxes* MessageBoxProvider();

    // For the window skins.
    SkinHost* Host() const { return m_host; }
    const SkinLayout& Layout() const { return m_layout; }
    ImageLoader& Images() { return m_images; }
    ZipPackageStore& Store() { return m_store; }
    // The platform's object of a window of the program, or null.
    NativeWindow NativeOf(WindowHandle hwnd) const;
    bool IsDialogClass(const std::string& className) const;
    WindowSkin* Find(WindowHandle hwnd) const;
    WindowSkin* FindByNative(NativeWindow native) const;
    std::vector<WindowSkin*> Skins() const;
    // A skin the engine made for a window of its own (the caption bar).
    void Adopt(WindowSkin* skin);
    // Called by a WindowSkin that goes with its window.
    void Forget(const WindowSkin* skin);

private:
    int LoadSkin(const std::string& layoutFile, const std::string& skinFolder);
    // The skin of a control of a skinned window, made on first use.
    WindowSkin* SkinForControl(WindowHandle hwnd);

    SkinHost* m_host = nullptr;
    ZipPackageStore m_store;
    ImageLoader m_images{&m_store};
    SkinLayout m_layout;
    RichTextFactoryImpl m_richTexts{&m_layout.text};
    std::unique_ptr<SkinMessageBoxes> m_messageBoxes;
    std::map<std::string, std::string> m_classes;  // class name -> base class
    std::map<WindowHandle, WindowSkin*> m_skins;   // owned by their widgets
    bool m_shutDown = false;
};

Engine& TheEngine();

}  // namespace kov::vantle

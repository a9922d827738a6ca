// A skin engine that records what the framework asks of it, for checking the exact calls
// and values of the set-up steps (frame options and styles, caption flags, image commands
// and their packed values). The real engine library draws; this one only writes a log.
// Buttons ("Button") have an image-button object, "SimpleShape" controls a shape object;
// every attached top-level window gets a caption bar child with id 32700 unless told not to.
#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "widgets/plain_image.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov::test {

// Each log entry is a string in a fixed format, such as "frame style 3". Interface objects are
// created on first query, one for each pair of window and interface number, and kept in m_objects.
// Repeated queries therefore return the same object, and state such as a frame's style or a
// caption's title lasts between them.
class RecordingSkinEngine : public SkinEngine {
public:
    // Shared by the engine and every object it made, in call order, so a test can compare whole
    // sequences.
    std::vector<std::string> log;
    // Set to false to keep AttachWindow from adding caption bars.
    bool captionBars = true;

    ~RecordingSkinEngine() override = default;

    void BindHost(SkinHost*) override {}
    int Initialize(ModuleHandle, const std::string&, const std::string&) override { return 1; }
    void Shutdown() override {}
    // Logs "attach" for every call. A caption bar is added only to top-level widgets, and only
    // when none with kCaptionBarId exists yet, so attaching the same window twice adds one bar.
    bool AttachWindow(WindowHandle hwnd) override {
        log.push_back("attach");
        QWidget* widget = WidgetFromHandle(hwnd);
        if (captionBars && widget && widget->isWindow() && !GetDlgItem(hwnd, kCaptionBarId)) {
            auto* bar = new QWidget(widget);
            // The bar starts at the top left corner and stops kCaptionButtonsWidth short of the
            // right edge. Its size is set once here and does not follow later resizes.
            bar->setGeometry(0, 0, widget->width() - kCaptionButtonsWidth, kCaptionBarHeight);
            WindowInfo info;
            info.className = "KovCaptionBar";
            info.id = kCaptionBarId;
            info.parent = hwnd;
            info.child = true;
            // Registered as a child under kCaptionBarId, which is the id the GetDlgItem check
            // above looks for. ObjectFor also checks this id before handing out a caption object.
            WindowManager::Instance().Add(bar, nullptr, info);
        }
        return true;
    }
    SkinWindowObject* QueryWindowObject(WindowHandle hwnd, int number) override {
        // Handles that are no longer windows get nullptr without touching the cache.
        if (!IsWindow(hwnd))
            return nullptr;
        return ObjectFor(hwnd, number);
    }
    void RegisterSkinnedClass(const std::string&, const std::string&) override {}
    // Images are real PlainImage objects, not logged.
    std::unique_ptr<SkinImage> CreateImage() override { return std::make_unique<PlainImage>(); }
    int ChangeSkin(ModuleHandle, const std::string&, const std::string&) override { return 1; }
    PackageStore* GetPackageStore() override { return nullptr; }
    // With no XML documents, package store or services, code that needs them sees that they are
    // absent.
    bool CreateXmlDocument(std::shared_ptr<XmlDocument>*) override { return false; }
    SkinEngineServices* Services() override { return nullptr; }

    // Makes this engine the process's engine for the life of the scope.
    class Use {
    public:
        // UseSkinEngine gets the address of m_library, so this scope object must stay alive for as
        // long as the engine is in use.
        explicit Use(RecordingSkinEngine* engine) {
            m_library.engine = engine;
            UseSkinEngine(&m_library);
        }
        // Leaves no engine set at all; it does not put back an engine that was set before.
        ~Use() { UseSkinEngine(nullptr); }

    private:
        SkinEngineLibrary m_library;
    };

private:
    // Identity and log access for every concrete interface object; each one holds a copy.
    class Object : public SkinWindowObject {
    public:
        Object(RecordingSkinEngine* e, WindowHandle w, int n) : engine(e), window(w), number(n) {}
        int InterfaceNumber() const override { return number; }
        WindowHandle Window() const override { return window; }
        void Log(const std::string& s) const { engine->log.push_back(s); }
        RecordingSkinEngine* engine;
        WindowHandle window;
        int number;
    };
    class Base : public SkinBaseObject {
    public:
        Base(RecordingSkinEngine* e, WindowHandle w) : engine(e), window(w) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return window; }
        // Its own interface number returns itself. Any other number goes through the engine's
        // cache, so the objects reached here are the ones QueryWindowObject returns.
        SkinWindowObject* QueryObject(int number) override {
            return number == kInterface ? this : engine->ObjectFor(window, number);
        }
        void ApplySkin() override { engine->log.push_back("apply"); }
        void SetPaintCallback(PaintCallback) override {}
        RecordingSkinEngine* engine;
        WindowHandle window;
    };
    class Commands : public SkinCommands {
    public:
        explicit Commands(Object o) : o(o) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return o.window; }
        // Logs the command and all three arguments. For example, command 5 with the number 3, the
        // text "a" and the number 0 logs "command 5 3 'a' 0". It always answers 1.
        std::intptr_t Execute(int command, const CommandArg& a, const CommandArg& b,
                              const CommandArg& c) override {
            o.Log("command " + std::to_string(command) + " " + Arg(a) + " " + Arg(b) + " " +
                  Arg(c));
            return 1;
        }
        static std::string Arg(const CommandArg& a) {
            // Quotes text arguments, so a text "3" is told apart from the number 3.
            return a.isText ? "'" + a.text + "'" : std::to_string(a.number);
        }
        Object o;
    };
    class Frame : public SkinFrame {
    public:
        explicit Frame(Object o) : o(o) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return o.window; }
        void SetFrameOptions(int a, int b) override {
            o.Log("frame options " + std::to_string(a) + " " + std::to_string(b));
        }
        void SetFrameStyle(int style) override {
            // Remembered so FrameStyle reads back the last value set; -1 until the first call.
            m_style = style;
            o.Log("frame style " + std::to_string(style));
        }
        int FrameStyle() const override { return m_style; }
        bool SetBackgroundImage(const std::string& source, int mode, const Margins&) override {
            o.Log("frame background " + source + " " + std::to_string(mode));
            return true;
        }
        Object o;
        int m_style = -1;
    };
    class Caption : public SkinCaptionBar {
    public:
        explicit Caption(Object o) : o(o) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return o.window; }
        void SetCaptionFlags(int a, int b, int c) override {
            o.Log("caption flags " + std::to_string(a) + " " + std::to_string(b) + " " +
                  std::to_string(c));
        }
        // The title is stored but not logged.
        void SetTitle(const std::string& t) override { m_title = t; }
        std::string Title() const override { return m_title; }
        Object o;
        std::string m_title;
    };
    class Button : public SkinImageButton {
    public:
        explicit Button(Object o) : o(o) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return o.window; }
        bool SetImage(const std::string& source, int frames) override {
            o.Log("button image " + source + " " + std::to_string(frames));
            return true;
        }
        // Always -1: no frame is ever reported as current.
        int CurrentFrame() const override { return -1; }
        Object o;
    };
    class Shape : public SkinShape {
    public:
        explicit Shape(Object o) : o(o) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return o.window; }
        void SetFrame(int i) override { o.Log("shape frame " + std::to_string(i)); }
        void SetLayout(int mode, int frames) override {
            o.Log("shape layout " + std::to_string(mode) + " " + std::to_string(frames));
        }
        bool SetImage(const std::string& source) override {
            o.Log("shape image " + source);
            return true;
        }
        Object o;
    };

    // Finds the cached object for this pair or makes one. Base and command objects exist for any
    // window. A frame is made only for a top-level widget or a window whose control id is 0. A
    // caption is made only for the kCaptionBarId child, an image button only for class "Button",
    // and a shape only for class "SimpleShape". Otherwise the answer is nullptr and nothing is
    // cached, so a later query checks again.
    SkinWindowObject* ObjectFor(WindowHandle hwnd, int number) {
        auto key = std::make_pair(hwnd, number);
        if (auto it = m_objects.find(key); it != m_objects.end())
            return it->second.get();
        const std::string cls = GetClassName(hwnd);
        // A handle with no widget counts as not top-level.
        const bool top = WidgetFromHandle(hwnd) && WidgetFromHandle(hwnd)->isWindow();
        const Object o(this, hwnd, number);
        std::unique_ptr<SkinWindowObject> made;
        switch (number) {
            case kSkinBaseObject:
                made = std::make_unique<Base>(this, hwnd);
                break;
            case kSkinCommands:
                made = std::make_unique<Commands>(o);
                break;
            case kSkinFrame:
                if (top || GetDlgCtrlID(hwnd) == 0)
                    made = std::make_unique<Frame>(o);
                break;
            case kSkinCaptionBar:
                if (GetDlgCtrlID(hwnd) == kCaptionBarId)
                    made = std::make_unique<Caption>(o);
                break;
            case kSkinImageButton:
                if (cls == "Button")
                    made = std::make_unique<Button>(o);
                break;
            case kSkinShape:
                if (cls == "SimpleShape")
                    made = std::make_unique<Shape>(o);
                break;
            default:
                break;
        }
        // Taken before the move, which empties made.
        SkinWindowObject* raw = made.get();
        if (made)
            m_objects[key] = std::move(made);
        return raw;
    }

    // Owns every object handed out. The objects hold raw pointers to this engine, so pointers that
    // tests keep go invalid when the engine is destroyed.
    std::map<std::pair<WindowHandle, int>, std::unique_ptr<SkinWindowObject>> m_objects;
};

}  // namespace kov::test

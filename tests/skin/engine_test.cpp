// The engine's own duties through the built library: which windows it skins, its objects'
// lifetime, skin changes, and its services to configuration.
#include <gtest/gtest.h>
#include <zip.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "config/xml_archive.h"
#include "skin/skin_test_support.h"
#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/dialog_template.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Both templates share size and controls and differ only in class name. The class is therefore the
// only thing the engine can tell them apart by.
constexpr int kSkinnedClassTemplate = 9911;
constexpr int kOtherClassTemplate = 9912;
constexpr int kButtonId = 1020;

// Registers both templates before every test, each with one push button at kButtonId.
void RegisterTemplates() {
    for (const auto& [id, className] : {std::pair{kSkinnedClassTemplate, "KovSkinTest"},
                                        std::pair{kOtherClassTemplate, "KovOther"}}) {
        DialogTemplate t;
        t.id = id;
        t.className = className;
        t.size = Size(200, 100);
        t.controls = {{kButtonId, ControlKind::PushButton, "按钮", Rect(10, 60, 50, 14)}};
        RegisterDialogTemplate(t);
    }
}

// SetUp installs the built test library and keeps its engine. TearDown pumps pending events and
// then detaches the engine with nullptr, so the next test starts with no engine installed.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTemplates();
        lib = test::UseTestEngine();
        ASSERT_NE(lib, nullptr);
        engine = lib->engine;
    }
    void TearDown() override {
        // Pending events are pumped while the engine is still installed, so deferred work from
        // this test runs against it.
        test::PumpPending();
        UseSkinEngine(nullptr);
    }
    // Creates, shows and pumps the dialog, so the window is fully up before any attach or query.
    WindowHandle Make(test::RecordingDialog& d) {
        const WindowHandle h = d.Create(0);
        ShowWindow(h, SW_SHOW);
        test::PumpPending();
        return h;
    }

    const SkinEngineLibrary* lib = nullptr;
    SkinEngine* engine = nullptr;
};

TEST_F(Engine, OnlyAttachedWindowsAndTheirControlsHaveObjects) {
    test::RecordingDialog dialog(kSkinnedClassTemplate);
    const WindowHandle hwnd = Make(dialog);
    const WindowHandle button = GetDlgItem(hwnd, kButtonId);
    EXPECT_EQ(engine->QueryWindowObject(hwnd, kSkinBaseObject), nullptr);
    EXPECT_EQ(engine->QueryWindowObject(button, kSkinBaseObject), nullptr);
    // Handle 0 and a handle that names no window are both refused.
    EXPECT_FALSE(engine->AttachWindow(0));
    EXPECT_FALSE(engine->AttachWindow(0xDEAD));
    ASSERT_TRUE(engine->AttachWindow(hwnd));
    // The base object answers queries by interface number. For the dialog, it gives itself, a
    // commands object and a frame, but no image button and nothing for the unknown number 12345.
    auto* base = SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(hwnd, kSkinBaseObject));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Window(), hwnd);
    EXPECT_EQ(base->QueryObject(kSkinBaseObject), base);
    EXPECT_NE(base->QueryObject(kSkinCommands), nullptr);
    EXPECT_NE(base->QueryObject(kSkinFrame), nullptr);
    EXPECT_EQ(base->QueryObject(kSkinImageButton), nullptr);
    EXPECT_EQ(base->QueryObject(12345), nullptr);
    // Attaching the dialog also gives its button child an object. That object answers as an image
    // button but not as a frame.
    auto* buttonBase =
        SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(button, kSkinBaseObject));
    ASSERT_NE(buttonBase, nullptr);
    EXPECT_EQ(buttonBase->Window(), button);
    EXPECT_NE(buttonBase->QueryObject(kSkinImageButton), nullptr);
    EXPECT_EQ(buttonBase->QueryObject(kSkinFrame), nullptr);
    // Attaching again keeps the same objects.
    EXPECT_TRUE(engine->AttachWindow(hwnd));
    EXPECT_EQ(engine->QueryWindowObject(hwnd, kSkinBaseObject), base);
    // Asking by number for the wrong interface gives nothing typed.
    EXPECT_EQ(SkinObjectAs<SkinFrame>(base), nullptr);
}

TEST_F(Engine, ObjectsGoWithTheirWindow) {
    auto dialog = std::make_unique<test::RecordingDialog>(kSkinnedClassTemplate);
    const WindowHandle hwnd = Make(*dialog);
    const WindowHandle button = GetDlgItem(hwnd, kButtonId);
    ASSERT_TRUE(engine->AttachWindow(hwnd));
    // Attaching adds a caption bar child with id kCaptionBarId.
    const WindowHandle bar = GetDlgItem(hwnd, kCaptionBarId);
    ASSERT_NE(engine->QueryWindowObject(button, kSkinImageButton), nullptr);
    ASSERT_NE(bar, 0u);
    // After DestroyWindow and a pump, the caption bar is gone and no handle still yields an
    // object. A lookup by a dead handle gives nullptr.
    DestroyWindow(hwnd);
    test::PumpPending();
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(engine->QueryWindowObject(hwnd, kSkinBaseObject), nullptr);
    EXPECT_EQ(engine->QueryWindowObject(button, kSkinBaseObject), nullptr);
    EXPECT_EQ(engine->QueryWindowObject(bar, kSkinBaseObject), nullptr);
}

TEST_F(Engine, OnlyDialogClassesGetACaptionBar) {
    test::RecordingDialog skinned(kSkinnedClassTemplate);
    test::RecordingDialog other(kOtherClassTemplate);
    const WindowHandle a = Make(skinned);
    const WindowHandle b = Make(other);
    ASSERT_TRUE(engine->AttachWindow(a));
    ASSERT_TRUE(engine->AttachWindow(b));
    // Only the KovSkinTest class gets a caption bar; the KovOther dialog has none even though it
    // is attached.
    EXPECT_NE(GetDlgItem(a, kCaptionBarId), 0u);
    EXPECT_EQ(GetDlgItem(b, kCaptionBarId), 0u);
    // A frame style 0 window has none either.
    SkinObjectAs<SkinFrame>(engine->QueryWindowObject(a, kSkinFrame))->SetFrameStyle(0);
    // The bar is only checked to be hidden, not to be removed.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(a, kCaptionBarId)));
}

TEST_F(Engine, ChangingTheSkinRedrawsWindowsThatApplyIt) {
    test::TempDir skin;
    QImage red(60, 70, QImage::Format_ARGB32);
    red.fill(QColor(200, 30, 30));
    ASSERT_TRUE(red.save(QString::fromStdString(skin.file("frame.png"))));
    ASSERT_TRUE(test::WriteFile(skin.file("vantle.xml"),
                                "<Vantle><Frame image=\"frame.png\" mode=\"1\"/></Vantle>"));

    test::RecordingDialog dialog(kSkinnedClassTemplate);
    const WindowHandle hwnd = Make(dialog);
    ASSERT_TRUE(engine->AttachWindow(hwnd));
    QWidget* widget = WidgetFromHandle(hwnd);
    const QPoint body(100, 40);
    const QRgb before = widget->grab().toImage().pixel(body);

    // ChangeSkin returns 1 when the layout file is read.
    EXPECT_EQ(engine->ChangeSkin(ProgramModule(), skin.file("vantle.xml"), skin.path()), 1);
    // Until the window applies the new skin it keeps the old look.
    EXPECT_EQ(widget->grab().toImage().pixel(body), before);
    // A window takes the new skin only when ApplySkin is called on its base object. After the
    // pump, the body pixel is the frame picture's red.
    SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(hwnd, kSkinBaseObject))->ApplySkin();
    test::PumpPending();
    EXPECT_EQ(widget->grab().toImage().pixel(body), qRgb(200, 30, 30));

    // A layout that cannot be read leaves the built-in look, which names the default
    // package's pictures.
    EXPECT_EQ(
        engine->ChangeSkin(ProgramModule(), skin.file("missing.xml"), test::DefaultSkinFolder()),
        0);
    SkinObjectAs<SkinBaseObject>(engine->QueryWindowObject(hwnd, kSkinBaseObject))->ApplySkin();
    test::PumpPending();
    // After falling back to the built-in look, the window looks exactly as it did before any skin
    // change.
    EXPECT_EQ(widget->grab().toImage().pixel(body), before);
}

TEST_F(Engine, ItsImagesAndRichTextsDrawOnTheProgramsCanvas) {
    // The library draws only through the canvas it is lent, which the program made.
    const QImage picture = QImage(QString(KOV_SOURCE_DIR) + "/src/resources/images/226.png")
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<SkinImage> image = engine->CreateImage();
    // The engine's image, loaded through the library, must match 226.png as read directly by Qt,
    // in width here and pixel for pixel below.
    ASSERT_TRUE(image->Load(test::TestImage(9226)));
    ASSERT_EQ(image->Width(), picture.width());
    ASSERT_NE(lib->richText, nullptr);
    std::unique_ptr<RichText> text = lib->richText->CreateRichText();
    // The text box covers rows 30 to 49 of the 80 by 50 surface, below where the image is drawn at
    // (5,6).
    text->SetBox(Rect(0, 30, 80, 20));
    text->SetText("[.]fsize=-14;color=rgb(200,0,0)[/.]鉴定");

    QImage surface(80, 50, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    {
        // The painter lives only inside this block, so it has finished before the surface is read.
        QPainter painter(&surface);
        QtCanvas canvas(&painter);
        image->Draw(&canvas, 5, 6);
        text->Draw(&canvas, kRichTextSingleLine, kRichTextTopLeft, kRichTextMarkup);
    }
    EXPECT_EQ(surface.copy(5, 6, picture.width(), picture.height()), picture);
    int red = 0;
    // Counts pixels in the text box that are not transparent and whose red is more than twice
    // their green. More than 20 such pixels shows that the red text drew there, with room for
    // anti-aliasing.
    for (int y = 30; y < 50; ++y)
        for (int x = 0; x < 80; ++x) {
            const QRgb p = surface.pixel(x, y);
            red += qAlpha(p) > 0 && qRed(p) > 2 * qGreen(p) ? 1 : 0;
        }
    EXPECT_GT(red, 20);
}

TEST_F(Engine, ConfigurationReadsPackagedDocumentsThroughTheEngine) {
    test::TempDir base;
    // Only in the package config/x/x.ui, not on disk: the archive finds it there.
    const std::string list = "<Root.Config><Skin><Item SkinPath=\"a\"/></Skin></Root.Config>";
    ASSERT_TRUE(test::WriteFile(base.file("config/x/keep"), ""));
    int error = 0;
    zip_t* za = zip_open(base.file("config/x/x.ui").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    // With freep 0, libzip uses `list`'s buffer in place, so the string must outlive zip_close,
    // which it does.
    zip_source_t* src = zip_source_buffer(za, list.data(), list.size(), 0);
    ASSERT_GE(zip_file_add(za, "list.xml", src, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    PackageStore* store = GetSkinEngineServices()->GetPackageStore();
    ASSERT_EQ(store->Mount(0, base.file("config/x/x.ui")), 1);
    // config/x/list.xml exists only inside the package mounted from that folder. The archive can
    // open it only through the engine's package store.
    CXMLArchive archive(0, base.file("config/x/list.xml"));
    ASSERT_TRUE(archive.IsOpen());
    const CXMLArchiveItemList items = archive.GetItemList("Root.Config/Skin/Item");
    ASSERT_EQ(items.GetCount(), 1);
    std::string path;
    // GetAttribute returns 1 when the attribute is found.
    EXPECT_EQ(items.GetItem(0).GetAttribute("SkinPath", &path, ""), 1);
    EXPECT_EQ(path, "a");
}

}  // namespace
}  // namespace kov

// The image mix-in: the image-source rule, the engine calls of SetButtonImage and
// SetShapeImage with their exact values, and the plain controls without the engine.
#include "widgets/base_ui.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "resources/resource_ids.h"
#include "resources/resource_images.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/recording_skin_engine.h"
#include "support/test_dialogs.h"
#include "widgets/plain_controls.h"
#include "widgets/skin_setup.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

using test::RecordingSkinEngine;
using ShrunkPage = test::TemplateDlg<IDD_SHRUNK_PAGE>;
using MainDlg = test::TemplateDlg<IDD_MAIN>;

std::string ProgramFolder() {
    return std::filesystem::path(GetModuleFileName(ProgramModule())).parent_path().string();
}

TEST(BaseUiTest, ImageSourcesFollowTheRule) {
    const std::string dir = ProgramFolder();
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"res://5/PNG/213", "res://5/PNG/213"},
        {"RES://5/PNG/213", "RES://5/PNG/213"},  // any case, passed as written
        {"rEs://x", "rEs://x"},                  // seven characters: a resource source
        {"res://", dir + "/res:/"},              // too short to be one: a relative path
        {"skin/button.png", dir + "/skin/button.png"},
        {"./a.png", dir + "/a.png"},
        {"../share/a.png", std::filesystem::path(dir).parent_path().string() + "/share/a.png"},
        {"/usr/share/a.png", "/usr/share/a.png"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveImageSource(c.source), c.expected) << c.source;
    EXPECT_EQ(ProgramImageSource(213), ImageSource(ProgramModule(), 213, "PNG"));
}

TEST(BaseUiTest, FrameCountIsPackedWithOneAbove) {
    EXPECT_EQ(PackedFrameValue(4), 0x10004);
    EXPECT_EQ(PackedFrameValue(1), 0x10001);
    EXPECT_EQ(PackedFrameValue(0x12345), 0x12345);  // only the low 16 bits carry the count
}

class BaseUiEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(main.Create(0), 0u);
        ASSERT_NE(page.Create(main.m_hWnd), 0u);
        engine.log.clear();
    }
    void TearDown() override {
        DestroyWindow(main.m_hWnd);
        test::PumpPending();
    }
    std::string Res(int id) { return "'" + ProgramImageSource(id) + "'"; }

    RecordingSkinEngine engine;
    RecordingSkinEngine::Use use{&engine};
    MainDlg main;
    ShrunkPage page;
};

TEST_F(BaseUiEngineTest, ButtonImageSendsTheSetImageCommandWithThePackedFrames) {
    page.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    page.SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
    EXPECT_EQ(engine.log, (std::vector<std::string>{
                              "command 12003 0 " + Res(213) + " 65540",
                              "command 12003 0 " + Res(226) + " 65537",
                          }));
}

TEST_F(BaseUiEngineTest, ButtonImageSourcesFollowTheRuleAndEmptyOnesDoNothing) {
    page.SetButtonImageSource(IDC_BACK, "faces/back.png", 4);
    page.SetButtonImageSource(IDC_BACK, "RES://1/PNG/213", 4);
    page.SetButtonImageSource(IDC_BACK, "", 4);
    EXPECT_EQ(engine.log, (std::vector<std::string>{
                              "command 12003 0 '" + ProgramFolder() + "/faces/back.png' 65540",
                              "command 12003 0 'RES://1/PNG/213' 65540",
                          }));
}

TEST_F(BaseUiEngineTest, ControlsWithoutAnImageButtonOrMissingGetNoCommand) {
    page.SetButtonImage(IDC_SHRUNK_COMPARE, IDB_BUTTON, 4);      // a label
    page.SetButtonImage(IDC_LEGEND_REAL_SWATCH, IDB_BUTTON, 4);  // a picture
    page.SetButtonImage(4242, IDB_BUTTON, 4);                    // not in the window
    EXPECT_TRUE(engine.log.empty());
    // The label keeps its template look and text.
    EXPECT_EQ(GetWindowText(GetDlgItem(page.m_hWnd, IDC_SHRUNK_COMPARE)), "Static");
}

TEST_F(BaseUiEngineTest, ShapeImageSetsFrameLayoutAndSourceInThatOrder) {
    page.SetShapeImage(IDC_LEGEND_REAL_SWATCH, IDB_LEGEND_REAL);
    const std::string src = ProgramImageSource(229);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"shape frame 0", "shape layout 3 1",
                                                    "shape image " + src}));
    engine.log.clear();
    page.SetShapeImage(IDC_LEGEND_SHRUNK_SWATCH, IDB_LEGEND_SHRUNK, 2);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"shape frame 0", "shape layout 3 1",
                                                    "shape image " + ProgramImageSource(230),
                                                    "command 18002 0 2 0"}));
    engine.log.clear();
    page.SetShapeImage(IDC_BACK, IDB_LEGEND_REAL);  // a button has no shape object
    page.SetShapeImage(4242, IDB_LEGEND_REAL);
    page.SetShapeImageSource(IDC_LEGEND_REAL_SWATCH, "");
    EXPECT_TRUE(engine.log.empty());
}

class BaseUiPlainTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSkinEngine(nullptr);
        ASSERT_NE(main.Create(0), 0u);
        ASSERT_NE(page.Create(main.m_hWnd), 0u);
    }
    void TearDown() override {
        DestroyWindow(main.m_hWnd);
        test::PumpPending();
    }
    MainDlg main;
    ShrunkPage page;
};

// Without the engine a button shows the frame of its state, and a picture its image.
TEST_F(BaseUiPlainTest, ButtonsDrawTheirStateFrameAndPicturesShowTheirImage) {
    const WindowHandle back = GetDlgItem(page.m_hWnd, IDC_BACK);
    EXPECT_EQ(PlainButtonFrame(back), -1);
    page.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    EXPECT_EQ(PlainButtonFrame(back), 0);
    auto* button = qobject_cast<QPushButton*>(WidgetFromHandle(back));
    ASSERT_NE(button, nullptr);
    button->setDown(true);
    EXPECT_EQ(PlainButtonFrame(back), 2);
    button->setDown(false);
    EnableWindow(back, false);
    EXPECT_EQ(PlainButtonFrame(back), 3);
    EnableWindow(back, true);

    // The face is drawn from the strip: the corner pixel of frame 0 (the button is 50 x 25
    // here, the frame 60 x 26, so the corners are kept and the rest is stretched).
    MoveWindow(back, 359, 345, 50, 25);
    const QImage strip = ImageFromBitmap(LoadResourcePng(ProgramModule(), IDB_BUTTON));
    QImage shot(50, 25, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    button->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(shot.pixel(1, 1), strip.pixel(1, 1));
    EXPECT_EQ(shot.pixel(48, 23), strip.pixel(58, 24));

    // A one-frame strip has only frame 0, whatever the state.
    page.SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
    EnableWindow(GetDlgItem(page.m_hWnd, IDC_SHARE_ICON), false);
    EXPECT_EQ(PlainButtonFrame(GetDlgItem(page.m_hWnd, IDC_SHARE_ICON)), 0);

    // A label is not a button.
    page.SetButtonImage(IDC_SHRUNK_COMPARE, IDB_BUTTON, 4);
    EXPECT_EQ(PlainButtonFrame(GetDlgItem(page.m_hWnd, IDC_SHRUNK_COMPARE)), -1);

    page.SetShapeImage(IDC_LEGEND_REAL_SWATCH, IDB_LEGEND_REAL);
    auto* picture = qobject_cast<QLabel*>(WidgetFromHandle(GetDlgItem(page.m_hWnd, 1021)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              ImageFromBitmap(LoadResourcePng(ProgramModule(), IDB_LEGEND_REAL)));
}

// With the real engine library: buttons show the strip, pictures take their image, and a
// label (no image-button object) keeps its look.
TEST(BaseUiRealEngineTest, TheEngineTakesTheImages) {
    const std::string base =
        std::filesystem::path(KOV_BIN_DIR).parent_path().lexically_normal().string();
    const SkinEngineLibrary* library = LoadSkinEngine(base);
    if (!library)
        GTEST_SKIP() << "libvantle.so is not built in " << base;
    SkinEngine* engine = library->engine;
    MainDlg main;
    ShrunkPage page;
    ASSERT_NE(main.Create(0), 0u);
    ASSERT_NE(page.Create(main.m_hWnd), 0u);
    AttachSkin(page.m_hWnd, kFrameStylePage);
    auto objectOf = [&](int id, int number) -> SkinWindowObject* {
        auto* b = SkinObjectAs<SkinBaseObject>(
            engine->QueryWindowObject(GetDlgItem(page.m_hWnd, id), kSkinBaseObject));
        return b ? b->QueryObject(number) : nullptr;
    };
    auto* back = SkinObjectAs<SkinImageButton>(objectOf(IDC_BACK, kSkinImageButton));
    ASSERT_NE(back, nullptr);
    page.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
    EXPECT_EQ(back->CurrentFrame(), 0);
    // The face is the program's strip (its corner pixel, kept by the nine-slice).
    MoveWindow(GetDlgItem(page.m_hWnd, IDC_BACK), 359, 345, 50, 25);
    const QImage face = WidgetFromHandle(GetDlgItem(page.m_hWnd, IDC_BACK))
                            ->grab()
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage strip = ImageFromBitmap(LoadResourcePng(ProgramModule(), IDB_BUTTON));
    EXPECT_EQ(face.pixel(2, 2), strip.pixel(2, 2));
    EnableWindow(GetDlgItem(page.m_hWnd, IDC_BACK), false);
    EXPECT_EQ(back->CurrentFrame(), 3);

    EXPECT_EQ(objectOf(IDC_SHRUNK_COMPARE, kSkinImageButton), nullptr);
    page.SetButtonImage(IDC_SHRUNK_COMPARE, IDB_BUTTON, 4);
    EXPECT_EQ(GetWindowText(GetDlgItem(page.m_hWnd, IDC_SHRUNK_COMPARE)), "Static");
    EXPECT_NE(SkinObjectAs<SkinShape>(objectOf(IDC_LEGEND_REAL_SWATCH, kSkinShape)), nullptr);

    UseSkinEngine(nullptr);
    DestroyWindow(main.m_hWnd);
    test::PumpPending();
}

}  // namespace
}  // namespace kov

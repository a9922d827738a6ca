// Embedded pictures and the icon: every picture at its size, image sources written and
// loaded, and only the program's own module holding pictures.
#include "resources/resource_images.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "resources/resource_icon_qt.h"
#include "resources/resource_ids.h"
#include "support/qt_test_app.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

TEST(ResourceImagesTest, EveryPictureLoadsAtItsSize) {
    struct Case {
        int id;
        Size size;
    };
    const Case cases[] = {
        {206, {640, 52}},  {208, {18, 15}},  {209, {54, 15}},  {210, {18, 15}},  {211, {400, 82}},
        {212, {120, 150}}, {213, {240, 26}}, {217, {215, 86}}, {221, {206, 87}}, {222, {206, 87}},
        {223, {152, 71}},  {224, {215, 86}}, {225, {152, 71}}, {226, {16, 16}},  {229, {14, 15}},
        {230, {14, 15}},   {232, {560, 30}},
    };
    for (const Case& c : cases) {
        const Bitmap image = LoadResourcePng(ProgramModule(), c.id);
        ASSERT_FALSE(image.isNull()) << c.id;
        EXPECT_EQ(image.size(), c.size) << c.id;
        // The skin engine reads the same pictures through the module's resource paths; the
        // bitmap holds their pixels premultiplied.
        const QImage read(QString::fromStdString(ModuleResourcePath(ProgramModule(), "PNG", c.id)));
        EXPECT_EQ(FromQt(read.size()), c.size) << c.id;
        EXPECT_EQ(ImageFromBitmap(image), read.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << c.id;
    }
    // Ids in the range that no window uses have no picture.
    for (int id : {207, 214, 215, 216, 218, 219, 220, 227, 228, 231, 0, -3, 99999})
        EXPECT_TRUE(LoadResourcePng(ProgramModule(), id).isNull()) << id;
}

TEST(ResourceImagesTest, OnlyTheProgramModuleHoldsPictures) {
    EXPECT_TRUE(LoadResourcePng(0, 206).isNull());
    const ModuleHandle other = RegisterModule("/usr/lib/some-other-library.so");
    ASSERT_NE(other, ProgramModule());
    EXPECT_TRUE(LoadResourcePng(other, 206).isNull());
    EXPECT_TRUE(LoadImageSource(ImageSource(other, 206)).isNull());
}

TEST(ResourceImagesTest, ImageSourcesNameTheProgramsPictures) {
    const ModuleHandle m = ProgramModule();
    EXPECT_EQ(ImageSource(m, 213), "res://" + std::to_string(m) + "/PNG/213");
    EXPECT_EQ(ImageSource(7, 128, "ICON"), "res://7/ICON/128");
    // A source that names no module, or does not parse, is never taken for a file path.
    for (const char* source : {"res://0/PNG/206", "RES://0/PNG/206", "res://", "res://x/PNG/1"})
        EXPECT_TRUE(LoadImageSource(source).isNull()) << source;
}

TEST(ResourceImagesTest, SourcesLoadFromResourcesAndFiles) {
    const Bitmap byId = LoadResourcePng(ProgramModule(), 226);
    ASSERT_FALSE(byId.isNull());
    EXPECT_EQ(LoadImageSource(ImageSource(ProgramModule(), 226)), byId);
    // The type is compared without regard to case, as the scheme is.
    std::string lower = ImageSource(ProgramModule(), 226, "png");
    lower.replace(0, 6, "RES://");
    EXPECT_EQ(LoadImageSource(lower), byId);
    EXPECT_TRUE(LoadImageSource(ImageSource(ProgramModule(), 226, "BMP")).isNull());

    test::TempDir dir;
    const std::string path = dir.file("copy.png");
    ASSERT_TRUE(ImageFromBitmap(byId).save(QString::fromStdString(path), "PNG"));
    EXPECT_EQ(LoadImageSource(path), byId);
    EXPECT_TRUE(LoadImageSource(dir.file("missing.png")).isNull());
    ASSERT_TRUE(test::WriteFile(dir.file("broken.png"), "not a picture"));
    EXPECT_TRUE(LoadImageSource(dir.file("broken.png")).isNull());
    EXPECT_TRUE(LoadImageSource("").isNull());
}

TEST(ResourceImagesTest, TheIconHasADrawingForEverySize) {
    struct Case {
        int asked;
        int got;
    };
    const Case cases[] = {{16, 16}, {32, 32}, {20, 20}, {48, 48}, {256, 256}, {300, 256}};
    for (const Case& c : cases) {
        const Bitmap image = LoadIconImage(IDI_PROGRAM, c.asked);
        ASSERT_FALSE(image.isNull()) << c.asked;
        EXPECT_EQ(image.size(), Size(c.got, c.got)) << c.asked;
    }
    EXPECT_TRUE(LoadIconImage(127, 32).isNull());
    EXPECT_TRUE(LoadIconImage(IDI_PROGRAM, 0).isNull());
    const auto drawing = [](int size) {
        return QImage(QStringLiteral(":/res/ICON/128/%1.png").arg(size))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The own 16 px drawing is used, not the 256 px one scaled down; 20 px is the 32 px
    // drawing scaled down smoothly.
    EXPECT_EQ(ImageFromBitmap(LoadIconImage(IDI_PROGRAM, 16)), drawing(16));
    EXPECT_EQ(ImageFromBitmap(LoadIconImage(IDI_PROGRAM, 20)),
              drawing(32).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    const QIcon icon = LoadProgramIcon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 6);
    ASSERT_TRUE(ApplyProgramIcon());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 6);
}

}  // namespace
}  // namespace kov

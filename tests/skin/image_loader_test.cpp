#include "skin/engine/image_loader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QBuffer>
#include <QImage>

#include "skin/engine/package_store.h"
#include "skin/skin_host.h"
#include "support/qt_test_app.h"
#include "winapi/module.h"

namespace kov::vantle {
namespace {

// Returns PNG-encoded bytes of a w by h picture filled with one colour. The same bytes serve both
// as files on disk and as package entries.
QByteArray Png(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes a zip holding the single entry `name` and reports any failure as false. If adding the
// entry fails, the source is freed and the archive is discarded, so no half-written package is
// left behind.
bool ZipOne(const std::string& path, const std::string& name, const QByteArray& data) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    // With freep 0, libzip does not copy or free the buffer, so `data` must stay alive until
    // zip_close, which reads it.
    zip_source_t* src = zip_source_buffer(za, data.constData(), data.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, 0) < 0) {
        zip_source_free(src);
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

TEST(ImageLoader, ResourcesComeFromTheModulesEmbeddedPictures) {
    ZipPackageStore store;
    ImageLoader loader(&store);
    const std::string module = std::to_string(ProgramModule());
    // Without the window layer no module can be resolved.
    EXPECT_TRUE(loader.Load("res://" + module + "/PNG/9213").isNull());
    loader.SetHost(ProgramSkinHost());
    EXPECT_EQ(loader.Load("res://" + module + "/PNG/9213").size(), Size(240, 26));
    // The scheme is matched without regard to case.
    EXPECT_EQ(loader.Load("RES://" + module + "/PNG/9212").size(), Size(120, 150));
    EXPECT_TRUE(loader.Load("res://" + module + "/PNG/9999").isNull());
    // A ".." segment, a module number that names no module, and a source with no id part are each
    // refused with a null picture.
    EXPECT_TRUE(loader.Load("res://" + module + "/../PNG/9213").isNull());
    EXPECT_TRUE(
        loader.Load("res://" + std::to_string(ProgramModule() + 1000) + "/PNG/9213").isNull());
    EXPECT_TRUE(loader.Load("res://" + module + "/PNG").isNull());
    // Module 0 is no module, and a source with the scheme is never read as a file.
    EXPECT_TRUE(loader.Load("res://0/PNG/9213").isNull());
    EXPECT_TRUE(loader.Load("res://").isNull());
}

TEST(ImageLoader, FilesComeFromDiskThenFromThePackages) {
    test::TempDir dir;
    const std::string skin = dir.file("config/skin");
    ASSERT_TRUE(test::WriteFile(skin + "/disk.png", Png(3, 4, Qt::red).toStdString()));
    ASSERT_TRUE(test::WriteFile(skin + "/both.png", Png(5, 5, Qt::red).toStdString()));
    ASSERT_TRUE(ZipOne(skin + "/skin.ui", "packed.png", Png(6, 7, Qt::blue)));
    ZipPackageStore store;
    ASSERT_EQ(store.Mount(0, skin + "/skin.ui"), 1);
    ImageLoader loader(&store);
    loader.SetSkinFolder(skin);
    EXPECT_EQ(loader.Load("disk.png").size(), Size(3, 4));
    // packed.png exists only inside skin.ui, so it must come from the package. A full path under
    // the skin folder resolves to the same entry.
    EXPECT_EQ(loader.Load("packed.png").size(), Size(6, 7));
    EXPECT_EQ(loader.Load(skin + "/packed.png").size(), Size(6, 7));
    EXPECT_EQ(loader.Load(skin + "/disk.png").size(), Size(3, 4));
    EXPECT_TRUE(loader.Load("missing.png").isNull());
    EXPECT_TRUE(loader.Load("").isNull());
    // Not a picture, and a folder, are no image.
    ASSERT_TRUE(test::WriteFile(skin + "/text.png", "not a png"));
    EXPECT_TRUE(loader.Load("text.png").isNull());
    // A folder path gives a null picture rather than an error.
    EXPECT_TRUE(loader.Load(dir.path()).isNull());
    // Pictures are kept until the skin changes.
    ASSERT_TRUE(test::WriteFile(skin + "/disk.png", Png(9, 9, Qt::red).toStdString()));
    EXPECT_EQ(loader.Load("disk.png").size(), Size(3, 4));
    // Only after ClearCache is the rewritten 9 by 9 file read again.
    loader.ClearCache();
    EXPECT_EQ(loader.Load("disk.png").size(), Size(9, 9));
}

TEST(ImageLoader, APictureThatClaimsAHugeSizeIsRefused) {
    test::TempDir dir;
    QByteArray png = Png(1, 1, Qt::red);
    // The IHDR chunk's width and height (big-endian, at bytes 16-23) say 60000 x 60000.
    const char huge[8] = {0, 0, char(0xEA), 0x60, 0, 0, char(0xEA), 0x60};
    png.replace(16, 8, QByteArray(huge, 8));
    ASSERT_TRUE(test::WriteFile(dir.file("huge.png"), png.toStdString()));
    ZipPackageStore store;
    ImageLoader loader(&store);
    EXPECT_TRUE(loader.Load(dir.file("huge.png")).isNull());
}

}  // namespace
}  // namespace kov::vantle

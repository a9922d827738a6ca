/*
 * Tests the skin engine loader. LoadSkinEngine opens libvantle.so from a base folder, refuses a
 * file without the engine's entry points and, on success, selects the library as the process's
 * engine. GetSkinEngine, GetRichTextFactory and GetSkinEngineServices then report it, and
 * UseSkinEngine(nullptr) clears the selection. Every failed load must leave all three getters null
 * so the program keeps plain windows, and ShowSkinMessageBox must still work with no engine. The
 * fixture clears the selection around each test, so an engine selected elsewhere cannot leak in.
 */
#include "skin/skin_loader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include <filesystem>

#include "config/paths.h"
#include "config/skin_services.h"
#include "skin/skin_test_support.h"
#include "support/qt_test_app.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// Leaves the process without an engine for the test, and puts the test engine back after.
class WithoutEngine : public ::testing::Test {
protected:
    void SetUp() override { UseSkinEngine(nullptr); }
    void TearDown() override { UseSkinEngine(nullptr); }
};

using SkinLoader = WithoutEngine;

// The library object exposes the engine, the rich-text factory and the message-box support, and
// selecting it makes the global getters return those same pointers.
TEST_F(SkinLoader, FindsTheLibraryInTheBaseFolder) {
    const SkinEngineLibrary* lib = LoadSkinEngine(test::SkinBaseFolder());
    ASSERT_NE(lib, nullptr);
    // The recorded file is the given folder joined with the fixed library name.
    EXPECT_EQ(lib->file, test::SkinBaseFolder() + "/libvantle.so");
    EXPECT_NE(lib->engine, nullptr);
    EXPECT_NE(lib->richText, nullptr);
    EXPECT_NE(lib->messageBoxes, nullptr);
    EXPECT_EQ(CurrentSkinEngineLibrary(), lib);
    EXPECT_EQ(GetSkinEngine(), lib->engine);
    EXPECT_EQ(GetRichTextFactory(), lib->richText);
    // Configuration and start-up see the same engine.
    EXPECT_EQ(GetSkinEngineServices(), lib->engine->Services());
    ASSERT_NE(GetSkinEngineServices()->GetPackageStore(), nullptr);
    EXPECT_NE(GetSkinEngineServices()->CreateXmlDocument(), nullptr);
    // The same file is loaded once.
    EXPECT_EQ(LoadSkinEngine(test::SkinBaseFolder() + "/."), lib);
    // Deselecting clears the engine and also the services that configuration code reaches through
    // GetSkinEngineServices.
    UseSkinEngine(nullptr);
    EXPECT_EQ(GetSkinEngine(), nullptr);
    EXPECT_EQ(GetSkinEngineServices(), nullptr);
}

// Three failures: a folder without the library, an empty folder path, and a file with the right
// name that is not a shared library. None of them may select an engine.
TEST_F(SkinLoader, NoLibraryOrAWrongOneLeavesThePlainWindows) {
    test::TempDir empty;
    EXPECT_EQ(LoadSkinEngine(empty.path()), nullptr);
    EXPECT_EQ(LoadSkinEngine(""), nullptr);

    // The file has the expected name but holds plain text, so loading it as a shared library must
    // fail.
    test::TempDir garbage;
    ASSERT_TRUE(test::WriteFile(garbage.file("libvantle.so"), "not a library"));
    EXPECT_EQ(LoadSkinEngine(garbage.path()), nullptr);

    EXPECT_EQ(GetSkinEngine(), nullptr);
    EXPECT_EQ(GetRichTextFactory(), nullptr);
    EXPECT_EQ(GetSkinEngineServices(), nullptr);
}

// Puts a real shared library that lacks the engine's entry points under the expected name. The
// candidates are tried in turn, and the test is skipped rather than failed on machines where
// neither exists.
TEST_F(SkinLoader, ALibraryWithoutTheEntryPointsIsRefused) {
    test::TempDir other;
    std::error_code ec;
    bool copied = false;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/libpugixml.so.1", "/usr/lib/x86_64-linux-gnu/libzip.so.4"}) {
        // copy_file reports failure through ec without throwing, so a missing candidate just moves
        // on to the next.
        if (std::filesystem::copy_file(lib, other.file("libvantle.so"), ec) && !ec) {
            copied = true;
            break;
        }
    }
    if (!copied)
        GTEST_SKIP() << "no shared library without the entry points found to stand in";
    // The file loads as a library but is refused, and no engine is selected.
    EXPECT_EQ(LoadSkinEngine(other.path()), nullptr);
    EXPECT_EQ(GetSkinEngine(), nullptr);
}

// BaseFolderOf with 1 goes one folder up from the program's own folder. The paths are compared
// after canonical because they are spelled differently.
TEST_F(SkinLoader, TheProgramsLibraryIsTheOneAboveItsFolder) {
    // The test program lives in bin/ of the build root, where the library is.
    const std::string base = BaseFolderOf(ProgramModule(), 1);
    ASSERT_EQ(std::filesystem::canonical(base), std::filesystem::canonical(test::SkinBaseFolder()));
    const SkinEngineLibrary* lib = LoadProgramSkinEngine();
    ASSERT_NE(lib, nullptr);
    // A second call returns the same library object instead of loading it again.
    EXPECT_EQ(LoadProgramSkinEngine(), lib);
}

// Runs the message box while WhileModal's inspector reads the plain Qt box that is shown and
// clicks OK. The markup between [.] and [/.] must be stripped from the text, the title must pass
// through unchanged, and MB_ICONWARNING must become QMessageBox::Warning.
TEST_F(SkinLoader, WithoutTheEngineAPlainMessageBoxStillShowsTheTextWithoutMarkup) {
    QString shownText, shownTitle;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int answer = 0;
    test::WhileModal(
        [&] {
            answer = ShowSkinMessageBox(0, "[.]color=rgb(1,2,3)[/.]U盘被写保护", "KovU盘鉴定器",
                                        MB_ICONWARNING);
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            shownTitle = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
    // The answer is IDOK because the inspector clicked the box's Ok button.
    EXPECT_EQ(shownText, "U盘被写保护");
    EXPECT_EQ(shownTitle, "KovU盘鉴定器");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(answer, IDOK);
}

}  // namespace
}  // namespace kov

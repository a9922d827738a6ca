// The set-up steps: AttachSkin's frame options and styles, SetupCaption with and without
// the skin's caption bar, the table of dialog classes, and plain windows without the engine.
#include "widgets/skin_setup.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/recording_skin_engine.h"
#include "support/test_dialogs.h"
#include "widgets/plain_controls.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

using test::RecordingSkinEngine;

// The expected rows are matched to kDialogClasses by position, so the table's order is part of
// what is tested; swapping two entries fails even if both are correct.
TEST(SkinSetupTest, DialogClassesCarryTheirFrameStylesAndCaptionFlags) {
    // Top-level and modal classes carry frame style 9 and caption flags. Pages carry style 0, no
    // caption and no centring. Only CCancelConfirmDlg has a second, later set of caption flags.
    struct Case {
        const char* name;
        int templateId;
        DialogKind kind;
        int frameStyle;
        bool hasCaption;
        CaptionFlags caption;
        bool hasLater;
        CaptionFlags later;
        Centring centring;
    };
    const Case cases[] = {
        {"CMainDlg", 129, DialogKind::TopLevel, 9, true, {1, 0, 1}, false, {}, Centring::WorkArea},
        {"CNoUDiskDlg", 201, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
        {"CCheckingUDiskDlg", 202, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
        {"CCheckedShrinkUDiskDlg", 215, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
        {"CCheckedFullDiskDlg", 216, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
        {"CFailedCheckedDlg", 214, DialogKind::Page, 0, false, {}, false, {}, Centring::None},
        {"CEducationRiskDlg",
         228,
         DialogKind::Modal,
         9,
         true,
         {1, 0, 0},
         false,
         {},
         Centring::Owner},
        {"CCancelConfirmDlg",
         227,
         DialogKind::Modal,
         9,
         true,
         {1, 0, 0},
         true,
         {0, 0, 0},
         Centring::Owner},
    };
    // Equal sizes mean a class added to the table without a row here fails the test before any
    // field is compared.
    ASSERT_EQ(std::size(cases), std::size(kDialogClasses));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const DialogClassSettings& s = kDialogClasses[i];
        EXPECT_STREQ(s.className, c.name);
        EXPECT_EQ(s.templateId, c.templateId) << c.name;
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.frameStyle, c.frameStyle) << c.name;
        EXPECT_EQ(s.hasCaption, c.hasCaption) << c.name;
        EXPECT_EQ(s.caption, c.caption) << c.name;
        EXPECT_EQ(s.hasLaterCaption, c.hasLater) << c.name;
        EXPECT_EQ(s.laterCaption, c.later) << c.name;
        EXPECT_EQ(s.centring, c.centring) << c.name;
        // The lookup by template id must return the address of the table entry itself, not an
        // equal copy elsewhere.
        EXPECT_EQ(FindDialogClass(c.templateId), &s) << c.name;
    }
    // A template id with no class gives a null pointer.
    EXPECT_EQ(FindDialogClass(4242), nullptr);
    // The dialog wrapper for IDD_CANCEL_CONFIRM finds its settings through the same table, landing
    // on the eighth entry, template 227.
    EXPECT_EQ(test::TemplateDlg<IDD_CANCEL_CONFIRM>::ClassSettings(), &kDialogClasses[7]);
}

class SkinSetupEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Only a created main window is destroyed; a test that stops before Create leaves the
        // handle zero.
        if (main.m_hWnd)
            DestroyWindow(main.m_hWnd);
        test::PumpPending();
    }
    RecordingSkinEngine engine;
    RecordingSkinEngine::Use use{&engine};
    test::TemplateDlg<IDD_MAIN> main;
};

TEST_F(SkinSetupEngineTest, AttachSetsFrameOptionsThenStyleNineThenTheFinalStyle) {
    ASSERT_NE(main.Create(0), 0u);
    test::TemplateDlg<IDD_READY_PAGE> page;
    ASSERT_NE(page.Create(main.m_hWnd), 0u);
    // Clearing the log drops the calls made while creating the windows, so only AttachSkin's own
    // calls are compared.
    engine.log.clear();
    EXPECT_TRUE(AttachSkin(page.m_hWnd, 0));
    // Every attach logs frame options 1 1 and then frame style 9 before the requested style, so
    // the page ends at 0, and main logs style 9 twice.
    EXPECT_EQ(engine.log, (std::vector<std::string>{"attach", "frame options 1 1", "frame style 9",
                                                    "frame style 0"}));
    engine.log.clear();
    EXPECT_TRUE(AttachSkin(main.m_hWnd, 9));
    EXPECT_EQ(engine.log, (std::vector<std::string>{"attach", "frame options 1 1", "frame style 9",
                                                    "frame style 9"}));
    // With the engine the window keeps its skinned frameless look.
    EXPECT_TRUE(WidgetFromHandle(main.m_hWnd)->windowFlags() & Qt::FramelessWindowHint);
    // A null window is refused with false.
    EXPECT_FALSE(AttachSkin(0, 9));
}

TEST_F(SkinSetupEngineTest, CaptionTakesTheProgramNameAndTheFlags) {
    ASSERT_NE(main.Create(0), 0u);
    ASSERT_TRUE(AttachSkin(main.m_hWnd, 9));
    engine.log.clear();
    SetWindowText(main.m_hWnd, "before");
    // The caption call logs the three flags and replaces the earlier window text with the program
    // title, both on the window and on its caption bar child.
    EXPECT_TRUE(SetupCaption(main.m_hWnd, CaptionFlags{1, 0, 1}));
    EXPECT_EQ(engine.log, (std::vector<std::string>{"caption flags 1 0 1"}));
    EXPECT_EQ(GetWindowText(main.m_hWnd), LoadString(IDS_APP_TITLE));
    EXPECT_EQ(GetWindowText(GetDlgItem(main.m_hWnd, kCaptionBarId)), LoadString(IDS_APP_TITLE));
    engine.log.clear();
    // Changing only the flags logs one entry and touches no text.
    EXPECT_TRUE(SetCaptionFlags(main.m_hWnd, CaptionFlags{0, 0, 0}));
    EXPECT_EQ(engine.log, (std::vector<std::string>{"caption flags 0 0 0"}));
}

TEST_F(SkinSetupEngineTest, WithoutTheCaptionBarNothingHappens) {
    // With caption bars turned off in the recording engine, both caption calls return false, log
    // nothing and leave the text as set.
    engine.captionBars = false;
    ASSERT_NE(main.Create(0), 0u);
    ASSERT_TRUE(AttachSkin(main.m_hWnd, 9));
    SetWindowText(main.m_hWnd, "before");
    engine.log.clear();
    EXPECT_FALSE(SetupCaption(main.m_hWnd, CaptionFlags{1, 0, 1}));
    EXPECT_FALSE(SetCaptionFlags(main.m_hWnd, CaptionFlags{0, 0, 0}));
    EXPECT_TRUE(engine.log.empty());
    EXPECT_EQ(GetWindowText(main.m_hWnd), "before");
}

// Without the engine the windows stay plain: the top-level ones take the window system's
// frame, the controls draw their texts without the markup block, and no caption is set.
TEST(SkinSetupPlainTest, WindowsStayPlainAndUsable) {
    UseSkinEngine(nullptr);
    test::TemplateDlg<IDD_MAIN> main;
    ASSERT_NE(main.Create(0), 0u);
    test::TemplateDlg<IDD_NORMAL_PAGE> page;
    ASSERT_NE(page.Create(main.m_hWnd), 0u);

    // The template's window starts frameless. AttachSkin fails without an engine but clears that
    // hint, which hands the window the window system's frame.
    EXPECT_TRUE(WidgetFromHandle(main.m_hWnd)->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(AttachSkin(main.m_hWnd, 9));
    EXPECT_FALSE(WidgetFromHandle(main.m_hWnd)->windowFlags() & Qt::FramelessWindowHint);
    // The caption set-up fails, so the title stays the template's text rather than the program
    // title.
    EXPECT_FALSE(SetupCaption(main.m_hWnd, CaptionFlags{1, 0, 1}));
    EXPECT_EQ(GetWindowText(main.m_hWnd), "KovU盘鉴定器");  // the template's

    EXPECT_FALSE(AttachSkin(page.m_hWnd, 0));
    // Labels 1001, 1028, 1014, the link 1016 and the buttons 1029, 1012: six controls;
    // asking again takes none twice.
    EXPECT_EQ(PresentControlsPlainly(page.m_hWnd), 6);
    // The texts stay as the program set them.
    EXPECT_EQ(GetWindowText(GetDlgItem(page.m_hWnd, IDC_BACK)), "[.]color=rgb(77,87,98)[/.]返回");
    DestroyWindow(main.m_hWnd);
    test::PumpPending();
}

}  // namespace
}  // namespace kov

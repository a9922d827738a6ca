// The desktop program's windows as an unprivileged desktop user runs them, over the system's
// disk service: the user's ext4 volume is listed, a check unmounts it, opens it through the
// service, judges it and the volume is mounted again; a refused authorization brings the
// message that says so and the ready page stays.
//
// These run only inside a process of the desktop user, which the checker's tests start
// (tests/cli/desktop_user_check_test.cpp: they make the user, its polkit rule and its volume,
// and look at the volume afterwards). KOV_TEST_DESKTOP_DEVICE names the volume's device and
// KOV_TEST_DESKTOP_EXPECT what the test expects of the check: "checked" or "refused".
#include <gtest/gtest.h>

#include <cstdlib>

#include "drives/disk_service.h"
#include "resources/strings.h"
#include "skin/markup.h"
#include "support/main_dlg_fixture.h"

namespace kov {
namespace {

class DesktopUserProgram : public test::MainWindowTest {
protected:
    void SetUp() override {
        const char* device = std::getenv("KOV_TEST_DESKTOP_DEVICE");
        const char* expect = std::getenv("KOV_TEST_DESKTOP_EXPECT");
        if (!device || !expect)
            GTEST_SKIP() << "runs as the desktop user, started by the checker's DesktopUserCheck "
                            "tests";
        m_device = device;
        m_expect = expect;
        // As the program's entry does before its first drive list.
        ASSERT_EQ(SetUpDiskAccess(), DiskAccess::Service) << "the disk service does not answer";
        MainWindowTest::SetUp();
    }

    // The user's volume as the drive list has it, once it is listed (and mounted).
    const UDiskInfo* Listed() const {
        const UDiskInfoList& list = UDiskInfoList::Instance();
        for (int i = 0; i < list.GetCount(); ++i) {
            if (list.GetAt(i)->device == m_device)
                return list.GetAt(i);
        }
        return nullptr;
    }

    std::string m_device;
    std::string m_expect;
};

TEST_P(DesktopUserProgram, ChecksThroughTheDiskService) {
    ASSERT_TRUE(test::PumpUntil([&] { return Listed() != nullptr; }, 30000))
        << "the volume was not listed";
    const UDiskInfo before = *Listed();
    EXPECT_EQ(before.fileSystem, "ext4");
    EXPECT_EQ(before.label, "KOVCHECK");
    EXPECT_GT(before.totalClusters, 0u);
    Ready().Refresh();
    EXPECT_NE(
        test::ShownText(Page(PAGE_READY), IDC_TITLE).find(std::string(1, before.letter) + ":"),
        std::string::npos);
    StartAndAccept();
    if (m_expect == "checked") {
        ASSERT_TRUE(WaitForPage(PAGE_NORMAL)) << "page " << CurrentPage();
        // Mounted again: the service says so, and the drive list follows.
        EXPECT_TRUE(test::PumpUntil([&] { return Listed() != nullptr; }, 30000))
            << "the volume did not come back";
        EXPECT_EQ(JournalsLeft(), 0u);
    } else {
        std::string shown;
        m_modals.Expect([&](const test::ModalSeen& box) {
            shown = box.text;
            test::AcceptMessageBox(box.widget);
        });
        ASSERT_TRUE(test::PumpUntil([&] { return m_modals.Pending() == 0; }, test::kRunLimitMs))
            << "no message box";
        EXPECT_EQ(shown, StripMarkup(LoadString(IDS_NEEDS_AUTHORIZATION)));
        EXPECT_EQ(CurrentPage(), PAGE_READY);
        EXPECT_NE(Listed(), nullptr) << "the volume was left unmounted";
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Plain, DesktopUserProgram, ::testing::Values(false));

}  // namespace
}  // namespace kov

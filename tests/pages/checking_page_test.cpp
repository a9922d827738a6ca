// The checking page in the real program: start, risk notice, the worker's progress, and what
// the end of each run leads to (result pages with their data, the ready page with the right
// message box, the failed page), with simulated drives whose content must survive every run.
#include "pages/checking_page.h"

#include <gtest/gtest.h>

#include "pages/failed_page.h"
#include "pages/normal_result_page.h"
#include "pages/result_actions.h"
#include "pages/shrunk_result_page.h"
#include "resources/strings.h"
#include "support/main_dlg_fixture.h"

namespace kov {
namespace {

using test::ModalSeen;

TEST(EndOfRun, EveryOutcomeHasItsCommandAndMessage) {
    struct Case {
        int outcome;
        int shrunk;
        std::uint32_t command;
        int message;
        UINT flags;
    } cases[] = {
        {CHECK_OK, 0, PAGECMD_SHOW_NORMAL, 0, 0},
        {CHECK_OK, 1, PAGECMD_SHOW_SHRUNK, 0, 0},
        {CHECK_CANCELLED, 0, PAGECMD_SHOW_READY, 0, 0},
        {CHECK_LOCK_FAILED, 0, PAGECMD_SHOW_READY, IDS_DRIVE_IN_USE, MB_ICONERROR},
        {CHECK_OPEN_FAILED, 0, PAGECMD_SHOW_FAILED, 0, 0},
        {CHECK_WRITE_PROTECTED, 0, PAGECMD_SHOW_READY, IDS_WRITE_PROTECTED, MB_ICONERROR},
        {CHECK_IO_ERROR, 0, PAGECMD_SHOW_FAILED, 0, 0},
        {CHECK_NO_GEOMETRY, 0, PAGECMD_SHOW_READY, IDS_UNREADABLE, MB_ICONERROR},
        {CHECK_TOO_SMALL, 0, PAGECMD_SHOW_READY, IDS_TOO_SMALL, MB_ICONWARNING},
        // Refused by the user or the system before anything was written: the ready page stays.
        {CHECK_NOT_AUTHORIZED, 0, PAGECMD_SHOW_READY, IDS_NEEDS_AUTHORIZATION, MB_ICONWARNING},
        {CHECK_NO_ACCESS, 0, PAGECMD_SHOW_READY, IDS_NEEDS_DISK_ACCESS, MB_ICONWARNING},
        {2, 0, PAGECMD_SHOW_FAILED, 0, 0},  // never produced: whatever else comes is a failure
        {5, 0, PAGECMD_SHOW_FAILED, 0, 0},
        {-1, 0, PAGECMD_SHOW_FAILED, 0, 0},
    };
    for (const Case& c : cases) {
        const EndOfRun action = EndOfRunFor(c.outcome, c.shrunk);
        EXPECT_EQ(action.command, c.command) << c.outcome;
        EXPECT_EQ(action.messageId, c.message) << c.outcome;
        EXPECT_EQ(action.messageFlags, c.flags) << c.outcome;
    }
}

// A run that could not write its recovery journal put back what it had changed: no drive came
// loose, so it is no failed page; with blocks it could not put back, it is.
TEST(EndOfRun, AJournalThatCannotBeWrittenIsSaidSo) {
    struct Case {
        const char* name;
        std::size_t unrestored;
        const char* deviceError;
        std::uint32_t command;
        int message;
    } cases[] = {
        {"journal not made", 0, "cannot write the recovery journal: /x: not a folder",
         PAGECMD_SHOW_READY, IDS_JOURNAL_UNWRITABLE},
        {"journal failed during the run", 0, "cannot write the recovery journal /x/1-1.journal",
         PAGECMD_SHOW_READY, IDS_JOURNAL_UNWRITABLE},
        {"journal failed, blocks not back", 3, "cannot write the recovery journal /x/1-1.journal",
         PAGECMD_SHOW_FAILED, 0},
        {"a read or write failed", 0, "", PAGECMD_SHOW_FAILED, 0},
    };
    for (const Case& c : cases) {
        CUDiskCheck run;
        run.m_result = CHECK_IO_ERROR;
        run.m_unrestored = c.unrestored;
        run.m_deviceError = c.deviceError;
        const EndOfRun action = EndOfRunOf(run);
        EXPECT_EQ(action.command, c.command) << c.name;
        EXPECT_EQ(action.messageId, c.message) << c.name;
    }
}

using CheckingPageTest = test::MainWindowTest;

// The journal folder cannot take the journal (a file where the folder should be): the run
// stops before it changes a block, and the ready page says why instead of the failed page's
// "the drive may have come loose".
TEST_P(CheckingPageTest, AJournalThatCannotBeWrittenSendsBackToTheReadyPageSayingSo) {
    ASSERT_TRUE(test::WriteFile(m_dir.file("journals"), "a file, not a folder"));
    const std::string drive = SimDrive("no-journal", "reported=64M");
    const std::uint64_t before = FillDrive(drive);
    PlugIn({drive});
    StartAndAccept();
    std::string said;
    m_modals.Expect([&](const ModalSeen& box) {
        said = box.text;
        test::AcceptMessageBox(box.widget);
    });
    ASSERT_TRUE(test::PumpUntil([&] { return m_modals.Pending() == 0; }, test::kRunLimitMs))
        << "no message box";
    if (!Skinned()) {  // the skin's own box shows the text in its own way
        EXPECT_EQ(said, StripMarkup(LoadString(IDS_JOURNAL_UNWRITABLE)));
    }
    EXPECT_EQ(Checking().Worker().m_result, CHECK_IO_ERROR);
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(DigestOf(drive), before);
}

// A sound drive and a counterfeit one, each from the start button to its result page.
TEST_P(CheckingPageTest, ChecksEndOnTheResultPageWithTheRunsData) {
    struct Case {
        const char* name;
        const char* settings;
        int page;
        bool shrunk;
    } cases[] = {
        {"sound", "reported=1G,product=Sound 1G,latency=1ms", PAGE_NORMAL, false},
        {"counterfeit", "reported=8G,real=2G,module=2G,product=Counterfeit 8G,latency=1ms",
         PAGE_SHRUNK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drive = SimDrive(c.name, c.settings);
        const std::uint64_t before = FillDrive(drive);
        ASSERT_NE(before, 0u);
        PlugIn({drive});
        const char letter = LetterOf(drive);
        ASSERT_NE(letter, 0);
        ShotMain(std::string("ready-") + c.name);

        StartAndAccept();
        ASSERT_TRUE(WaitForPage(PAGE_CHECKING)) << "the checking page did not show";
        EXPECT_EQ(Checking().DriveLetter(), letter);
        EXPECT_EQ(UDiskInfoList::Instance().m_checkingLetter, letter);
        ASSERT_TRUE(WaitForMovingProgress()) << "the progress bar did not move";
        ShotMain(std::string("checking-") + c.name);

        ASSERT_TRUE(WaitForPage(c.page)) << "no result page; on page " << CurrentPage();
        const CUDiskCheck& worker = Checking().Worker();
        EXPECT_EQ(worker.m_result, CHECK_OK);
        EXPECT_EQ(worker.m_shrunk, c.shrunk ? 1 : 0);
        // The result page holds the run's letter and sizes.
        char shownLetter = 0;
        std::uint64_t measured = 0, nominal = 0;
        if (c.shrunk) {
            shownLetter = m_main->ShrunkPage()->Letter();
            measured = m_main->ShrunkPage()->Measured();
            nominal = m_main->ShrunkPage()->Nominal();
        } else {
            shownLetter = m_main->NormalPage()->Letter();
            measured = m_main->NormalPage()->Measured();
            nominal = m_main->NormalPage()->Nominal();
        }
        EXPECT_EQ(shownLetter, letter);
        EXPECT_EQ(measured, worker.m_realBytes);
        EXPECT_EQ(nominal, worker.m_nominalBytes);
        EXPECT_EQ(nominal, UDiskInfoList::Instance().FindByLetter(letter)->totalBytes);
        if (c.shrunk) {
            EXPECT_LE(measured, 2 * kGiB);
            EXPECT_GT(measured, 0u);
        } else {
            // Every sample kept: all the spacings up to the last sample.
            EXPECT_EQ(measured,
                      static_cast<std::uint64_t>(worker.m_spacing) * worker.m_sampleCount);
            EXPECT_LE(measured, nominal);
        }
        // The run is over: no letter under check, the bar back at 0, the blocks back.
        EXPECT_EQ(UDiskInfoList::Instance().m_checkingLetter, 0);
        EXPECT_EQ(Percent(), 0);
        EXPECT_EQ(DigestOf(drive), before) << "the drive's content changed";
        EXPECT_EQ(JournalsLeft(), 0u);
        ShotMain(std::string("result-") + c.name);

        // Back to the ready page for the next drive.
        ASSERT_TRUE(test::ClickControl(Page(c.page), IDC_BACK));
        ASSERT_TRUE(WaitForPage(PAGE_READY));
        PullOut(drive);
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(m_modals.Seen().size(), 2u) << "one risk notice per check, nothing else";
}

TEST_P(CheckingPageTest, DecliningTheRiskNoticeStartsNothing) {
    const std::string drive = SimDrive("declined", "reported=64M");
    PlugIn({drive});
    struct Way {
        const char* name;
        std::function<void(const ModalSeen&)> decline;
    } ways[] = {
        {"back button", [](const ModalSeen& n) { test::ClickControl(n.hwnd, IDC_BACK); }},
        {"Esc", [](const ModalSeen& n) { test::PressKey(n.widget, Qt::Key_Escape); }},
        {"close command", [](const ModalSeen& n) { n.widget->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        m_modals.Expect(way.decline);
        ASSERT_TRUE(test::ClickControl(Page(PAGE_READY), IDC_START));
        test::PumpPending();
        EXPECT_EQ(m_modals.Pending(), 0u) << "the risk notice was not shown";
        EXPECT_EQ(CurrentPage(), PAGE_READY);
        EXPECT_EQ(Checking().Worker().GetState(), THREAD_IDLE) << "a check was started";
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// Problems found before the test writes: back to the ready page with the right message box.
TEST_P(CheckingPageTest, RefusedDrivesReturnToTheReadyPageWithTheirMessage) {
    struct Case {
        const char* name;
        const char* settings;
        int outcome;
        int message;
        QMessageBox::Icon icon;
    } cases[] = {
        {"write-protected", "reported=64M,ro", CHECK_WRITE_PROTECTED, IDS_WRITE_PROTECTED,
         QMessageBox::Critical},
        {"in-use", "reported=64M,busy", CHECK_LOCK_FAILED, IDS_DRIVE_IN_USE, QMessageBox::Critical},
        {"no-geometry", "reported=64M,nogeometry", CHECK_NO_GEOMETRY, IDS_UNREADABLE,
         QMessageBox::Critical},
        {"too-small", "reported=1M", CHECK_TOO_SMALL, IDS_TOO_SMALL, QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drive = SimDrive(c.name, c.settings);
        const std::uint64_t before = FillDrive(drive);
        PlugIn({drive});
        bool readyUnderBox = false;
        StartAndAccept();
        m_modals.Expect([&](const ModalSeen& box) {
            // The page command went first: the ready page is back under the box.
            test::PumpPending();
            readyUnderBox = CurrentPage() == PAGE_READY;
            Shot(box.widget, std::string("message-") + c.name);
            EXPECT_EQ(box.title, LoadString(IDS_APP_TITLE));
            if (!Skinned()) {
                EXPECT_EQ(box.text, StripMarkup(LoadString(c.message)));
                EXPECT_EQ(box.icon, c.icon);
            }
            test::AcceptMessageBox(box.widget);
        });
        ASSERT_TRUE(test::PumpUntil([&] { return m_modals.Pending() == 0; }, test::kRunLimitMs))
            << "no message box";
        test::PumpPending();
        EXPECT_TRUE(readyUnderBox);
        EXPECT_EQ(CurrentPage(), PAGE_READY);
        EXPECT_EQ(Checking().Worker().m_result, c.outcome);
        EXPECT_EQ(UDiskInfoList::Instance().m_checkingLetter, 0);
        EXPECT_EQ(DigestOf(drive), before);
        PullOut(drive);
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// The drive cannot be opened, or a read fails: the failed page with the outcome.
TEST_P(CheckingPageTest, OpenFailureAndIoErrorShowTheFailedPage) {
    struct Case {
        const char* name;
        std::string drive;
        int outcome;
    } cases[] = {
        {"open-failure",
         std::string(kSimPrefix) + "reported=64M,file=" + m_dir.file("no such folder/drive.img"),
         CHECK_OPEN_FAILED},
        {"io-error", SimDrive("io-error", "reported=64M,fail_read=3"), CHECK_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlugIn({c.drive});
        const char letter = LetterOf(c.drive);
        StartAndAccept();
        ASSERT_TRUE(WaitForPage(PAGE_FAILED)) << "on page " << CurrentPage();
        EXPECT_EQ(m_main->FailedPage()->Outcome(), c.outcome);
        EXPECT_EQ(Checking().Worker().m_driveLetter, letter);
        ShotMain(std::string("failed-") + c.name);
        ASSERT_TRUE(test::ClickControl(Page(PAGE_FAILED), IDC_BACK));
        ASSERT_TRUE(WaitForPage(PAGE_READY));
        PullOut(c.drive);
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
    EXPECT_EQ(JournalsLeft(), 0u);
}

// The drive leaves the list between the start command and the switch to the checking page:
// no worker to wait for, so the page goes back at once and says the drive cannot be read.
TEST_P(CheckingPageTest, DriveGoneBeforeThePageShowsReturnsWithMessage152) {
    const std::string drive = SimDrive("gone", "reported=64M");
    PlugIn({drive});
    PageCommand start;
    start.command = PAGECMD_START_CHECK;
    start.letter = LetterOf(drive);
    ASSERT_TRUE(PostPageCommand(Page(PAGE_READY), start));
    // Pulled out before the posted command is handled.
    std::erase(m_drives, drive);
    ApplyEnvironment();
    m_main->OnDeviceChange({{DriveEvent::Kind::Removal, drive, drive, 0}});

    m_modals.Expect([&](const ModalSeen& box) {
        Shot(box.widget, "message-drive-gone");
        if (!Skinned()) {
            EXPECT_EQ(box.text, StripMarkup(LoadString(IDS_UNREADABLE)));
        }
        test::AcceptMessageBox(box.widget);
    });
    ASSERT_TRUE(test::PumpUntil([&] { return m_modals.Pending() == 0; })) << "no message box";
    test::PumpPending();
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_EQ(Checking().Worker().GetState(), THREAD_IDLE);
    EXPECT_EQ(UDiskInfoList::Instance().m_checkingLetter, 0);
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// Progress that comes after a confirmed cancellation, or that is not above 0, is not shown.
TEST_P(CheckingPageTest, ProgressBarTakesOnlyLiveValuesAboveZero) {
    const WindowHandle page = Page(PAGE_CHECKING);
    SendMessage(page, WM_CHECK_PROGRESS, 0, 37);
    EXPECT_EQ(Percent(), 37);
    SendMessage(page, WM_CHECK_PROGRESS, 0, 0);
    SendMessage(page, WM_CHECK_PROGRESS, 0, -5);
    EXPECT_EQ(Percent(), 37);
    SendMessage(page, WM_CHECK_PROGRESS, 0, 100);  // the bar never shows the end mark
    EXPECT_EQ(Percent(), 37);
    Checking().OnCancelConfirmed(0);
    SendMessage(page, WM_CHECK_PROGRESS, 0, 60);
    EXPECT_EQ(Percent(), 37);
    // A new start command clears the flag.
    PageCommand start;
    start.command = PAGECMD_START_CHECK;
    SendMessage(page, WM_PAGE_DATA, 0, reinterpret_cast<LPARAM>(&start));
    SendMessage(page, WM_CHECK_PROGRESS, 0, 60);
    EXPECT_EQ(Percent(), 60);
}

INSTANTIATE_TEST_SUITE_P(Look, CheckingPageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov

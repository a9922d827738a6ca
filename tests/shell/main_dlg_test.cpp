// The main window: its pages and the page commands, drive tracking, the close table during
// and outside a check with its exit codes, the skin reload, dragging, and the drive monitor
// it follows.
#include "shell/main_dlg.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "pages/cancel_confirm_dlg.h"
#include "pages/failed_page.h"
#include "pages/normal_result_page.h"
#include "pages/result_actions.h"
#include "pages/shrunk_result_page.h"
#include "resources/strings.h"
#include "support/main_dlg_fixture.h"
#include "winapi/drag.h"

namespace kov {
namespace {

using test::ModalSeen;
using MainDlgTest = test::MainWindowTest;

// Records the drive notices posted to the pages, as they are delivered.
class NoticeRecorder : public QObject {
public:
    NoticeRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~NoticeRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    struct Notice {
        WindowHandle page;
        UINT msg;
        LPARAM lParam;
    };
    std::vector<Notice> notices;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType()) {
            const MSG& m = static_cast<WindowMessageEvent*>(e)->message;
            if (m.message == WM_UDISK_ARRIVED || m.message == WM_UDISK_REMOVED)
                notices.push_back({m.hwnd, m.message, m.lParam});
        }
        return false;
    }
};

TEST_P(MainDlgTest, IsTheMainWindowWithFivePagesAndTheReadyOneShown) {
    EXPECT_EQ(g_hMainWnd, Main());
    EXPECT_EQ(FindWindow(kMainWindowClass), Main());
    EXPECT_EQ(GetClientRect(Main()).size(), Size(422, 412));
    // Centred on the work area (a plain frame of the window system may shift it by its border).
    const QPoint offset = ToQt(GetWindowRect(Main()).center()) -
                          QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    EXPECT_EQ(GetWindowText(Main()), LoadString(IDS_APP_TITLE));
    EXPECT_FALSE(WidgetFromHandle(Main())->windowIcon().isNull());

    ASSERT_EQ(m_main->Pages().size(), 5u);
    const int templates[] = {IDD_READY_PAGE, IDD_CHECKING_PAGE, IDD_SHRUNK_PAGE, IDD_NORMAL_PAGE,
                             IDD_FAILED_PAGE};
    for (int i = 0; i < 5; ++i) {
        const WindowHandle page = Page(i);
        ASSERT_TRUE(IsWindow(page)) << i;
        EXPECT_EQ(GetParent(page), Main());
        auto* dialog = dynamic_cast<CDialogBase*>(WindowManager::Instance().Object(page));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->TemplateId(), templates[i]);
        EXPECT_EQ(WidgetFromHandle(page)->geometry(), QRect(0, 25, 422, 387)) << i;
        EXPECT_EQ(IsWindowVisible(page), i == PAGE_READY) << i;
    }
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_EQ(m_main->GetPage(5), 0u);
    EXPECT_EQ(m_main->GetPage(-1), 0u);
    EXPECT_TRUE(m_main->IsFollowingDrives()) << "the drive monitor did not start";
}

// No drive, then one arriving, then a second: the layouts follow without a click.
TEST_P(MainDlgTest, LayoutFollowsTheDrivesAsTheyComeAndGo) {
    const WindowHandle ready = Page(PAGE_READY);
    const WindowHandle title = GetDlgItem(ready, IDC_TITLE);
    EXPECT_EQ(GetWindowText(title), LoadString(IDS_NO_DRIVE_TITLE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ready, IDC_START)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(ready, IDC_OTHER_DRIVE)));
    EXPECT_EQ(GetClientRect(title).size(), Size(289, 26));
    ShotMain("ready-no-drive");

    const std::string first = SimDrive("first", "reported=64M,vendor=Generic ,product=Flash Disk");
    PlugIn({first});
    const char letter = LetterOf(first);
    ASSERT_NE(letter, 0);
    const std::string item = std::string(1, letter) + ":[Generic Flash Disk]";
    EXPECT_EQ(GetWindowText(title), FormatString(LoadString(IDS_READY_TITLE), {item}));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ready, IDC_START)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(ready, IDC_OTHER_DRIVE)));
    EXPECT_EQ(Ready().SelectedLetter(), letter);
    ShotMain("ready-one-drive");

    const std::string second = SimDrive("second", "reported=64M,vendor=,product=Second");
    PlugIn({second});
    const WindowHandle link = GetDlgItem(ready, IDC_OTHER_DRIVE);
    ASSERT_TRUE(IsWindowVisible(link));
    const int width = GetClientRect(title).width();
    EXPECT_EQ(WidgetFromHandle(link)->geometry(), QRect(width + 61, 23, 70, 20));
    EXPECT_EQ(Ready().SelectedLetter(), letter) << "the selection stays";
    ShotMain("ready-two-drives");

    // The selected drive goes: the other one is taken, and the link goes with the second drive.
    PullOut(first);
    const char other = LetterOf(second);
    EXPECT_EQ(Ready().SelectedLetter(), other);
    EXPECT_EQ(GetWindowText(title),
              FormatString(LoadString(IDS_READY_TITLE), {std::string(1, other) + ":[Second]"}));
    EXPECT_FALSE(IsWindowVisible(link));
    PullOut(second);
    EXPECT_EQ(GetWindowText(title), LoadString(IDS_NO_DRIVE_TITLE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ready, IDC_START)));
}

// One notice naming two volumes passes only the lowest letter on, to every page; the list
// holds both. A removal reaches every page without a look at what was removed.
TEST_P(MainDlgTest, NoticesReachEveryPageWithTheLowestArrivedLetter) {
    NoticeRecorder recorder;
    const std::string a = SimDrive("a", "reported=64M"), b = SimDrive("b", "reported=64M");
    PlugIn({b, a});
    EXPECT_EQ(UDiskInfoList::Instance().GetCount(), 2);
    const char lowest = std::min(LetterOf(a), LetterOf(b));
    ASSERT_EQ(recorder.notices.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recorder.notices[i].page, Page(i));
        EXPECT_EQ(recorder.notices[i].msg, WM_UDISK_ARRIVED);
        EXPECT_EQ(recorder.notices[i].lParam & 0xFF, lowest);
    }

    recorder.notices.clear();
    // A volume that never was a drive of the list goes: the list is still rebuilt (here it
    // finds drive a gone as well) and every page hears of it.
    std::erase(m_drives, a);
    ApplyEnvironment();
    m_main->OnDeviceChange({{DriveEvent::Kind::Removal, "/dev/sr0", "/media/cdrom", 0}});
    test::PumpPending();
    EXPECT_EQ(UDiskInfoList::Instance().GetCount(), 1);
    ASSERT_EQ(recorder.notices.size(), 5u);
    for (const auto& n : recorder.notices)
        EXPECT_EQ(n.msg, WM_UDISK_REMOVED);

    // An arrival of a volume the list does not take (no readable file system) tells nobody.
    recorder.notices.clear();
    m_main->OnDeviceChange({{DriveEvent::Kind::Arrival, "/dev/sdz1", "/media/nothing", 0}});
    test::PumpPending();
    EXPECT_TRUE(recorder.notices.empty());
}

// The drive menu lists every drive; a pick names that drive and survives an arrival; a
// notice closes a menu that is open.
TEST_P(MainDlgTest, DriveMenuPicksADriveThatSurvivesAnArrival) {
    const std::string a = SimDrive("menu-a", "reported=64M,product=Alpha");
    const std::string b = SimDrive("menu-b", "reported=64M,product=Beta");
    PlugIn({a, b});
    const WindowHandle ready = Page(PAGE_READY);
    std::vector<std::string> items;
    m_modals.Expect([&](const ModalSeen& menu) {
        auto* popup = qobject_cast<QMenu*>(menu.widget);
        ASSERT_NE(popup, nullptr) << "no drive menu";
        for (QAction* action : popup->actions())
            items.push_back(action->text().toStdString());
        const QPoint linkCorner =
            WidgetFromHandle(GetDlgItem(ready, IDC_OTHER_DRIVE))->mapToGlobal(QPoint(0, 20));
        EXPECT_EQ(popup->pos(), linkCorner) << "opens below the link, left-aligned";
        Shot(popup, "drive-menu");
        test::PickMenuItem(popup, 1);
    });
    ASSERT_TRUE(test::ClickControl(ready, IDC_OTHER_DRIVE));
    test::PumpPending();
    const UDiskInfoList& drives = UDiskInfoList::Instance();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], FormatDriveItem(*drives.GetAt(0)));
    EXPECT_EQ(items[1], FormatDriveItem(*drives.GetAt(1)));
    const char picked = drives.GetAt(1)->letter;
    EXPECT_EQ(Ready().SelectedLetter(), picked);
    EXPECT_EQ(GetWindowText(GetDlgItem(ready, IDC_TITLE)),
              FormatString(LoadString(IDS_READY_TITLE), {FormatDriveItem(*drives.GetAt(1))}));

    PlugIn({SimDrive("menu-c", "reported=64M,product=Gamma")});
    EXPECT_EQ(Ready().SelectedLetter(), picked) << "an arrival took the pick away";

    // A notice while the menu is open closes it; nothing is picked.
    bool closedByNotice = false;
    m_modals.Expect([&](const ModalSeen& menu) {
        QPointer<QWidget> popup = menu.widget;
        PullOut(a);
        closedByNotice = test::PumpUntil([&] { return !popup || !popup->isVisible(); });
        if (!closedByNotice && popup)
            popup->close();
    });
    ASSERT_TRUE(test::ClickControl(ready, IDC_OTHER_DRIVE));
    EXPECT_TRUE(closedByNotice);
    EXPECT_EQ(Ready().SelectedLetter(), picked);
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// The title is cut with "..." to the room it has: 386 pixels with one drive, 276 with more.
TEST_P(MainDlgTest, LongTitleIsCutToItsRoom) {
    const std::string product = "ExtremelyLongProductNameThatNoTitleCanHoldWhole0123456789";
    const std::string longDrive =
        SimDrive("long", "reported=64M,vendor=VendorWithALongName,product=" + product);
    const WindowHandle ready = Page(PAGE_READY);
    const WindowHandle title = GetDlgItem(ready, IDC_TITLE);
    struct Room {
        int drives;
        int width;
    };
    PlugIn({longDrive});
    for (const Room& room : {Room{1, 422 - 15 - 21}, Room{2, 422 - 15 - 131}}) {
        SCOPED_TRACE(room.drives);
        if (room.drives == 2)
            PlugIn({SimDrive("other", "reported=64M")});
        const UDiskInfo* drive = UDiskInfoList::Instance().FindByRoot(longDrive);
        ASSERT_NE(drive, nullptr);
        const std::string full =
            FormatString(LoadString(IDS_READY_TITLE), {FormatDriveItem(*drive)});
        ASSERT_GT(Ready().MeasureRichText(full).width(), room.width) << "the title is not long";
        const std::string shown = GetWindowText(title);
        EXPECT_EQ(GetClientRect(title).width(), room.width);
        ASSERT_TRUE(shown.ends_with("...")) << shown;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_TRUE(full.starts_with(kept));
        EXPECT_LE(Ready().MeasureRichText(shown).width(), room.width);
        // One character more (all of its UTF-8 bytes) would not have fitted.
        std::size_t next = kept.size() + 1;
        while (next < full.size() && (static_cast<unsigned char>(full[next]) & 0xC0) == 0x80)
            ++next;
        EXPECT_GT(Ready().MeasureRichText(full.substr(0, next) + "...").width(), room.width);
        ShotMain("ready-long-title-" + std::to_string(room.drives));
    }
}

// Page commands: data first, then the page; the ready command sends no data; unknown ones
// and empty ones change nothing.
TEST_P(MainDlgTest, PageCommandsDeliverTheirDataThenShowThePage) {
    const std::string drive = SimDrive("data", "reported=8G");
    PlugIn({drive});
    const char letter = LetterOf(drive);
    auto post = [&](const PageCommand& c) {
        ASSERT_TRUE(PostPageCommand(Page(PAGE_READY), c));
        test::PumpPending();
    };
    PageCommand normal{PAGECMD_SHOW_NORMAL, 0, letter, 7 * kGiB, 8 * kGiB};
    post(normal);
    EXPECT_EQ(CurrentPage(), PAGE_NORMAL);
    EXPECT_EQ(m_main->NormalPage()->Measured(), 7 * kGiB);
    EXPECT_EQ(m_main->NormalPage()->Nominal(), 8 * kGiB);
    EXPECT_EQ(m_main->NormalPage()->Letter(), letter);

    PageCommand shrunk{PAGECMD_SHOW_SHRUNK, 0, letter, 2 * kGiB, 8 * kGiB};
    post(shrunk);
    EXPECT_EQ(CurrentPage(), PAGE_SHRUNK);
    EXPECT_EQ(m_main->ShrunkPage()->Measured(), 2 * kGiB);

    PageCommand failed{PAGECMD_SHOW_FAILED, CHECK_IO_ERROR, letter, 0, 0};
    post(failed);
    EXPECT_EQ(CurrentPage(), PAGE_FAILED);
    EXPECT_EQ(m_main->FailedPage()->Outcome(), CHECK_IO_ERROR);

    post(PageCommand{99, 0, letter, 0, 0});
    EXPECT_EQ(CurrentPage(), PAGE_FAILED);
    EXPECT_EQ(SendMessage(Main(), WM_PAGE_COMMAND, 0, 0), 1);
    EXPECT_EQ(CurrentPage(), PAGE_FAILED);

    post(PageCommand{PAGECMD_SHOW_READY, 0, 0, 0, 0});
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(IsWindowVisible(Page(i)));

    // Shown again while shown: the page hears nothing (it would lay itself out anew).
    const std::string before = GetWindowText(GetDlgItem(Page(PAGE_READY), IDC_TITLE));
    std::erase(m_drives, drive);
    ApplyEnvironment();
    UDiskInfoList::Instance().Rescan();
    post(PageCommand{PAGECMD_SHOW_READY, 0, 0, 0, 0});
    EXPECT_EQ(GetWindowText(GetDlgItem(Page(PAGE_READY), IDC_TITLE)), before);
}

// Outside a check: ready and failed are hidden first; every close ends with 2, OK with 1.
TEST_P(MainDlgTest, CloseAndOkEndTheLoopWithTheirCodes) {
    struct Case {
        int page;
        int command;
        int exitCode;
    } cases[] = {
        {PAGE_READY, IDCANCEL, 2},  {PAGE_SHRUNK, IDCANCEL, 2}, {PAGE_NORMAL, IDCANCEL, 2},
        {PAGE_FAILED, IDCANCEL, 2}, {PAGE_READY, IDOK, 1},      {PAGE_NORMAL, IDOK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 10 + c.command);
        if (!m_main) {
            m_main = std::make_unique<CMainDlg>();
            ASSERT_NE(m_main->Create(0), 0u);
            ShowWindow(Main(), SW_SHOW);
        }
        m_main->ShowPage(c.page);
        const WindowHandle main = Main();
        SendMessage(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(main));
        int code = 0;
        EXPECT_TRUE(QuitRequested(&code));
        EXPECT_EQ(m_loop.Run(), c.exitCode);
        ClearQuitRequest();
        m_main.reset();
        test::PumpPending();
    }
    m_main = std::make_unique<CMainDlg>();
    ASSERT_NE(m_main->Create(0), 0u);
}

// During a check the close request asks like the cancel button; refusing keeps the window
// and the check; agreeing waits for every block, then ends with 2 (close) or 1 (OK).
TEST_P(MainDlgTest, ClosingDuringACheckAsksAndWaitsForTheBlocks) {
    struct Case {
        int command;
        int exitCode;
    } cases[] = {{IDCANCEL, 2}, {IDOK, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (!m_main) {
            m_main = std::make_unique<CMainDlg>();
            ASSERT_NE(m_main->Create(0), 0u);
            ShowWindow(Main(), SW_SHOW);
        }
        const std::string drive = SimDrive("closing", "reported=4G,latency=4ms");
        const std::uint64_t before = FillDrive(drive);
        PlugIn({drive});
        StartAndAccept();
        ASSERT_TRUE(WaitForPage(PAGE_CHECKING));
        ASSERT_TRUE(
            test::PumpUntil([] { return g_checkInProgress.load() == 1; }, test::kRunLimitMs));

        // Refused: both go on.
        m_modals.Expect([&](const ModalSeen& confirm) {
            ASSERT_NE(dynamic_cast<CCancelConfirmDlg*>(confirm.object), nullptr);
            test::ClickControl(confirm.hwnd, IDC_KEEP_CHECKING);
        });
        const WindowHandle main = Main();
        SendMessage(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), BN_CLICKED), 0);
        EXPECT_TRUE(IsWindow(main));
        EXPECT_FALSE(QuitRequested());
        EXPECT_EQ(CurrentPage(), PAGE_CHECKING);
        const int percent = Percent();
        ASSERT_TRUE(test::PumpUntil([&] { return Percent() > percent; }, test::kRunLimitMs))
            << "the check stopped";

        // Agreed: the window ends once the worker has put every block back.
        m_modals.Expect([&](const ModalSeen& confirm) {
            test::ClickControl(confirm.hwnd, IDC_CONFIRM_STOP);
            Shot(confirm.widget, "close-confirm-waiting");
        });
        SendMessage(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(main));
        // The window goes on the done message, which the worker posts once every block is
        // back and the journal is gone: that is what closing waits for. The worker's thread
        // may still be on its way out then; the page's owner waits for it before the objects
        // go, so the test waits on that, too.
        EXPECT_EQ(g_checkInProgress.load(), 0);
        EXPECT_EQ(Checking().Worker().m_result, CHECK_CANCELLED);
        EXPECT_EQ(DigestOf(drive), before);
        EXPECT_EQ(JournalsLeft(), 0u);
        ASSERT_TRUE(Checking().FinishWorker());
        EXPECT_FALSE(Checking().Worker().IsRunning());
        EXPECT_EQ(m_loop.Run(), c.exitCode);
        ClearQuitRequest();
        m_main.reset();
        test::PumpPending();
        // The next window starts without it.
        std::erase(m_drives, drive);
        ApplyEnvironment();
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
    m_main = std::make_unique<CMainDlg>();
    ASSERT_NE(m_main->Create(0), 0u);
}

// Closing while the worker was told to stop before it changed blocks: the window goes at
// once, while the worker's thread may still run; the objects wait for it before they go.
TEST_P(MainDlgTest, ClosingBeforeBlocksChangeWaitsForTheWorkerBeforeTheObjectsGo) {
    const std::string drive = SimDrive("quick-close", "reported=4G,latency=4ms");
    const std::uint64_t before = FillDrive(drive);
    PlugIn({drive});
    // The user closes the window as the checking page appears.
    test::OnShow onShow;
    bool runningAtClose = false;
    onShow.act = [&] {
        SendMessage(Main(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        runningAtClose = Checking().Worker().IsRunning();
    };
    WidgetFromHandle(Page(PAGE_CHECKING))->installEventFilter(&onShow);
    {
        test::WorkerHeldBack heldBack;
        if (!heldBack.Ok())
            GTEST_SKIP() << "cannot run first-in-first-out here (needs CAP_SYS_NICE)";
        StartAndAccept();
        ASSERT_TRUE(test::PumpUntil([&] { return !IsWindow(g_hMainWnd); })) << "not closed";
        // The worker had not had the processor yet when the window went.
        EXPECT_TRUE(runningAtClose);
        // What the main window's destructor does before the pages go.
        EXPECT_TRUE(Checking().FinishWorker());
    }
    EXPECT_FALSE(Checking().Worker().IsRunning());
    EXPECT_EQ(Checking().Worker().m_result, CHECK_CANCELLED);
    EXPECT_EQ(Checking().Worker().m_bytesWritten, 0u);
    EXPECT_EQ(m_modals.Seen().size(), 1u) << "no question: no block was changed";
    EXPECT_EQ(m_loop.Run(), 2);
    ClearQuitRequest();
    m_main.reset();
    EXPECT_EQ(DigestOf(drive), before);
    m_main = std::make_unique<CMainDlg>();
    ASSERT_NE(m_main->Create(0), 0u);
}

// The skin reload request re-applies the skin to the pages that exist.
TEST_P(MainDlgTest, SkinReloadKeepsOnePagePerIndex) {
    const std::vector<WindowHandle> pages = m_main->Pages();
    COPYDATASTRUCT other;
    other.dwData = 0x1234;
    EXPECT_EQ(SendMessage(Main(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 1);
    EXPECT_EQ(m_main->SkinReloads(), 0);

    COPYDATASTRUCT reload;
    reload.dwData = kSkinReloadCopyData;
    EXPECT_EQ(SendMessage(Main(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&reload)), 1);
    EXPECT_EQ(m_main->SkinReloads(), 1);
    EXPECT_EQ(m_main->Pages(), pages) << "a second set of pages was made";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(WidgetFromHandle(Page(i))->geometry(), QRect(0, 25, 422, 387));
        EXPECT_EQ(IsWindowVisible(Page(i)), i == PAGE_READY);
    }
    EXPECT_TRUE(WidgetFromHandle(Main())->updatesEnabled()) << "redrawing is on again";
    EXPECT_EQ(GetWindowText(Main()), LoadString(IDS_APP_TITLE));
    ShotMain("ready-after-skin-reload");
}

// A press anywhere on the active main window moves it; not while another window is active.
TEST_P(MainDlgTest, DragsByAnyPointWhileActive) {
    QWidget* w = WidgetFromHandle(Main());
    ASSERT_TRUE(test::PumpUntil([&] { return GetActiveWindow() == Main(); }));
    QWidget* page = WidgetFromHandle(Page(PAGE_READY));
    const QPoint before = w->pos();
    const QPoint start = page->mapToGlobal(QPoint(200, 150));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 150), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 160), QPointF(start + QPoint(40, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(240, 160),
                        QPointF(start + QPoint(40, 10)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(page, &release);
    EXPECT_EQ(w->pos(), before + QPoint(40, 10));
}

TEST_P(MainDlgTest, NoDragWhileAnotherWindowIsActive) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == &other; }));
    QWidget* page = WidgetFromHandle(Page(PAGE_READY));
    const QPoint before = WidgetFromHandle(Main())->pos();
    const QPoint start = page->mapToGlobal(QPoint(100, 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    EXPECT_FALSE(IsManualMoveActive());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), QPointF(start),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page, &release);
    EXPECT_EQ(WidgetFromHandle(Main())->pos(), before);
}

INSTANTIATE_TEST_SUITE_P(Look, MainDlgTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov

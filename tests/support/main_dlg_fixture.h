// The real main window of the program on the offscreen platform, with simulated drives that
// the test plugs in and pulls out (KOV_UDISK_SIMULATE, then the device-change notice the drive
// monitor would give), journals in a folder of the test, real clicks on the controls, and the
// modal windows (risk notice, cancel confirmation, message boxes, drive menu) answered as a
// user would while they are open. Screenshots go to screenshots/flow/ in the build tree.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/skin_config.h"
#include "drives/removable_linux.h"
#include "drives/udisk_info_list.h"
#include "engine/journal.h"
#include "engine/udisk_check.h"
#include "pages/checking_page.h"
#include "pages/ready_page.h"
#include "shell/app_module.h"
#include "shell/main_dlg.h"
#include "shell/main_window.h"
#include "shell/message_loop.h"
#include "shell/single_instance.h"
#include "sim/sim_store.h"
#include "skin/markup.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/scoped_message_poster.h"
#include "widgets/progress_wnd.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov::test {

// A bound on hangs only: a check of a simulated drive takes seconds; a loaded machine more.
constexpr int kRunLimitMs = 180000;

inline std::string FlowShotDir(bool skinned) {
    return std::string(KOV_BIN_DIR) + "/../screenshots/flow/" + (skinned ? "skinned" : "plain");
}

// A modal window as the answerer saw it when it appeared.
struct ModalSeen {
    QPointer<QWidget> widget;
    WindowHandle hwnd = 0;  // 0 for windows that are not the program's (message boxes)
    CWindowBase* object = nullptr;
    std::string title;
    std::string text;  // a plain message box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Hands every modal window (and pop-up menu) that appears, in order, to the next handler the
// test queued. A window nobody expected is recorded and closed, so that a test fails instead
// of hanging.
class ModalAnswerer {
public:
    using Handler = std::function<void(const ModalSeen&)>;

    ModalAnswerer() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Expect(Handler handler) { m_handlers.push_back(std::move(handler)); }
    const std::vector<ModalSeen>& Seen() const { return m_seen; }
    int Unexpected() const { return m_unexpected; }
    std::size_t Pending() const { return m_handlers.size(); }

private:
    void Poll() {
        if (m_busy)
            return;
        QWidget* modal = QApplication::activePopupWidget();
        if (!modal)
            modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_current)
            return;
        m_current = modal;
        ModalSeen seen;
        seen.widget = modal;
        seen.hwnd = HandleFromWidget(modal);
        seen.object = WindowManager::Instance().Object(seen.hwnd);
        seen.title = modal->windowTitle().toStdString();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text().toStdString();
            seen.icon = box->icon();
        }
        m_seen.push_back(seen);
        m_busy = true;
        if (!m_handlers.empty()) {
            Handler handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            handler(seen);
        } else {
            ++m_unexpected;
            modal->close();
        }
        m_busy = false;
    }

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    std::vector<ModalSeen> m_seen;
    QPointer<QWidget> m_current;
    int m_unexpected = 0;
    bool m_busy = false;
};

// Keeps a worker thread from running until the windows' thread waits: the windows' thread
// runs first-in-first-out on one processor, and a thread it starts inherits both. So a
// click made in the same call as the start is certain to come before the worker locks.
class WorkerHeldBack {
public:
    WorkerHeldBack() {
        ::sched_getaffinity(0, sizeof m_cpus, &m_cpus);
        m_policy = ::sched_getscheduler(0);
        ::sched_getparam(0, &m_param);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        sched_param fifo{};
        fifo.sched_priority = 1;
        m_ok = ::sched_setaffinity(0, sizeof one, &one) == 0 &&
               ::sched_setscheduler(0, SCHED_FIFO, &fifo) == 0;
    }
    ~WorkerHeldBack() {
        ::sched_setscheduler(0, m_policy, &m_param);
        ::sched_setaffinity(0, sizeof m_cpus, &m_cpus);
    }
    bool Ok() const { return m_ok; }

private:
    cpu_set_t m_cpus{};
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
    bool m_ok = false;
};

// Runs an action once, from inside the Show event of the widget it filters.
struct OnShow : QObject {
    std::function<void()> act;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && act) {
            auto once = std::move(act);
            act = nullptr;
            once();
        }
        return false;
    }
};

// Clicks a control as the user does.
inline bool ClickControl(WindowHandle dialog, int id) {
    QWidget* w = WidgetFromHandle(GetDlgItem(dialog, id));
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->click();
        return true;
    }
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
    return true;
}

// Picks an item of an open pop-up menu with the mouse.
inline void PickMenuItem(QMenu* menu, int index) {
    QAction* action = menu->actions().at(index);
    const QPointF at = menu->actionGeometry(action).center();
    const QPointF global = menu->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
    QCoreApplication::sendEvent(menu, &release);
}

inline void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// A message box's OK: the plain box's button, or the skinned box's only push button.
inline void AcceptMessageBox(QWidget* box) {
    if (auto* plain = qobject_cast<QMessageBox*>(box)) {
        plain->button(QMessageBox::Ok)->click();
        return;
    }
    PressKey(box, Qt::Key_Escape);  // the skinned box answers IDOK to Esc as to its button
}

// The text a label or button shows, without its markup block.
inline std::string ShownText(WindowHandle dialog, int id) {
    return StripMarkup(GetWindowText(GetDlgItem(dialog, id)));
}

// The main window with its pages, running in the test's message loop.
class MainWindowTest : public ::testing::TestWithParam<bool> {
protected:
    bool Skinned() const { return GetParam(); }

    void SetUp() override {
        AppModule().Init(ProgramModule());
        AppModule().AddMessageLoop(&m_loop);
        ClearQuitRequest();
        ::setenv(kStateDirEnv, m_dir.file("journals").c_str(), 1);
        ::unsetenv(kSimulateEnv);
        UDiskInfoList::Instance().m_checkingLetter = 0;
        if (Skinned()) {
            const SkinEngineLibrary* library = LoadSkinEngine(std::string(KOV_BIN_DIR) + "/..");
            if (!library)
                GTEST_SKIP() << "libvantle.so is not built beside bin/";
            SkinConfig config(ProgramModule(), 1, 1);
            config.InitSkin();
            library->engine->RegisterSkinnedClass("#32770", kMainWindowClass);
        } else {
            UseSkinEngine(nullptr);
        }
        m_main = std::make_unique<CMainDlg>();
        ASSERT_NE(m_main->Create(0), 0u);
        ShowWindow(Main(), SW_SHOWNORMAL);
        PumpPending();
    }

    void TearDown() override {
        m_main.reset();
        AppModule().RemoveMessageLoop();
        ClearQuitRequest();
        PumpPending();
        ::unsetenv(kSimulateEnv);
        UDiskInfoList::Instance().m_checkingLetter = 0;
        UDiskInfoList::Instance().Rescan();
        UseSkinEngine(nullptr);
    }

    WindowHandle Main() const { return m_main->m_hWnd; }
    WindowHandle Page(int index) const { return m_main->GetPage(index); }
    CNoUDiskDlg& Ready() const { return *m_main->ReadyPage(); }
    CCheckingUDiskDlg& Checking() const { return *m_main->CheckingPage(); }

    // "sim:<settings>,file=<a file of the test>".
    std::string SimDrive(const std::string& name, const std::string& settings) const {
        return std::string(kSimPrefix) + settings + ",file=" + m_dir.file(name + ".img");
    }

    // Plugs drives in: they join the simulated drives, and the main window hears of them
    // in one notice, as from the drive monitor.
    void PlugIn(const std::vector<std::string>& drives) {
        std::vector<DriveEvent> batch;
        for (const std::string& d : drives) {
            m_drives.push_back(d);
            batch.push_back({DriveEvent::Kind::Arrival, d, d, 0});
        }
        ApplyEnvironment();
        m_main->OnDeviceChange(batch);
        PumpPending();
    }
    void PullOut(const std::string& drive) {
        std::erase(m_drives, drive);
        ApplyEnvironment();
        m_main->OnDeviceChange({{DriveEvent::Kind::Removal, drive, drive, 0}});
        PumpPending();
    }
    // KOV_UDISK_SIMULATE lists the drives without their "sim:".
    void ApplyEnvironment() {
        std::string list;
        for (const std::string& d : m_drives)
            list += (list.empty() ? "" : ";") + d.substr(std::strlen(kSimPrefix));
        ::setenv(kSimulateEnv, list.c_str(), 1);
    }

    // The letter the drive list gave a simulated drive.
    static char LetterOf(const std::string& drive) {
        const UDiskInfo* info = UDiskInfoList::Instance().FindByRoot(drive);
        return info ? info->letter : 0;
    }

    // Writes "the user's files" over the drive's real cells and answers their digest.
    static std::uint64_t FillDrive(const std::string& drive) {
        auto model = SimModel::Parse(drive.substr(std::strlen(kSimPrefix)), nullptr);
        if (!model)
            return 0;
        auto store = SimStore::Open(*model, nullptr);
        if (!store || !store->FillPhysical(0x5EED, kMiB))
            return 0;
        return store->PhysicalDigest();
    }
    static std::uint64_t DigestOf(const std::string& drive) {
        auto model = SimModel::Parse(drive.substr(std::strlen(kSimPrefix)), nullptr);
        auto store = model ? SimStore::Open(*model, nullptr) : nullptr;
        return store ? store->PhysicalDigest() : 0;
    }

    int CurrentPage() const { return m_main->GetCurrentPage(); }
    bool WaitForPage(int page, int limitMs = kRunLimitMs) {
        return PumpUntil([&] { return CurrentPage() == page; }, limitMs);
    }
    int Percent() const { return Checking().Progress() ? Checking().Progress()->Percent() : -1; }

    // Waits until the progress bar has shown a value and then a larger one.
    bool WaitForMovingProgress() {
        int first = 0;
        if (!PumpUntil([&] { return (first = Percent()) > 0; }, kRunLimitMs))
            return false;
        return PumpUntil([&] { return Percent() > first; }, kRunLimitMs);
    }

    // Start button, then the risk notice accepted.
    void StartAndAccept() {
        m_modals.Expect([this](const ModalSeen& notice) {
            Shot(notice.widget, "risk-notice");
            ShotMain("ready-under-risk-notice");
            EXPECT_TRUE(ClickControl(notice.hwnd, IDC_ACCEPT_RISK));
        });
        ASSERT_TRUE(ClickControl(Page(PAGE_READY), IDC_START));
    }

    // The journal folder holds no journal: every block of every run is back.
    size_t JournalsLeft() const {
        QDir dir(QString::fromStdString(m_dir.file("journals")));
        return dir.exists() ? dir.entryList(QDir::Files).size() : 0;
    }

    std::string Shot(QWidget* widget, const std::string& name) const {
        if (!widget)
            return {};
        PumpPending();
        const std::string folder = FlowShotDir(Skinned());
        QDir().mkpath(QString::fromStdString(folder));
        const std::string path = folder + "/" + name + ".png";
        return widget->grab().save(QString::fromStdString(path)) ? path : std::string();
    }
    std::string ShotMain(const std::string& name) const {
        return Shot(WidgetFromHandle(Main()), name);
    }

    TempDir m_dir;
    ScopedMessagePoster m_posting{WindowMessagePoster()};
    CMessageLoop m_loop;
    std::unique_ptr<CMainDlg> m_main;
    std::vector<std::string> m_drives;
    ModalAnswerer m_modals;
};

}  // namespace kov::test

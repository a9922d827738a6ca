// The run step in this process: the exit code is the value the main window closed with,
// and a start while another instance holds the lock ends with 0 and makes no window.
#include "shell/app_entry.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "support/qt_test_app.h"
#include "winapi/instance_channel_qt.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// Each test points XDG_RUNTIME_DIR at its own temporary folder, so whatever a run places there
// stays private. The module is initialised with the program module and the main window class is
// registered before the run.
class AppEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // A missing variable is saved as an empty string, so TearDown sets it to empty rather than
        // removing it.
        m_saved = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        AppModule().Init(ProgramModule());
        RegisterWindowClass(kMainWindowClass, "#32770");
        ClearQuitRequest();
    }
    void TearDown() override {
        ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
        test::PumpPending();
    }
    test::TempDir m_runtime;
    std::string m_saved;
};

TEST_F(AppEntryTest, ExitCodeIsWhatTheMainWindowClosedWith) {
    struct Case {
        int command;
        int exitCode;
    };
    // IDCANCEL must end the run with exit code 2 and IDOK with 1. Both run in turn in one fixture,
    // so the second run also shows the first left no main window or loop behind.
    for (const Case& c : {Case{IDCANCEL, 2}, Case{IDOK, 1}}) {
        bool shownWhenClosed = false;
        // A zero-delay timer fires only once RunApplication's loop is processing events. By then
        // the main window exists and can be checked for being shown before the command closes it.
        QTimer::singleShot(0, [&] {
            const WindowHandle main = FindWindow(kMainWindowClass);
            shownWhenClosed = IsWindowVisible(main);
            SendMessage(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), 0), 0);
        });
        EXPECT_EQ(RunApplication(SW_SHOWNORMAL), c.exitCode);
        EXPECT_TRUE(shownWhenClosed);
        EXPECT_EQ(FindWindow(kMainWindowClass), 0u);
        EXPECT_EQ(AppModule().GetMessageLoop(), nullptr) << "the loop is unregistered";
    }
}

TEST_F(AppEntryTest, AnotherInstanceHoldingTheLockMeansZeroAndNoWindow) {
    InstancePaths paths;
    ASSERT_TRUE(GetInstancePaths(&paths));
    // Holding the lock in this process stands for the other instance. RunApplication must then
    // return 0, and the unchanged window count shows it made no window.
    InstanceLock other;
    ASSERT_EQ(other.Acquire(paths.lockFile), InstanceLock::Result::Acquired);
    const std::size_t windows = WindowManager::Instance().WindowCount();
    EXPECT_EQ(RunApplication(SW_SHOWNORMAL), 0);
    EXPECT_EQ(WindowManager::Instance().WindowCount(), windows);
}

}  // namespace
}  // namespace kov

/*
 * Registers a googletest global environment that, before any test runs, picks Qt's offscreen
 * platform unless one is already set, points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at two private
 * temporary folders, and builds the single QApplication for the run. Teardown destroys the
 * application before removing those folders. PumpUntil and PumpPending let test code drive the
 * event loop, deferred deletions included.
 */
#include "support/qt_test_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QThread>

#include <memory>

namespace kov::test {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The tests' own runtime and settings folders: a running kov-udisk of the user and
        // the user's settings are never touched.
        m_runtime = std::make_unique<TempDir>();
        m_config = std::make_unique<TempDir>();
        ::setenv("XDG_RUNTIME_DIR", m_runtime->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config->path().c_str(), 1);
        // Static because QApplication keeps referring to argc and argv, so they must outlive
        // m_app.
        static int argc = 1;
        static char name[] = "kov-ui-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // Without this, closing a test's last window could make the event loop quit.
        m_app->setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        // The application goes first, while the folders it may use still exist.
        m_app.reset();
        m_runtime.reset();
        m_config.reset();
    }

private:
    std::unique_ptr<TempDir> m_runtime;
    std::unique_ptr<TempDir> m_config;
    std::unique_ptr<QApplication> m_app;
};

// Registering during static initialisation puts the environment in place before main runs the
// tests; googletest owns it from here.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool PumpUntil(const std::function<bool()>& pred, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > limitMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents alone does not deliver DeferredDelete, so deleteLater objects would
        // otherwise stay alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void PumpPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A second pass delivers events posted by the destructors that just ran.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kov::test

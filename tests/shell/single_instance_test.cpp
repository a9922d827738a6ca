// One instance per session, with the real program: a second start hands over to the first
// and ends with 0, a killed first instance leaves nothing that blocks the next start, and
// the skin reload request reaches the main window. Processes are the built kov-udisk on
// the offscreen platform, each test with its own runtime folder.
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <atomic>
#include <iterator>
#include <thread>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/instance_channel_qt.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

using test::PumpUntil;
using test::RecordingDialog;
using test::TempDir;

constexpr int kIdentityTemplate = 9600;  // a stand-in window of the main window's class

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        ASSERT_TRUE(GetInstancePaths(&m_paths));
        ASSERT_EQ(m_paths.lockFile, m_runtime.file("Global__KovUDiskIdentityMutex__.lock"));
        ASSERT_EQ(m_paths.socket, m_runtime.file("KovUDiskIdentity.socket"));

        test::RegisterTestTemplates();
        DialogTemplate t = *FindDialogTemplate(test::kTopTemplate);
        t.id = kIdentityTemplate;
        t.className = kMainWindowClass;
        RegisterDialogTemplate(t);
    }
    void TearDown() override {
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        test::PumpPending();
    }

    QProcess* Start(const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtime.path()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(KOV_BIN_DIR "/kov-udisk"), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        m_processes.push_back(std::move(p));
        return m_processes.back().get();
    }
    // Waits, while serving this process's own windows, until the program has ended.
    bool Finished(QProcess* p) {
        return PumpUntil([p] { return p->state() == QProcess::NotRunning; }, 30000);
    }
    // Asks the running instance to show itself, from another thread; its answer or -1.
    std::int32_t AskToRestore() {
        std::atomic<bool> done{false};
        std::int32_t answer = -1;
        std::thread client([&] {
            InstanceRequest restore;
            if (!SendInstanceRequest(m_paths.socket, restore, 3000, &answer))
                answer = -1;
            done = true;
        });
        PumpUntil([&] { return done.load(); }, 30000);
        client.join();
        return answer;
    }
    // Waits until a started program answers with its main window up.
    bool Serving() {
        for (int i = 0; i < 300; ++i) {
            if (AskToRestore() == 1)
                return true;
            PumpUntil([] { return false; }, 50);
        }
        return false;
    }

    TempDir m_runtime, m_config;
    std::string m_savedRuntime;
    InstancePaths m_paths;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(SingleInstanceTest, SecondStartEndsWithZeroWhileTheFirstRuns) {
    QProcess* first = Start();
    ASSERT_TRUE(Serving()) << first->readAll().toStdString();
    QProcess* second = Start();
    ASSERT_TRUE(Finished(second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(AskToRestore(), 1) << "the first one still has its window";
}

TEST_F(SingleInstanceTest, SecondStartRestoresAndRaisesAMinimisedFirstWindow) {
    // This test process is the first instance, so that its window can be watched.
    SingleInstance first;
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::OnlyInstance);
    ASSERT_TRUE(first.Serve());
    RecordingDialog other(test::kTopTemplate);  // another window holds the focus
    const WindowHandle hOther = other.Create(0);
    RecordingDialog main(kIdentityTemplate);
    const WindowHandle h = main.Create(0);
    ShowWindow(h, SW_SHOW);
    ShowWindow(hOther, SW_SHOW);
    ShowWindow(h, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) && GetActiveWindow() != h; }));

    QProcess* second = Start();
    ASSERT_TRUE(Finished(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(h) && GetActiveWindow() == h; }));
    EXPECT_TRUE(IsWindowVisible(h));
    DestroyWindow(h);
    DestroyWindow(hOther);
}

TEST_F(SingleInstanceTest, FirstInstanceWithoutAWindowIsLeftAsItIs) {
    SingleInstance first;
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::OnlyInstance);
    ASSERT_TRUE(first.Serve());
    const std::size_t windows = WindowManager::Instance().WindowCount();
    QProcess* second = Start();
    ASSERT_TRUE(Finished(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(WindowManager::Instance().WindowCount(), windows);
    EXPECT_EQ(AskToRestore(), 0);
}

TEST_F(SingleInstanceTest, KilledFirstInstanceDoesNotBlockTheNextStart) {
    QProcess* first = Start();
    ASSERT_TRUE(Serving());
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    struct stat st {};
    ASSERT_EQ(::stat(m_paths.socket.c_str(), &st), 0) << "the dead instance left its socket";

    QProcess* next = Start();
    EXPECT_TRUE(Serving()) << next->readAll().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running) << "it became the first instance";
    QProcess* third = Start();
    ASSERT_TRUE(Finished(third));
    EXPECT_EQ(third->exitCode(), 0);
}

TEST_F(SingleInstanceTest, CommandLineIsNotRead) {
    // Were the arguments read (by the program or by Qt), this one would ask for the xcb
    // platform with no display and fail.
    const QStringList args = {"-platform", "xcb", "--help", "-style=nonexistent", "E:"};
    QProcess* first = Start(args);
    ASSERT_TRUE(Serving()) << first->readAll().toStdString();
    QProcess* second = Start(args);
    ASSERT_TRUE(Finished(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, SkinReloadRequestReachesTheMainWindow) {
    SingleInstance first;
    ASSERT_EQ(first.Check(), SingleInstance::Outcome::OnlyInstance);
    ASSERT_TRUE(first.Serve());
    RecordingDialog main(kIdentityTemplate);
    const WindowHandle h = main.Create(0);
    std::vector<std::pair<std::uintptr_t, QByteArray>> received;
    main.handlers[WM_COPYDATA] = [&](WPARAM, LPARAM l, LRESULT& r) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        received.emplace_back(cds->dwData, QByteArray(static_cast<const char*>(cds->lpData),
                                                      static_cast<qsizetype>(cds->cbData)));
        r = 1;
        return true;
    };
    std::atomic<bool> done{false};
    std::int32_t reloadAnswer = -1, otherAnswer = -1, longAnswer = -1;
    bool reloadOk = false, otherOk = false, longOk = false;
    std::thread client([&] {
        reloadOk = RequestSkinReload("config/blue", &reloadAnswer);
        InstanceRequest other;
        other.kind = InstanceRequestKind::CopyData;
        other.dwData = 0x6403;
        other.data = "x";
        otherOk = SendInstanceRequest(m_paths.socket, other, 3000, &otherAnswer);
        // More than a request carries: the first 4096 bytes go.
        longOk = RequestSkinReload(std::string(4000, 'a') + std::string(1000, 'b'), &longAnswer);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    client.join();
    EXPECT_TRUE(reloadOk);
    EXPECT_EQ(reloadAnswer, 1);
    EXPECT_TRUE(otherOk);
    EXPECT_EQ(otherAnswer, 1) << "the window's answer, whatever the code";
    EXPECT_TRUE(longOk);
    EXPECT_EQ(longAnswer, 1);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].first, kSkinReloadCopyData);
    EXPECT_EQ(received[0].second, QByteArray("config/blue"));
    EXPECT_EQ(received[1].first, 0x6403u);
    EXPECT_EQ(received[1].second, QByteArray("x"));
    EXPECT_EQ(received[2].first, kSkinReloadCopyData);
    EXPECT_EQ(received[2].second, QByteArray(4000, 'a') + QByteArray(96, 'b'));
    DestroyWindow(h);
}

// The running program answers TRUE to copy-data of any code: the skin reload, and codes it
// does not know, which change nothing.
TEST_F(SingleInstanceTest, SkinReloadReachesTheRunningProgram) {
    QProcess* first = Start();
    ASSERT_TRUE(Serving());
    const std::uint64_t codes[] = {kSkinReloadCopyData, 0, 0x6403, 0xFFFFFFFFFFFFFFFFull};
    std::atomic<bool> done{false};
    std::int32_t answers[std::size(codes)] = {-1, -1, -1, -1};
    bool ok[std::size(codes)] = {};
    std::thread client([&] {
        for (std::size_t i = 0; i < std::size(codes); ++i) {
            InstanceRequest copy;
            copy.kind = InstanceRequestKind::CopyData;
            copy.dwData = codes[i];
            ok[i] = SendInstanceRequest(m_paths.socket, copy, 3000, &answers[i]);
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    client.join();
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_TRUE(ok[i]) << std::hex << codes[i];
        EXPECT_EQ(answers[i], 1) << std::hex << codes[i];
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(AskToRestore(), 1) << "the window is still there";
}

TEST_F(SingleInstanceTest, WithoutALockTheStartRunsAsTheOnlyInstance) {
    // Something that is not a lock file sits where the lock belongs.
    ASSERT_EQ(::mkdir(m_paths.lockFile.c_str(), 0700), 0);
    SingleInstance instance;
    EXPECT_EQ(instance.Check(), SingleInstance::Outcome::OnlyInstance);
    EXPECT_TRUE(instance.LockUnavailable());
    EXPECT_FALSE(instance.Serve()) << "no lock, no claim on the socket";
    // The program, too, runs on instead of ending as a second start would.
    QProcess* program = Start();
    EXPECT_FALSE(program->waitForFinished(2000)) << program->readAll().toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

}  // namespace
}  // namespace kov

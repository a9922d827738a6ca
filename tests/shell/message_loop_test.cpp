// The main message loop: filters before windows, idle handlers when the queue runs empty,
// the quit request and its value, and nested modal loops.
#include "shell/message_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

using test::RecordingDialog;

// Private message posted to the test window; filters and the window's handler log it with its
// wParam, so the log shows who saw which post and in what order.
constexpr UINT kProbe = WM_USER + 70;
// The window answers this one by calling PostQuitMessage with its wParam, which is how each test
// chooses the value Run must return.
constexpr UINT kQuit = WM_USER + 71;

// Logs only kProbe messages and consumes just the one whose wParam equals eats; every other
// message passes untouched and unlogged, so the kQuit post never shows up in the log.
struct Filter : CMessageFilter {
    Filter(std::vector<std::string>* log, std::string name, WPARAM eats)
        : log(log), name(std::move(name)), eats(eats) {}
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message != kProbe)
            return false;
        log->push_back(name + " " + std::to_string(msg->wParam));
        return msg->wParam == eats;
    }
    std::vector<std::string>* log;
    std::string name;
    WPARAM eats;
};

struct Idle : CIdleHandler {
    Idle(std::vector<std::string>* log, std::string name, std::function<void(int)> then = {})
        : log(log), name(std::move(name)), then(std::move(then)) {}
    // Logs its name on every call, then hands `then` the 1-based count of its own calls, so a test
    // can act differently on the first idle pass; it always returns true.
    bool OnIdle() override {
        log->push_back(name);
        if (then)
            then(++calls);
        return true;
    }
    std::vector<std::string>* log;
    std::string name;
    std::function<void(int)> then;
    int calls = 0;
};

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestTemplates();
        m_h = m_window.Create(0);
        ASSERT_NE(m_h, 0u);
        m_window.handlers[kProbe] = [this](WPARAM w, LPARAM, LRESULT&) {
            m_log.push_back("window " + std::to_string(w));
            return true;
        };
        m_window.handlers[kQuit] = [](WPARAM w, LPARAM, LRESULT&) {
            PostQuitMessage(static_cast<int>(w));
            return true;
        };
    }
    void TearDown() override {
        DestroyWindow(m_h);
        // A quit request left standing would end the next test's Run at once, as
        // QuitRequestedBeforeRunEndsItAtOnce shows, so it is cleared once the window is gone.
        ClearQuitRequest();
        test::PumpPending();
    }

    RecordingDialog m_window{test::kTopTemplate};
    WindowHandle m_h = 0;
    std::vector<std::string> m_log;
};

// Filters are offered a message latest-added first, and the first to return true stops it: wParam
// 1 passes second (it eats 2) and is eaten by first, 2 is eaten by second, and 3 passes both and
// reaches the window.
TEST_F(MessageLoopTest, FiltersSeeMessagesLatestFirstAndMayConsumeThem) {
    CMessageLoop loop;
    Filter first(&m_log, "first", 1), second(&m_log, "second", 2);
    EXPECT_TRUE(loop.AddMessageFilter(&first));
    EXPECT_TRUE(loop.AddMessageFilter(&second));
    EXPECT_FALSE(loop.AddMessageFilter(&second));
    for (WPARAM w : {1, 2, 3})
        PostMessage(m_h, kProbe, w, 0);
    PostMessage(m_h, kQuit, 7, 0);
    EXPECT_EQ(loop.Run(), 7);
    const std::vector<std::string> expected = {
        "second 1", "first 1",              // consumed by the first filter
        "second 2",                         // consumed by the second, never offered on
        "second 3", "first 3", "window 3",  // nobody consumes: the window gets it
    };
    EXPECT_EQ(m_log, expected);
    // m_msg is left holding the kQuit post dispatched just before the quit request took effect.
    EXPECT_EQ(loop.m_msg.message, kQuit);
    EXPECT_EQ(loop.m_msg.hwnd, m_h);
    EXPECT_TRUE(loop.RemoveMessageFilter(&first));
    EXPECT_FALSE(loop.RemoveMessageFilter(&first));
}

// Each handler runs once when the queue empties, even though it returns true. Two's first call
// posts probe 9; serving it arms idle processing again, so both run a second time, and two's
// second call posts kQuit with 0, the value Run returns.
TEST_F(MessageLoopTest, IdleHandlersRunOnceWhenTheQueueEmptiesAfterActivity) {
    CMessageLoop loop;
    Idle one(&m_log, "idle one");
    Idle two(&m_log, "idle two", [this](int call) {
        if (call == 1)
            PostMessage(m_h, kProbe, 9, 0);  // activity: idle processing is armed again
        else
            PostMessage(m_h, kQuit, 0, 0);
    });
    loop.AddIdleHandler(&one);
    loop.AddIdleHandler(&two);
    for (WPARAM w : {1, 2, 3, 4, 5})
        PostMessage(m_h, kProbe, w, 0);
    EXPECT_EQ(loop.Run(), 0);
    const std::vector<std::string> expected = {
        "window 1", "window 2", "window 3", "window 4", "window 5",
        "idle one", "idle two", "window 9", "idle one", "idle two",
    };
    EXPECT_EQ(m_log, expected);
    EXPECT_TRUE(loop.RemoveIdleHandler(&one));
    EXPECT_FALSE(loop.RemoveIdleHandler(&one));
}

// Notes pointer movement reaching a widget.
class MoveSpy : public QObject {
public:
    explicit MoveSpy(std::vector<std::string>* log) : log(log) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove)
            log->push_back("move");
        return false;
    }
    std::vector<std::string>* log;
};

// The move is posted from the first idle call and the timer fires 100 ms later; were the move
// counted as activity, an idle entry would appear between move and timer.
TEST_F(MessageLoopTest, PointerMovementDoesNotArmIdleProcessing) {
    CMessageLoop loop;
    QWidget* widget = WidgetFromHandle(m_h);
    ShowWindow(m_h, SW_SHOW);
    // What showing sets off (activation, exposure) is real activity; let it pass first.
    ASSERT_TRUE(test::PumpUntil([&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               widget->isActiveWindow();
    }));
    test::PumpPending();
    widget->setMouseTracking(true);  // else Qt drops button-less moves before anyone sees them
    MoveSpy spy(&m_log);
    widget->installEventFilter(&spy);
    Idle idle(&m_log, "idle", [&](int call) {
        if (call != 1)
            return;
        QCoreApplication::postEvent(
            widget, new QMouseEvent(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton,
                                    Qt::NoButton, Qt::NoModifier));
        // Later, once the loop has waited with nothing to do after the move.
        QTimer::singleShot(100, [this] {
            m_log.push_back("timer");
            PostMessage(m_h, kQuit, 0, 0);
        });
    });
    loop.AddIdleHandler(&idle);
    PostMessage(m_h, kProbe, 1, 0);
    loop.Run();
    widget->removeEventFilter(&spy);
    const auto move = std::find(m_log.begin(), m_log.end(), "move");
    const auto timer = std::find(m_log.begin(), m_log.end(), "timer");
    ASSERT_NE(move, m_log.end());
    ASSERT_NE(timer, m_log.end());
    EXPECT_EQ(std::vector<std::string>(m_log.begin(), move),
              (std::vector<std::string>{"window 1", "idle"}));
    // Searches only from the move to the timer, so the idle entry logged before the move does not
    // count.
    EXPECT_EQ(std::find(move, timer, "idle"), timer) << "no idle call after the move alone";
}

// Run ends with 4 without waiting for a message and uses up the request, so QuitRequested is false
// afterwards.
TEST_F(MessageLoopTest, QuitRequestedBeforeRunEndsItAtOnce) {
    CMessageLoop loop;
    PostQuitMessage(4);
    EXPECT_EQ(loop.Run(), 4);
    EXPECT_FALSE(QuitRequested());
}

// kQuit makes the main window run a modal dialog inside the main loop. Its init posts quit 9 and
// two probes: window 5 is served by the modal loop, and the modal's own probe, wParam 0, would be
// eaten by the filter if it were offered, so the dialog closing shows that this probe bypassed the
// filters too.
TEST_F(MessageLoopTest, QuitDuringAModalDialogEndsTheLoopAfterTheDialog) {
    CMessageLoop loop;
    Filter filter(&m_log, "filter", 0);
    loop.AddMessageFilter(&filter);
    RecordingDialog modal(test::kModalTemplate);
    bool modalClosed = false;
    int loopEndsWhileModalOpen = 0;
    modal.handlers[WM_INITDIALOG] = [&](WPARAM, LPARAM, LRESULT&) {
        PostQuitMessage(9);
        PostMessage(m_h, kProbe, 5, 0);  // served, but not offered to the main loop's filters
        PostMessage(modal.m_hWnd, kProbe, 0, 0);
        return false;
    };
    modal.handlers[kProbe] = [&](WPARAM, LPARAM, LRESULT&) {
        // Counts the case where the pending quit request was used up while the dialog is still
        // open.
        if (!QuitRequested())
            ++loopEndsWhileModalOpen;
        modal.EndDialog(IDOK);
        return true;
    };
    m_window.handlers[kQuit] = [&](WPARAM, LPARAM, LRESULT&) {
        EXPECT_EQ(modal.DoModal(m_h), IDOK);
        modalClosed = true;
        return true;
    };
    PostMessage(m_h, kQuit, 0, 0);
    EXPECT_EQ(loop.Run(), 9);
    EXPECT_TRUE(modalClosed);
    EXPECT_EQ(loopEndsWhileModalOpen, 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"window 5"}));
}

// The inner Run returns -1 at once; the handler then posts quit 1, which ends the outer Run.
TEST_F(MessageLoopTest, ALoopCannotRunInsideItself) {
    CMessageLoop loop;
    int nested = 0;
    m_window.handlers[kProbe] = [&](WPARAM, LPARAM, LRESULT&) {
        nested = loop.Run();
        PostQuitMessage(1);
        return true;
    };
    PostMessage(m_h, kProbe, 0, 0);
    EXPECT_EQ(loop.Run(), 1);
    EXPECT_EQ(nested, -1);
}

}  // namespace
}  // namespace kov

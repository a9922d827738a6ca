// What the result page tests share: a stand-in main window that records the page commands
// it receives (and frees them, as the main window does), real clicks on controls, the drive
// list with simulated drives, and screenshots under the build tree.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "drives/removable_linux.h"
#include "drives/udisk_info_list.h"
#include "pages/page_command.h"
#include "shell/main_window.h"
#include "sim/sim_model.h"
#include "support/qt_test_app.h"
#include "winapi/dialog.h"
#include "winapi/dialog_template.h"
#include "winapi/message_map.h"
#include "winapi/qt_bridge.h"
#include "winapi/shell_open.h"
#include "winapi/window.h"

namespace kov::test {

// A plain top-level window of the main window's size; it keeps a copy of every page
// command posted to it, with the sender, and frees the record.
class CommandRecorder : public CDialogBase {
public:
    static constexpr int kTemplate = 9701;
    struct Received {
        PageCommand command;
        WindowHandle sender;
    };

    CommandRecorder() : CDialogBase(kTemplate) {
        DialogTemplate t;
        t.id = kTemplate;
        t.child = false;
        t.size = Size(281, 254);  // 422 x 412 pixels
        RegisterDialogTemplate(t);
    }
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (msg == WM_PAGE_COMMAND) {
            std::unique_ptr<PageCommand> record(reinterpret_cast<PageCommand*>(lParam));
            if (record)
                received.push_back({*record, static_cast<WindowHandle>(wParam)});
            result = 1;
            return true;
        }
        return CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }

    std::vector<Received> received;
};

// Hosts one page as the main window would: created as a child, placed below the 25-pixel
// caption band, with the host as g_hMainWnd.
template <class PageClass>
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_host.Create(0), 0u);
        g_hMainWnd = m_host.m_hWnd;
        m_page = std::make_unique<PageClass>();
        ASSERT_NE(m_page->Create(m_host.m_hWnd), 0u);
        MoveWindow(m_page->m_hWnd, 0, 25, 422, 387);
        ShowWindow(m_host.m_hWnd, SW_SHOW);
        m_previousOpener = SetUrlOpener([this](const std::string& address) {
            m_opened.push_back(QUrl(QString::fromStdString(address)));
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener(m_previousOpener);
        m_page.reset();
        DestroyWindow(m_host.m_hWnd);
        g_hMainWnd = 0;
        ::unsetenv(kSimulateEnv);
        UDiskInfoList::Instance().Rescan();
    }

    WindowHandle PageWnd() const { return m_page->m_hWnd; }
    std::string Text(int id) const { return GetWindowText(GetDlgItem(PageWnd(), id)); }
    void SendRecord(const PageCommand& record) {
        SendMessage(PageWnd(), WM_PAGE_DATA, 0, reinterpret_cast<LPARAM>(&record));
    }
    // The commands posted so far, once the posted messages have been delivered.
    const std::vector<CommandRecorder::Received>& Commands() {
        PumpPending();
        return m_host.received;
    }
    void Show() { ShowWindow(PageWnd(), SW_SHOW); }
    void Hide() { ShowWindow(PageWnd(), SW_HIDE); }

    // Lists the simulated drives of `drives` (KOV_UDISK_SIMULATE form) in the drive list.
    static void ListDrives(const char* drives) {
        ::setenv(kSimulateEnv, drives, 1);
        UDiskInfoList::Instance().Rescan();
    }

    CommandRecorder m_host;
    std::unique_ptr<PageClass> m_page;
    UrlOpener m_previousOpener;
    std::vector<QUrl> m_opened;
};

// Clicks a control the way the user does: a button is clicked, a link gets a left press
// and release inside it.
inline bool Click(WindowHandle dialog, int id) {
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

// Saves a window's picture as build/screenshots/results/<name>.png; answers the path.
inline std::string SaveScreenshot(WindowHandle hwnd, const std::string& name) {
    QWidget* w = WidgetFromHandle(hwnd);
    if (!w)
        return {};
    QDir().mkpath(QStringLiteral(KOV_SCREENSHOT_DIR));
    const std::string path = std::string(KOV_SCREENSHOT_DIR) + "/" + name + ".png";
    return w->grab().save(QString::fromStdString(path)) ? path : std::string();
}

}  // namespace kov::test

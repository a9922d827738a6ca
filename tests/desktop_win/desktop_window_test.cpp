// The Windows desktop program's window under Wine: the real main window with its five pages,
// simulated drives (one of them over an image file of the test), every click a posted mouse
// message to the control, as the system would post it, and the modal windows (risk notice,
// cancel confirmation, message boxes, the drive menu) answered while they are open by a
// thread timer, which runs inside their own loops. Each state is captured from the screen into
// screenshots/windows/ of the build, and set beside the Linux program's picture of the same
// state when KOV_LINUX_SHOTS names that folder (screenshots/flow/plain of a Linux build): the
// same size, and how many pixels differ.
#include "winapi/windows_h.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drives/udisk_info_list.h"
#include "engine/journal_folder.h"
#include "pages/page_command.h"
#include "resources/resource_ids.h"
#include "shell/app_module.h"
#include "shell/main_dlg.h"
#include "sim/sim_model.h"
#include "sim/sim_store.h"
#include "skin/markup.h"
#include "skin/skin_loader.h"
#include "support/win_screenshot.h"
#include "winapi/image_codec.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace {

constexpr int kRunLimitMs = 60000;
constexpr std::uint64_t kMiB = 1u << 20;

std::string BuildDir() {
    return std::filesystem::path(KOV_BIN_DIR).parent_path().string();
}

std::string ShotDir() {
    return BuildDir() + "/screenshots/windows";
}

void SetEnv(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}

// Runs the thread's messages for a while, or until done answers true.
bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limitMs);
    for (;;) {
        ::MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (win32::TranslateDialogKeys(msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (::GetTickCount64() >= end)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// A click as the system posts it: the button goes down and up at a point inside the control.
bool Click(WindowHandle control) {
    if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control))
        return false;
    HWND h = win32::H(control);
    ::PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    ::PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    return true;
}

std::string Shown(WindowHandle dialog, int id) {
    return ParseMarkup(GetWindowText(GetDlgItem(dialog, id))).text;
}

// The window's client area as the screen shows it.
Bitmap GrabClient(WindowHandle hwnd) {
    const Bitmap whole = test::GrabWindow(hwnd);
    RECT window, client;
    ::GetWindowRect(win32::H(hwnd), &window);
    ::GetClientRect(win32::H(hwnd), &client);
    POINT origin{0, 0};
    ::ClientToScreen(win32::H(hwnd), &origin);
    return whole.Copy(
        Rect(origin.x - window.left, origin.y - window.top, client.right, client.bottom));
}

// Pixels that differ by more than a little in any channel (text is drawn by another
// rasteriser on each platform; the pictures are the same PNGs).
int DifferingPixels(const Bitmap& a, const Bitmap& b) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = static_cast<int>((a.Pixel(x, y) >> shift) & 0xFF);
                const int cb = static_cast<int>((b.Pixel(x, y) >> shift) & 0xFF);
                if (std::abs(ca - cb) > 24) {
                    ++differ;
                    break;
                }
            }
    return differ;
}

// Saves the state's picture and, when the Linux program's picture of the same state is
// there, checks that both have the same size and reports how much differs.
void Capture(WindowHandle hwnd, const std::string& name, bool client = true) {
    UpdateWindow(hwnd);
    Pump(150);
    const Bitmap shot = client ? GrabClient(hwnd) : test::GrabWindow(hwnd);
    ASSERT_FALSE(shot.isNull()) << name;
    std::filesystem::create_directories(ShotDir());
    EXPECT_TRUE(test::SavePng(shot, ShotDir() + "/" + name + ".png")) << name;
    const char* linuxShots = std::getenv("KOV_LINUX_SHOTS");
    if (!linuxShots || !client)
        return;
    const Bitmap linux = LoadImageFile(std::string(linuxShots) + "/" + name + ".png");
    if (linux.isNull())
        return;
    ASSERT_EQ(shot.size(), linux.size()) << name << ": not the Linux program's layout";
    const int differ = DifferingPixels(shot, linux);
    const double share = 100.0 * differ / (shot.width() * shot.height());
    std::printf("screenshot %s: %d of %d pixels differ from Linux's (%.2f %%)\n", name.c_str(),
                differ, shot.width() * shot.height(), share);
    ::testing::Test::RecordProperty("differ_" + name, differ);
}

// What a modal window is: one of the program's modal dialogs (a window of the layer that
// takes the dialog keys), a message box of the system, or a popup menu.
struct Modal {
    HWND hwnd = nullptr;
    std::string className;
    std::string text;  // a message box's text
};

// Hands each modal window that appears to the next handler queued; a window nobody expected
// is closed and counted, so that a test fails instead of hanging.
class ModalAnswerer {
public:
    using Handler = std::function<void(const Modal&)>;

    ModalAnswerer() {
        s_self = this;
        m_timer = ::SetTimer(nullptr, 0, 30, &ModalAnswerer::Tick);
    }
    ~ModalAnswerer() {
        ::KillTimer(nullptr, m_timer);
        s_self = nullptr;
    }
    void Expect(Handler handler) { m_handlers.push_back(std::move(handler)); }
    std::size_t Pending() const { return m_handlers.size(); }
    int Unexpected() const { return m_unexpected; }
    // Every modal window met so far, as "class: text", for failure messages.
    std::string Seen() const { return m_seen; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (s_self && !s_self->m_busy)
            s_self->Poll();
    }

    static Modal Find() {
        Modal found;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND hwnd, LPARAM p) -> BOOL {
                auto* out = reinterpret_cast<Modal*>(p);
                if (!::IsWindowVisible(hwnd))
                    return TRUE;
                wchar_t cls[64] = {};
                ::GetClassNameW(hwnd, cls, 64);
                const std::wstring name = cls;
                win32::WindowData* d = win32::Data(win32::W(hwnd));
                if ((d && d->dialogKeys) || name == L"#32770" || name == L"#32768") {
                    out->hwnd = hwnd;
                    out->className = d ? d->info.className : std::string(name.begin(), name.end());
                    if (!d) {
                        wchar_t text[1024] = {};
                        ::GetDlgItemTextW(hwnd, 0xFFFF, text, 1024);
                        const std::wstring w = text;
                        int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0,
                                                      nullptr, nullptr);
                        std::string utf8(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
                        ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, utf8.data(), n, nullptr,
                                              nullptr);
                        out->text = utf8;
                    }
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void Poll() {
        const Modal modal = Find();
        if (!modal.hwnd || modal.hwnd == m_current)
            return;
        m_current = modal.hwnd;
        m_seen += "[" + modal.className + ": " + modal.text + "] ";
        m_busy = true;
        if (!m_handlers.empty()) {
            Handler handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            handler(modal);
        } else {
            ++m_unexpected;
            if (modal.className == "#32768")
                ::EndMenu();
            else
                ::PostMessageW(modal.hwnd, WM_CLOSE, 0, 0);
        }
        m_busy = false;
    }

    static inline ModalAnswerer* s_self = nullptr;
    UINT_PTR m_timer = 0;
    std::deque<Handler> m_handlers;
    HWND m_current = nullptr;
    int m_unexpected = 0;
    bool m_busy = false;
    std::string m_seen;
};

class DesktopWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetMessagePoster(WindowMessagePoster());
        AppModule().Init(ProgramModule());
        RegisterWindowClass(kMainWindowClass, "#32770");
        UseSkinEngine(nullptr);
    }

    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("kov-desktop-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "journals");
        SetEnv(kStateDirEnv, (m_dir / "journals").string());
        AppModule().AddMessageLoop(&m_loop);
        ClearQuitRequest();
    }

    void TearDown() override {
        m_answerer.reset();
        m_main.reset();
        Pump(100);
        AppModule().RemoveMessageLoop();
        ClearQuitRequest();
        SetEnv(kSimulateEnv, "");
        UDiskInfoList::Instance().m_checkingLetter = 0;
        UDiskInfoList::Instance().Rescan();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // The simulated drive's settings with a backing file of the test.
    std::string Drive(const std::string& name, const std::string& settings) const {
        return settings + ",file=" + (m_dir / (name + ".img")).string();
    }

    void Start(const std::vector<std::string>& drives) {
        std::string list;
        for (const std::string& d : drives)
            list += (list.empty() ? "" : ";") + d;
        SetEnv(kSimulateEnv, list);
        m_answerer = std::make_unique<ModalAnswerer>();
        m_main = std::make_unique<CMainDlg>();
        ASSERT_NE(m_main->Create(0), 0u);
        ShowWindow(Main(), SW_SHOWNORMAL);
        Pump(300);
    }

    static std::uint64_t FillDrive(const std::string& settings) {
        auto model = SimModel::Parse(settings, nullptr);
        auto store = model ? SimStore::Open(*model, nullptr) : nullptr;
        if (!store || !store->FillPhysical(0x5EED, kMiB))
            return 0;
        return store->PhysicalDigest();
    }
    static std::uint64_t DigestOf(const std::string& settings) {
        auto model = SimModel::Parse(settings, nullptr);
        auto store = model ? SimStore::Open(*model, nullptr) : nullptr;
        return store ? store->PhysicalDigest() : 0;
    }

    WindowHandle Main() const { return m_main->m_hWnd; }
    WindowHandle Page(int index) const { return m_main->GetPage(index); }
    int CurrentPage() const { return m_main->GetCurrentPage(); }
    // Waits for the page; when it does not come, the screen goes to screenshots/windows/ as
    // the failure's picture.
    ::testing::AssertionResult WaitForPage(int page, int limitMs = kRunLimitMs) {
        if (PumpUntil([&] { return CurrentPage() == page; }, limitMs))
            return ::testing::AssertionSuccess();
        const std::string name = std::string("failure-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(ShotDir());
        test::SavePng(test::GrabWindow(win32::W(::GetDesktopWindow())),
                      ShotDir() + "/" + name + ".png");
        return ::testing::AssertionFailure()
               << "page " << CurrentPage() << " instead of " << page << " (screen in " << name
               << ".png); modal windows met: " << m_answerer->Seen();
    }

    // Clicks start and accepts the risk notice, capturing it.
    void StartCheck(bool captureNotice) {
        m_answerer->Expect([captureNotice](const Modal& m) {
            if (captureNotice)
                Capture(win32::W(m.hwnd), "risk-notice-alone", false);
            Click(GetDlgItem(win32::W(m.hwnd), IDC_ACCEPT_RISK));
        });
        ASSERT_TRUE(Click(GetDlgItem(Page(PAGE_READY), IDC_START)));
    }

    std::filesystem::path m_dir;
    CMessageLoop m_loop;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<CMainDlg> m_main;
};

TEST_F(DesktopWindow, CounterfeitDriveEndsShrunkAndEveryByteIsBack) {
    const std::string drive =
        Drive("counterfeit", "reported=8G,real=2G,module=2G,product=Counterfeit 8G");
    const std::uint64_t before = FillDrive(drive);
    ASSERT_NE(before, 0u);
    Start({drive});
    ASSERT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_EQ(Shown(Page(PAGE_READY), IDC_TITLE), "准备鉴定U盘 D:[KovSimCounterfeit 8G]");
    Capture(Main(), "ready-counterfeit");

    StartCheck(true);
    ASSERT_TRUE(WaitForPage(PAGE_CHECKING, 20000));
    Capture(Main(), "checking-counterfeit");
    ASSERT_TRUE(WaitForPage(PAGE_SHRUNK));
    EXPECT_EQ(Shown(Page(PAGE_SHRUNK), IDC_TITLE), "您的U盘真实容量为1.99 GB");
    EXPECT_EQ(Shown(Page(PAGE_SHRUNK), IDC_SHRUNK_COMPARE),
              "经过与系统标示容量8.00 GB对比，鉴定为缩水U盘！");
    Pump(1500);  // the drive graphic's animation ends
    Capture(Main(), "result-counterfeit");
    EXPECT_EQ(m_answerer->Unexpected(), 0);
    EXPECT_EQ(DigestOf(drive), before);
}

TEST_F(DesktopWindow, SoundImageFileEndsNormalAndTheFileIsAsItWas) {
    // A drive over an image file of the test's own, with random contents.
    const std::filesystem::path image = m_dir / "stick.img";
    {
        std::ofstream out(image, std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(kMiB / 8);
        for (int i = 0; i < 64; ++i) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(kMiB));
        }
    }
    auto read = [&] {
        std::ifstream in(image, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = read();
    const std::string drive = "reported=64M,product=Image 64M,file=" + image.string();
    Start({drive});
    Capture(Main(), "ready-sound");
    StartCheck(false);
    ASSERT_TRUE(WaitForPage(PAGE_NORMAL));
    EXPECT_TRUE(Shown(Page(PAGE_NORMAL), IDC_TITLE).starts_with("您的U盘容量约为"))
        << Shown(Page(PAGE_NORMAL), IDC_TITLE);
    Pump(1500);
    Capture(Main(), "result-sound");
    ASSERT_TRUE(Click(GetDlgItem(Page(PAGE_NORMAL), IDC_BACK)));
    ASSERT_TRUE(WaitForPage(PAGE_READY, 10000));
    EXPECT_TRUE(read() == before) << "the image file changed";
}

TEST_F(DesktopWindow, CancelAsksAndPutsEveryBlockBack) {
    const std::string hold = (m_dir / "held").string();
    const std::string drive =
        Drive("held", "reported=8G,real=2G,module=2G,hold_at=40,hold=" + hold);
    const std::uint64_t before = FillDrive(drive);
    Start({drive});
    StartCheck(false);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(hold); }, 60000));
    ASSERT_EQ(CurrentPage(), PAGE_CHECKING);
    m_answerer->Expect([&](const Modal& m) {
        Capture(win32::W(m.hwnd), "cancel-confirm-asking-alone", false);
        Click(GetDlgItem(win32::W(m.hwnd), IDC_CONFIRM_STOP));
        // The worker puts the blocks back once the drive answers again.
        std::filesystem::remove(hold);
    });
    ASSERT_TRUE(Click(GetDlgItem(Page(PAGE_CHECKING), IDC_CANCEL_CHECK)));
    ASSERT_TRUE(WaitForPage(PAGE_READY, 60000));
    EXPECT_EQ(m_answerer->Pending(), 0u);
    Capture(Main(), "ready-after-cancel");
    EXPECT_EQ(DigestOf(drive), before);
}

TEST_F(DesktopWindow, DriveMenuChoosesTheOtherDrive) {
    Start({Drive("first", "reported=1G,product=First 1G"),
           Drive("second", "reported=2G,product=Second 2G")});
    EXPECT_EQ(Shown(Page(PAGE_READY), IDC_TITLE), "准备鉴定U盘 D:[KovSimFirst 1G]");
    Capture(Main(), "ready-two-drives");
    bool menuSeen = false;
    m_answerer->Expect([&](const Modal& m) {
        menuSeen = m.className == "#32768";
        Capture(win32::W(m.hwnd), "drive-menu-alone", false);
        // The menu's own keys: down to the second drive, then Enter.
        ::PostMessageW(m.hwnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(m.hwnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(m.hwnd, WM_KEYDOWN, VK_RETURN, 0);
    });
    ASSERT_TRUE(Click(GetDlgItem(Page(PAGE_READY), IDC_OTHER_DRIVE)));
    ASSERT_TRUE(PumpUntil(
        [&] { return Shown(Page(PAGE_READY), IDC_TITLE) == "准备鉴定U盘 E:[KovSimSecond 2G]"; },
        10000))
        << Shown(Page(PAGE_READY), IDC_TITLE);
    EXPECT_TRUE(menuSeen);
}

TEST_F(DesktopWindow, DriveThatFailsEndsOnTheFailedPage) {
    Start({Drive("vanishing", "reported=1G,vanish=300")});
    StartCheck(false);
    ASSERT_TRUE(WaitForPage(PAGE_FAILED));
    EXPECT_EQ(Shown(Page(PAGE_FAILED), IDC_FAILED_TEXT), "哎呀，U盘可能掉了，请返回重新插入U盘");
    Capture(Main(), "failed-io-error");
}

TEST_F(DesktopWindow, NoDriveShowsTheEmptyReadyPage) {
    Start({});
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(PAGE_READY), IDC_START)));
    Capture(Main(), "ready-no-drive");
}

// A second start of kov-udisk.exe finds the first by its mutex and window class, restores
// and raises its window, and ends at once with 0; the first ends with 2 when closed.
TEST(DesktopProgram, SecondStartRaisesTheFirst) {
    const std::wstring exe = std::filesystem::path(KOV_BIN_DIR "/kov-udisk.exe").wstring();
    auto start = [&](PROCESS_INFORMATION* pi) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring line = L"\"" + exe + L"\"";
        return ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, pi) != 0;
    };
    const std::wstring cls = L"KovUDiskIdentity";
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(start(&first));
    HWND window = nullptr;
    for (int i = 0; i < 300 && !window; ++i) {
        window = ::FindWindowW(cls.c_str(), nullptr);
        if (!window)
            ::Sleep(50);
    }
    ASSERT_NE(window, nullptr);
    ::ShowWindowAsync(window, SW_MINIMIZE);
    for (int i = 0; i < 100 && !::IsIconic(window); ++i)
        ::Sleep(20);
    ASSERT_TRUE(::IsIconic(window));

    PROCESS_INFORMATION second{};
    ASSERT_TRUE(start(&second));
    EXPECT_EQ(::WaitForSingleObject(second.hProcess, 30000), WAIT_OBJECT_0);
    DWORD secondExit = 99;
    ::GetExitCodeProcess(second.hProcess, &secondExit);
    EXPECT_EQ(secondExit, 0u);
    for (int i = 0; i < 100 && ::IsIconic(window); ++i)
        ::Sleep(20);
    EXPECT_FALSE(::IsIconic(window));
    EXPECT_TRUE(::IsWindowVisible(window));

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(first.hProcess, 30000), WAIT_OBJECT_0);
    DWORD firstExit = 99;
    ::GetExitCodeProcess(first.hProcess, &firstExit);
    EXPECT_EQ(firstExit, 2u);
    for (HANDLE h : {first.hProcess, first.hThread, second.hProcess, second.hThread})
        ::CloseHandle(h);
}

}  // namespace
}  // namespace kov

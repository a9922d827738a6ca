// The Win32 window layer's own parts under Wine: the registry in the settings' place, pictures
// through the imaging component, GDI text blended by coverage, the addresses the shell may
// open, and a dialog from a template whose controls click and paint.
#include "winapi/windows_h.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winapi/dialog.h"
#include "winapi/dialog_template.h"
#include "winapi/image_codec.h"
#include "winapi/module.h"
#include "winapi/paint.h"
#include "winapi/settings_store.h"
#include "winapi/soft_canvas.h"
#include "winapi/utf16_win.h"
#include "winapi/web_address.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace {

// A key of the test's own under HKCU, removed again at the end.
class RegistryKey {
public:
    // Creates or opens HKCU\Software\KovUDiskTest followed by the process id with full access; the
    // id keeps concurrent test processes apart.
    RegistryKey() : m_key("Software\\KovUDiskTest" + std::to_string(::GetCurrentProcessId())) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(m_key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &m_handle, nullptr);
    }
    // The handle is closed before the key is deleted.
    ~RegistryKey() {
        ::RegCloseKey(m_handle);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, Widen(m_key).c_str());
    }
    // Writes the UTF-16 form of value including its terminating zero, so "皮肤" takes (2 + 1) units
    // of wchar_t; the type defaults to REG_SZ but can be overridden.
    void SetText(const std::string& name, const std::string& value, DWORD type = REG_SZ) {
        const std::wstring w = Widen(value);
        ::RegSetValueExW(m_handle, Widen(name).c_str(), 0, type,
                         reinterpret_cast<const BYTE*>(w.c_str()),
                         static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    }
    // Stores a 4-byte REG_DWORD, a value that is not text, so reading it as text must fail.
    void SetNumber(const std::string& name, DWORD value) {
        ::RegSetValueExW(m_handle, Widen(name).c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    const std::string& Key() const { return m_key; }

private:
    std::string m_key;
    HKEY m_handle = nullptr;
};

// The limit counts UTF-16 units including the terminating zero: 129 'a' characters need 130, and
// two Chinese characters need 3, so a limit one lower fails.
TEST(Win32Settings, ReadsTextValuesOfTheUsersKeyWithinTheLimit) {
    RegistryKey key;
    key.SetText("DefaultSkin", "config\\defaultskin");
    key.SetText("Chinese", "皮肤");
    key.SetNumber("Number", 7);
    key.SetText("Long", std::string(129, 'a'));
    struct Case {
        const char* value;
        std::size_t limit;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"DefaultSkin", 260, true, "config\\defaultskin"},
        {"Chinese", 3, true, "皮肤"},  // two UTF-16 units and the terminating zero
        {"Chinese", 2, false, ""},
        {"Long", 130, true, std::string(129, 'a')},
        {"Long", 129, false, ""},
        {"Number", 260, false, ""},  // not text
        {"Missing", 260, false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        // out is checked only when the read succeeds; a key that does not exist fails as well.
        EXPECT_EQ(UserSettingsStore().ReadString(key.Key(), c.value, c.limit, &out), c.ok)
            << c.value << " " << c.limit;
        if (c.ok) {
            EXPECT_EQ(out, c.text) << c.value;
        }
    }
    std::string out;
    EXPECT_FALSE(
        UserSettingsStore().ReadString("Software\\KovNoSuchKey", "DefaultSkin", 260, &out));
}

TEST(Win32Pictures, ProgramPngResourcesDecodePremultipliedAndGarbageDoesNot) {
    std::string bytes;
    // Loads resource 213 of type "PNG" from the program's own module.
    ASSERT_TRUE(LoadModuleResource(ProgramModule(), "PNG", 213, &bytes));
    const Bitmap strip = DecodeImage(bytes);
    EXPECT_EQ(strip.size(), Size(240, 26));  // the light button face, four frames
    // Premultiplied: no colour channel exceeds its pixel's alpha.
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) {
            // Pixels are 32-bit with alpha in the top byte, then red, green and blue.
            const std::uint32_t p = strip.Pixel(x, y);
            const std::uint32_t a = p >> 24;
            ASSERT_LE((p >> 16) & 0xFF, a);
            ASSERT_LE((p >> 8) & 0xFF, a);
            ASSERT_LE(p & 0xFF, a);
        }
    EXPECT_FALSE(LoadModuleResource(ProgramModule(), "PNG", 4242, &bytes));
    // A module handle of 1 is not a loaded module, so the load fails.
    EXPECT_FALSE(LoadModuleResource(1, "PNG", 213, &bytes));  // not a loaded module
    EXPECT_TRUE(DecodeImage("not a picture").isNull());
    // A PNG cut to its first 40 bytes must not decode.
    EXPECT_TRUE(DecodeImage(bytes.substr(0, 40)).isNull());
}

// Measuring at 1000 pixels wide on one line versus wrapping at 120 pixels: the wrapped box must
// fit within 120 and be taller than the single line.
TEST(Win32Text, WrapsNarrowerThanOneLineAndBlendsByCoverage) {
    TextEngine* text = PlatformTextEngine();
    ASSERT_NE(text, nullptr);
    const Font font = DefaultFont();
    const std::string sentence = "缩水U盘是由小容量U盘篡改而成 a counterfeit drive";
    const Rect line = text->Measure(Rect(0, 0, 1000, 100), sentence, font, kTextSingleLine);
    const Rect wrapped = text->Measure(Rect(0, 0, 120, 400), sentence, font, kTextWordWrap);
    EXPECT_GT(line.width(), 120);
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GT(wrapped.height(), line.height());
    // Eliding to 80 pixels must change the sentence and end with the three-byte marker the test
    // checks.
    const std::string elided = text->Elide(sentence, font, 80);
    EXPECT_NE(elided, sentence);
    EXPECT_TRUE(elided.ends_with("\xE2\x80\xA6"));

    Bitmap surface(200, 40);
    surface.Fill(Color(255, 255, 255));
    SoftCanvas canvas(&surface, text);
    // Red text is drawn on white; blending by coverage keeps red at 255 and lowers green and blue
    // equally.
    canvas.DrawText(Rect(0, 0, 200, 40), "准备鉴定", font, Color(255, 0, 0), kTextSingleLine);
    int red = 0, grey = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint32_t p = surface.Pixel(x, y);
            const int g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
            // A red pixel has red 255 and equal green and blue below 128; a grey pixel is any
            // pixel whose red has dropped while green is not 255, which must never occur.
            red += (p >> 16 & 0xFF) == 255 && g < 128 && g == b;
            grey += g != 255 && (p >> 16 & 0xFF) != 255;
        }
    EXPECT_GT(red, 20);  // the glyphs are in the text's colour...
    EXPECT_EQ(grey, 0);  // ...blended towards white, never darkened in other channels
}

// Only http or https addresses with a host, in any letter case, containing neither spaces nor raw
// non-ASCII bytes count as openable.
TEST(Win32Shell, OpensOnlyWebAddressesOfOneArgument) {
    struct Case {
        const char* address;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"https://service.weibo.com/share/share.php?title=%E7%9A%AE", true},
        {"HTTP://example.com", true},
        {"https://user@example.com:8080/x", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///C:/Windows/notepad.exe", false},
        {"mailto:someone@example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\xE7\x9A\xAE", false},
        {"C:\\Windows\\notepad.exe", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableWebAddress(c.address), c.ok) << c.address;
}

// A dialog of the layer from a template: its controls are the layer's own, a click reaches
// the dialog as WM_COMMAND, and its paints draw on the window's surface.
class ProbeDialog : public CDialogBase {
public:
    // Template 4711 is registered by the test below before Create is called.
    ProbeDialog() : CDialogBase(4711) {}
    // Counts WM_COMMAND for control id 7, paints a 10x10 block at each WM_PAINT, and returns false
    // for every other message so default processing runs.
    bool ProcessWindowMessage(WindowHandle, UINT msg, WPARAM wParam, LPARAM,
                              LRESULT& result) override {
        if (msg == WM_COMMAND && LOWORD(wParam) == 7)
            ++clicks;
        if (msg == WM_PAINT) {
            // When the DC resolves to no canvas, the paint is still counted.
            if (Canvas* canvas = CanvasFromDc(static_cast<DcHandle>(wParam)))
                canvas->FillRect(Rect(0, 0, 10, 10), Color(0, 128, 255));
            ++paints;
            result = 0;
            return true;
        }
        return false;
    }
    int clicks = 0;
    int paints = 0;
};

// Dispatches every queued message of this thread for ms milliseconds, sleeping 5 ms between
// rounds.
void Pump(int ms) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (::GetTickCount64() < end) {
        ::MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    }
}

TEST(Win32Dialog, TemplateControlsClickAndPaint) {
    DialogTemplate tpl;
    tpl.id = 4711;
    tpl.size = Size(200, 100);
    tpl.caption = "探针";
    ControlTemplate button;
    button.id = 7;
    button.kind = ControlKind::PushButton;
    button.text = "按钮";
    button.rect = Rect(10, 10, 60, 14);
    ControlTemplate label;
    label.id = 8;
    label.kind = ControlKind::Label;
    // The label's text includes markup, which GetWindowText must return exactly as set.
    label.text = "[.]bold=true[/.]标签";
    label.rect = Rect(10, 40, 80, 20);
    tpl.controls = {button, label};
    ASSERT_TRUE(RegisterDialogTemplate(tpl));

    ProbeDialog dialog;
    const WindowHandle hwnd = dialog.Create(0);
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(GetWindowText(hwnd), "探针");
    const WindowHandle b = GetDlgItem(hwnd, 7);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(GetClassName(b), "Button");
    EXPECT_EQ(GetClassName(GetDlgItem(hwnd, 8)), "Static");
    EXPECT_EQ(GetWindowText(GetDlgItem(hwnd, 8)), "[.]bold=true[/.]标签");  // kept as set
    EXPECT_EQ(GetParent(b), hwnd);
    EXPECT_EQ(GetChildWindows(hwnd), (std::vector<WindowHandle>{b, GetDlgItem(hwnd, 8)}));
    ShowWindow(hwnd, SW_SHOW);
    // Showing the dialog and pumping for 200 ms lets its WM_PAINT run.
    Pump(200);
    EXPECT_GT(dialog.paints, 0);
    // The window's surface holds what the paint drew.
    win32::WindowData* data = win32::Data(hwnd);
    ASSERT_NE(data, nullptr);
    // Pixel (5, 5) lies inside the 10x10 block ProbeDialog paints, stored premultiplied on the
    // window's surface.
    EXPECT_EQ(data->surface.Pixel(5, 5), Color(0, 128, 255).Premultiplied());

    ::PostMessageW(win32::H(b), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::PostMessageW(win32::H(b), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Pump(100);
    // A press and release at (3, 3), inside the button, count as one click.
    EXPECT_EQ(dialog.clicks, 1);
    // A release outside the button is no click.
    ::PostMessageW(win32::H(b), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::PostMessageW(win32::H(b), WM_LBUTTONUP, 0, MAKELPARAM(500, 3));
    Pump(100);
    // A release at x 500 lies outside the button, so no second click is counted.
    EXPECT_EQ(dialog.clicks, 1);
    // Disabled, it takes no click either.
    EnableWindow(b, false);
    ::PostMessageW(win32::H(b), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::PostMessageW(win32::H(b), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Pump(100);
    // A disabled button turns the same press and release into no click.
    EXPECT_EQ(dialog.clicks, 1);

    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    // Destruction also clears the dialog's m_hWnd.
    EXPECT_EQ(dialog.m_hWnd, 0u);
}

}  // namespace
}  // namespace kov

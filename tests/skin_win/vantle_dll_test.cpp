// vantle.dll on the Win32 window layer, loaded from the build root the way the program loads
// it, skinning real windows under Wine: the frame's background on the screen, the window
// shaped from its alpha, the caption bar and its buttons as windows of the layer, the image
// buttons, and the skinned message box run modally over its owner.
#include "winapi/windows_h.h"

#include <gtest/gtest.h>

#include <string>

#include "skin/skin_engine.h"
#include "skin/skin_loader.h"
#include "support/recording_window.h"
#include "winapi/paint.h"
#include "winapi/window.h"

namespace kov {
namespace {

HWND H(WindowHandle hwnd) {
    return reinterpret_cast<HWND>(hwnd);
}

// Runs the window messages that are waiting, and the paints they ask for.
void Pump() {
    for (int round = 0; round < 3; ++round) {
        ::MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(20);
    }
}

// The pixel of the window's client area as the screen shows it, as 0xRRGGBB.
std::uint32_t ScreenPixel(WindowHandle hwnd, int x, int y) {
    HDC dc = ::GetDC(H(hwnd));
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(H(hwnd), dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

std::uint32_t Rgb(std::uint32_t premultipliedOpaque) {
    return premultipliedOpaque & 0xFFFFFF;
}

template <class T>
T* ObjectOf(SkinEngine* engine, WindowHandle hwnd) {
    return SkinObjectAs<T>(engine->QueryWindowObject(hwnd, T::kInterface));
}

class VantleDll : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::RegisterTestTemplates();
        library = LoadSkinEngine(KOV_SKIN_BASE_DIR);
        if (!library)
            return;
        SkinEngine* engine = library->engine;
        const std::string folder = std::string(KOV_SKIN_BASE_DIR) + "/config/defaultskin";
        engine->GetPackageStore()->Mount(0, folder + "/defaultskin.ui");
        engine->Initialize(0, folder + "/vantle.xml", folder);
        engine->RegisterSkinnedClass("#32770", "KovTestTop");
    }
    void SetUp() override {
        ASSERT_NE(library, nullptr) << "vantle.dll is not built beside bin/";
        engine = library->engine;
        top = dialog.Create(0);
        ASSERT_NE(top, 0u);
        ASSERT_TRUE(engine->AttachWindow(top));
        ShowWindow(top, SW_SHOW);
        Pump();
    }
    void TearDown() override {
        DestroyWindow(top);
        Pump();
    }

    static inline const SkinEngineLibrary* library = nullptr;
    SkinEngine* engine = nullptr;
    test::RecordingDialog dialog{test::kTopTemplate};
    WindowHandle top = 0;
};

TEST_F(VantleDll, ExportsItsThreeEntryPointsUnderTheWindowsName) {
    EXPECT_EQ(std::string(kSkinEngineFileName), "vantle.dll");
    EXPECT_NE(library->richText, nullptr);
    EXPECT_NE(library->messageBoxes, nullptr);
    EXPECT_EQ(LoadSkinEngine(KOV_SKIN_BASE_DIR), library);
}

TEST_F(VantleDll, PaintsTheFramesBackgroundAndShapesTheWindowFromItsAlpha) {
    // The background the engine reports is the one on the screen.
    Bitmap reported;
    auto* base = ObjectOf<SkinBaseObject>(engine, top);
    ASSERT_NE(base, nullptr);
    base->SetPaintCallback([&reported](DcHandle dc, const Rect& painted) {
        if (Canvas* canvas = CanvasFromDc(dc))
            reported = canvas->Grab(painted);
    });
    ASSERT_FALSE(reported.isNull());
    const Rect client = GetClientRect(top);
    EXPECT_EQ(reported.size(), client.size());
    for (const Point& p : {Point(client.width() / 2, client.height() / 2),
                           Point(client.width() / 2, 60), Point(4, client.height() / 2)})
        EXPECT_EQ(ScreenPixel(top, p.x(), p.y()), Rgb(reported.Pixel(p.x(), p.y())))
            << p.x() << "," << p.y();

    // The frame's rounded corners are cut away; its middle stays.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(H(top), region), ERROR);
    EXPECT_FALSE(::PtInRegion(region, 0, 0));
    EXPECT_TRUE(::PtInRegion(region, client.width() / 2, client.height() / 2));
    ::DeleteObject(region);

    // Without the background, no shape either.
    auto* frame = ObjectOf<SkinFrame>(engine, top);
    ASSERT_NE(frame, nullptr);
    frame->SetFrameOptions(0, 1);
    region = ::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(::GetWindowRgn(H(top), region), ERROR);
    ::DeleteObject(region);
}

TEST_F(VantleDll, PagesShowTheBackgroundOfTheWindowTheyAreIn) {
    Bitmap reported;
    auto* base = ObjectOf<SkinBaseObject>(engine, top);
    ASSERT_NE(base, nullptr);
    base->SetPaintCallback([&reported](DcHandle dc, const Rect& painted) {
        if (Canvas* canvas = CanvasFromDc(dc))
            reported = canvas->Grab(painted);
    });
    test::RecordingDialog page(test::kPageTemplate);
    const WindowHandle pageHandle = page.Create(top);
    ASSERT_NE(pageHandle, 0u);
    const Rect client = GetClientRect(top);
    MoveWindow(pageHandle, 0, 30, client.width(), client.height() - 30);
    ShowWindow(pageHandle, SW_SHOW);
    ASSERT_TRUE(engine->AttachWindow(pageHandle));
    auto* frame = ObjectOf<SkinFrame>(engine, pageHandle);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameStyle(), kFrameStylePage);
    Pump();
    ASSERT_FALSE(reported.isNull());
    // Away from the page's controls, at its bottom right.
    const Rect inPage = GetClientRect(pageHandle);
    const Point p(inPage.width() - 6, inPage.height() - 6);
    EXPECT_EQ(ScreenPixel(pageHandle, p.x(), p.y()), Rgb(reported.Pixel(p.x(), p.y() + 30)));
}

TEST_F(VantleDll, CaptionBarIsAWindowOfTheLayerWithTheTitleAndButtons) {
    const WindowHandle bar = GetDlgItem(top, kCaptionBarId);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(GetClassName(bar), "VantleCaption");
    EXPECT_TRUE(IsWindowVisible(bar));
    const Rect client = GetClientRect(top);
    const Point at = MapWindowPoint(bar, top, Point(0, 0));
    EXPECT_EQ(at, Point(0, 0));
    EXPECT_EQ(GetClientRect(bar).size(),
              Size(client.width() - kCaptionButtonsWidth, kCaptionBarHeight));

    auto* base = ObjectOf<SkinBaseObject>(engine, bar);
    ASSERT_NE(base, nullptr);
    auto* caption = SkinObjectAs<SkinCaptionBar>(base->QueryObject(kSkinCaptionBar));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Title(), "top");  // the window's own text without a title of its own
    caption->SetTitle("鉴定器");
    EXPECT_EQ(caption->Title(), "鉴定器");

    // Close and minimise sit right of the bar, close rightmost; minimise goes when asked.
    const WindowHandle close = GetDlgItem(top, kCaptionBarId + 1);
    const WindowHandle minimize = GetDlgItem(top, kCaptionBarId + 2);
    ASSERT_NE(close, 0u);
    ASSERT_NE(minimize, 0u);
    const Point closeAt = MapWindowPoint(close, top, Point(0, 0));
    const Point minimizeAt = MapWindowPoint(minimize, top, Point(0, 0));
    EXPECT_GT(closeAt.x(), minimizeAt.x());
    EXPECT_GE(minimizeAt.x(), client.width() - kCaptionButtonsWidth);
    EXPECT_EQ(closeAt.x() + GetClientRect(close).width(), client.width() - 4);
    caption->SetCaptionFlags(1, 0, 0);
    EXPECT_FALSE(IsWindowVisible(minimize));
    EXPECT_TRUE(IsWindowVisible(close));

    // A click on close asks the window to close; the window decides.
    dialog.log.clear();
    const LPARAM inside = MAKELPARAM(5, 5);
    ::PostMessageW(H(close), WM_LBUTTONDOWN, MK_LBUTTON, inside);
    ::PostMessageW(H(close), WM_LBUTTONUP, 0, inside);
    Pump();
    EXPECT_FALSE(dialog.Only(WM_CLOSE).empty());
}

TEST_F(VantleDll, ImageButtonsShowTheFrameOfTheirState) {
    test::RecordingDialog page(test::kPageTemplate);
    const WindowHandle pageHandle = page.Create(top);
    ASSERT_NE(pageHandle, 0u);
    ShowWindow(pageHandle, SW_SHOW);
    ASSERT_TRUE(engine->AttachWindow(pageHandle));
    const WindowHandle button = GetDlgItem(pageHandle, test::kButtonId);
    auto* image = ObjectOf<SkinImageButton>(engine, button);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->SetImage("no-such-picture.png", 4));
    ASSERT_TRUE(image->SetImage("button.png", 4));
    Pump();
    EXPECT_EQ(image->CurrentFrame(), 0);
    EnableWindow(button, false);
    Pump();
    EXPECT_EQ(image->CurrentFrame(), 3);
    // The command form of the same call.
    auto* commands = ObjectOf<SkinCommands>(engine, button);
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->Execute(kCmdSetButtonImage, 0, "button.png", MAKELONG(4, 1)), 1);
    EXPECT_EQ(commands->Execute(kCmdSetButtonImage, 0, "missing.png", MAKELONG(4, 1)), 0);
}

// The box found and answered from a timer that runs inside the box's own loop.
struct BoxSeen {
    bool found = false;
    bool ownerEnabled = true;
    bool shaped = false;
    RECT rect{};
};
BoxSeen g_seen;
HWND g_owner = nullptr;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = ::FindWindowW(L"VantleMessageBox", nullptr);
    if (!box)
        return;
    ::KillTimer(nullptr, id);
    g_seen.found = ::IsWindowVisible(box) != 0;
    g_seen.ownerEnabled = ::IsWindowEnabled(g_owner) != 0;
    ::GetWindowRect(box, &g_seen.rect);
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    g_seen.shaped = ::GetWindowRgn(box, region) != ERROR;
    ::DeleteObject(region);
    ::PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(VantleDll, MessageBoxIsModalOverItsOwnerAndAnswersOk) {
    g_seen = BoxSeen();
    g_owner = H(top);
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, AnswerBox);
    const int answer = library->messageBoxes->ShowSkinMessageBox(top, "[.]bold=true[/.]U盘已拔出",
                                                                 "KovU盘鉴定器", MB_ICONERROR);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(g_seen.found);
    EXPECT_FALSE(g_seen.ownerEnabled);
    EXPECT_TRUE(g_seen.shaped);
    EXPECT_GE(g_seen.rect.right - g_seen.rect.left, 280);
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_EQ(::FindWindowW(L"VantleMessageBox", nullptr), nullptr);
}

}  // namespace
}  // namespace kov

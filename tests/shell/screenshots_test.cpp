// Pictures of every dialog template and custom-drawn window, as a person sees them, written
// to screenshots/framework/ in the build tree: each window set up by the framework as its
// dialog does (skin, caption, images, pixel places, texts of a worked example), plainly
// without the skin engine and, when libvantle.so is built, skinned. Each picture is also
// checked for what must be on it.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/skin_config.h"
#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "shell/single_instance.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "support/test_dialogs.h"
#include "widgets/cached_dc.h"
#include "widgets/disk_full_wnd.h"
#include "widgets/disk_shrink_wnd.h"
#include "widgets/group_box_wnd.h"
#include "widgets/plain_rich_text.h"
#include "widgets/progress_wnd.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

// Pictures land beside the build's bin folder, so each build tree keeps its own set.
const std::string kShotDir = std::string(KOV_BIN_DIR) + "/../screenshots/framework";

// Creates the folder on each call, so the first save needs no set-up; returns the written path, or
// an empty string when saving fails, which ExpectSaved turns into a failure.
std::string Save(const QImage& image, const std::string& name) {
    QDir().mkpath(QString::fromStdString(kShotDir));
    const std::string path = kShotDir + "/" + name + ".png";
    return image.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

// Pending events are served first so the grab shows the window after its latest moves, texts and
// images; converting to one pixel format lets pixel reads such as qBlue compare the same way for
// every picture.
QImage Grab(WindowHandle hwnd) {
    test::PumpPending();
    return WidgetFromHandle(hwnd)->grab().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

// The main window as its initialisation sets it up: 422 x 412, skin with the background
// picture and the shared background surface, caption.
class MainWindow {
public:
    MainWindow() {
        if (!m_dlg.Create(0))
            return;
        MoveWindow(m_dlg.m_hWnd, 0, 0, 422, 412);
        AttachSkin(m_dlg.m_hWnd, kFrameStylePopup);
        // With UseSkinEngine(nullptr) there is no engine, so the plain run skips the background
        // picture and the shared surface and only the caption is set up.
        if (SkinEngine* engine = GetSkinEngine()) {
            auto* frame =
                SkinObjectAs<SkinFrame>(engine->QueryWindowObject(m_dlg.m_hWnd, kSkinFrame));
            if (frame)
                frame->SetBackgroundImage(ProgramImageSource(IDB_WINDOW_BACKGROUND), kDrawNineSlice,
                                          Margins(30, 34, 80, 100));
            auto* base = SkinObjectAs<SkinBaseObject>(
                engine->QueryWindowObject(m_dlg.m_hWnd, kSkinBaseObject));
            if (base) {
                // The surface matches the window's 422 x 412 size, and the paint callback copies
                // each painted rectangle into it through the global pointer.
                m_surface.Create(422, 412);
                g_pCachedDC = &m_surface;
                base->SetPaintCallback([](DcHandle dc, const Rect& r) {
                    // The callback reads the global on every paint, so after the destructor clears
                    // it, paints that still arrive copy nothing instead of writing into a
                    // destroyed surface.
                    if (g_pCachedDC)
                        g_pCachedDC->CopyFrom(dc, r.left(), r.top(), r.width(), r.height());
                });
            }
        }
        SetupCaption(m_dlg.m_hWnd, CaptionFlags{1, 0, 1});
        ShowWindow(m_dlg.m_hWnd, SW_SHOWNORMAL);
        test::PumpPending();
        Grab(m_dlg.m_hWnd);  // one paint fills the background surface
    }
    ~MainWindow() {
        // Cleared before the window is destroyed, because destruction can still paint and
        // m_surface is about to go away with this object.
        g_pCachedDC = nullptr;
        if (IsWindow(m_dlg.m_hWnd))
            DestroyWindow(m_dlg.m_hWnd);
        test::PumpPending();
    }
    WindowHandle hwnd() const { return m_dlg.m_hWnd; }

private:
    test::TemplateDlg<IDD_MAIN> m_dlg;
    CXUICachedDC m_surface;
};

// Moves the child with control id `id` to dialog-relative coordinates, which is how every picture
// below pins the pixel places.
void Place(WindowHandle dlg, int id, int x, int y, int w, int h) {
    MoveWindow(GetDlgItem(dlg, id), x, y, w, h);
}
void Text(WindowHandle dlg, int id, const std::string& text) {
    SetWindowText(GetDlgItem(dlg, id), text);
}
// Loads string `id` and puts `value` into its single placeholder, giving the texts of the worked
// example.
std::string Fill(int id, const char* value) {
    return FormatString(LoadString(id), {value});
}

// A page inside the main window, 25 pixels below its top, set up by `init`.
template <int Id>
QImage ShootPage(const std::function<void(test::TemplateDlg<Id>&, WindowHandle)>& init) {
    // Each page gets a fresh main window, destroyed on return, so no page's state leaks into the
    // next picture.
    MainWindow main;
    test::TemplateDlg<Id> page;
    if (!page.Create(main.hwnd()))
        return QImage();
    AttachSkin(page.m_hWnd, kFrameStylePage);
    Rect client = GetClientRect(main.hwnd());
    // The page starts 25 pixels down, leaving the caption band at the top of the main window
    // uncovered.
    client.setTop(client.top() + 25);
    MoveWindow(page.m_hWnd, client.x(), client.y(), client.width(), client.height());
    init(page, page.m_hWnd);
    ShowWindow(page.m_hWnd, SW_SHOW);
    // The whole main window is grabbed, not just the page, so each page picture is 422 x 412 and
    // includes the caption.
    return Grab(main.hwnd());
}

struct Shot {
    std::string name;
    QImage image;
};

std::vector<Shot> ShootAll(const std::string& suffix) {
    std::vector<Shot> shots;
    // These widgets live for the whole function rather than inside each lambda, because ShootPage
    // grabs the picture after `init` returns and the widgets must still exist then.
    CXProgressWnd progress;
    CXUDiskFullWnd full;
    CXUIDiskShrinkWnd shrink;
    CXGroupBoxWnd notice;

    // Order matters: the tests index the result, 0 being this page, 6 the risk notice and 7 the
    // cancel dialog while asking, for nine pictures in all.
    shots.push_back({"201-ready" + suffix, ShootPage<IDD_READY_PAGE>([&](auto& p, WindowHandle h) {
                         p.SetShapeImage(IDC_PICTURE, IDB_DRIVE_READY);
                         p.SetButtonImage(IDC_START, IDB_START_BUTTON, 4);
                         const std::string title = Fill(IDS_READY_TITLE, "E:[Generic Flash Disk]");
                         Text(h, IDC_TITLE, title);
                         const int w = MeasureRichText(title).width();
                         Place(h, IDC_TITLE, 21, 22, w, 26);
                         Place(h, IDC_START, 134, 224, 160, 52);
                         Place(h, IDC_PICTURE, 105, 90, 215, 86);
                         // The link starts at w + 61, which is the title's left edge 21 plus its
                         // measured width plus a 40-pixel gap, so it follows the title however
                         // long the drive name makes it.
                         Place(h, IDC_OTHER_DRIVE, w + 61, 23, 70, 20);
                         ShowWindow(GetDlgItem(h, IDC_OTHER_DRIVE), SW_SHOW);
                         notice.Create(h, Rect(11, 295, 410, 88));
                         notice.SetBackgroundImage(ProgramImageSource(IDB_NOTICE_BOX));
                         notice.SetBodyText(LoadString(IDS_NOTICE_BODY));
                         notice.SetTitleText(LoadString(IDS_NOTICE_HEADING));
                     })});
    shots.push_back(
        {"201-ready-no-drive" + suffix, ShootPage<IDD_READY_PAGE>([&](auto& p, WindowHandle h) {
             p.SetShapeImage(IDC_PICTURE, IDB_DRIVE_NONE);
             p.SetButtonImage(IDC_START, IDB_START_BUTTON, 4);
             Text(h, IDC_TITLE, LoadString(IDS_NO_DRIVE_TITLE));
             Place(h, IDC_TITLE, 21, 22, 289, 26);
             Place(h, IDC_START, 134, 224, 160, 52);
             Place(h, IDC_PICTURE, 105, 90, 215, 86);
             EnableWindow(GetDlgItem(h, IDC_START), false);
         })});
    shots.push_back(
        {"202-checking" + suffix, ShootPage<IDD_CHECKING_PAGE>([&](auto& p, WindowHandle h) {
             progress.Create(h, Rect(21, 145, 376, 15));
             p.SetButtonImage(IDC_CANCEL_CHECK, IDB_BUTTON, 4);
             Place(h, IDC_TITLE, 21, 39, 389, 22);
             Place(h, IDC_CHECKING_TEXT, 21, 127, 85, 16);
             Place(h, IDC_HINT_TEXT, 16, 304, 333, 19);
             Place(h, IDC_HINT_LABEL, 16, 284, 43, 20);
             Place(h, IDC_CANCEL_CHECK, 357, 345, 50, 25);
             progress.SetPercent(33);
         })});
    shots.push_back(
        {"214-failed" + suffix, ShootPage<IDD_FAILED_PAGE>([&](auto& p, WindowHandle h) {
             p.SetShapeImage(IDC_PICTURE, IDB_DRIVE_WARNING);
             p.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
             Place(h, IDC_FAILED_TEXT, 21, 22, 400, 26);
             Place(h, IDC_PICTURE, 105, 110, 215, 86);
             Place(h, IDC_BACK, 320, 343, 76, 25);
             Text(h, IDC_FAILED_TEXT, LoadString(IDS_FAILED_MARKUP) + LoadString(IDS_FAILED_TEXT));
         })});
    shots.push_back(
        {"215-shrunk" + suffix, ShootPage<IDD_SHRUNK_PAGE>([&](auto& p, WindowHandle h) {
             p.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
             p.SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
             p.SetShapeImage(IDC_LEGEND_REAL_SWATCH, IDB_LEGEND_REAL);
             p.SetShapeImage(IDC_LEGEND_SHRUNK_SWATCH, IDB_LEGEND_SHRUNK);
             shrink.Create(h, Rect(105, 90, 206, 87));
             Place(h, IDC_TITLE, 21, 22, 400, 26);
             Place(h, IDC_SHRUNK_COMPARE, 20, 50, 390, 20);
             Place(h, IDC_LEGEND_REAL_SWATCH, 70, 197, 15, 16);
             Place(h, IDC_LEGEND_REAL, 90, 195, 130, 16);
             Place(h, IDC_LEGEND_SHRUNK_SWATCH, 227, 197, 15, 16);
             Place(h, IDC_LEGEND_SHRUNK, 248, 195, 180, 16);
             Place(h, IDC_ADVICE, 22, 243, 376, 53);
             Place(h, IDC_SHARE_LABEL, 235, 348, 47, 18);
             Place(h, IDC_SHARE_ICON, 280, 348, 16, 16);
             Place(h, IDC_SHARE_LINK, 300, 348, 50, 18);
             Place(h, IDC_BACK, 359, 345, 50, 25);
             Text(h, IDC_TITLE, Fill(IDS_SHRUNK_HEADLINE, "1.85 GB"));
             Text(h, IDC_SHRUNK_COMPARE, Fill(IDS_SHRUNK_COMPARE, "7.27 GB"));
             Text(h, IDC_ADVICE, Fill(IDS_SHRUNK_ADVICE, "1.85 GB"));
             Text(h, IDC_LEGEND_REAL, Fill(IDS_LEGEND_REAL, "1.85 GB"));
             Text(h, IDC_LEGEND_SHRUNK, Fill(IDS_LEGEND_SHRUNK, "5.41 GB"));
             // The texts above match these byte counts in units of 2^30, cut to two decimals:
             // 1995440128 gives 1.858, shown as 1.85; 7811891200 gives 7.275, shown as 7.27; their
             // difference gives 5.417, shown as 5.41.
             shrink.SetCapacities(1995440128ULL, 7811891200ULL);
             shrink.StartAnimation();
             // Timer ticks are sent directly, so the picture shows a fixed animation state without
             // waiting on real timers.
             for (int i = 0; i < 39; ++i)
                 SendMessage(shrink.m_hWnd, WM_TIMER, 1, 0);
         })});
    shots.push_back(
        {"216-normal" + suffix, ShootPage<IDD_NORMAL_PAGE>([&](auto& p, WindowHandle h) {
             p.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
             p.SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
             full.Create(h, Rect(105, 128, 215, 86));
             Place(h, IDC_TITLE, 21, 22, 400, 26);
             Place(h, IDC_NORMAL_COMPARE, 21, 53, 400, 26);
             Place(h, IDC_SHARE_LABEL, 235, 346, 47, 18);
             Place(h, IDC_SHARE_ICON, 280, 346, 16, 16);
             Place(h, IDC_SHARE_LINK, 300, 346, 50, 18);
             Place(h, IDC_BACK, 359, 343, 50, 25);
             Text(h, IDC_TITLE, Fill(IDS_NORMAL_HEADLINE, "7.27 GB"));
             Text(h, IDC_NORMAL_COMPARE, Fill(IDS_NORMAL_COMPARE, "7.27 GB"));
             full.StartAnimation();
             // 152 ticks of timer 1 match the last fill step that ShootWidgets pictures.
             for (int i = 0; i < 152; ++i)
                 SendMessage(full.m_hWnd, WM_TIMER, 1, 0);
             for (int i = 0; i < 14; ++i)
                 SendMessage(full.m_hWnd, WM_TIMER, 2, 0);
         })});

    // One owner serves both modal dialogs; they are grabbed on their own, so their pictures have
    // the dialogs' sizes, not the main window's.
    MainWindow owner;
    {
        test::TemplateDlg<IDD_RISK_NOTICE> risk;
        if (risk.Create(owner.hwnd())) {
            const WindowHandle h = risk.m_hWnd;
            AttachSkin(h, kFrameStylePopup);
            SetupCaption(h, CaptionFlags{1, 0, 0});
            risk.SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
            risk.SetButtonImage(IDC_ACCEPT_RISK, IDB_BUTTON, 4);
            Place(h, IDC_TITLE, 19, 42, 100, 21);
            Place(h, IDC_RISK_POINT1, 19, 72, 275, 40);
            Place(h, IDC_RISK_POINT2, 19, 107, 275, 40);
            ShowWindow(h, SW_SHOW);
            shots.push_back({"228-risk-notice" + suffix, Grab(h)});
            DestroyWindow(h);
        }
    }
    // Two pictures of the same dialog: asking shows both buttons and hides the hint, while waiting
    // hides the buttons, shows the hint and clears the caption flags.
    for (bool waiting : {false, true}) {
        test::TemplateDlg<IDD_CANCEL_CONFIRM> confirm;
        if (!confirm.Create(owner.hwnd()))
            continue;
        const WindowHandle h = confirm.m_hWnd;
        AttachSkin(h, kFrameStylePopup);
        SetupCaption(h, CaptionFlags{1, 0, 0});
        confirm.SetButtonImage(IDC_CONFIRM_STOP, IDB_BUTTON, 4);
        confirm.SetButtonImage(IDC_KEEP_CHECKING, IDB_BUTTON, 4);
        // Sets the 360 x 172 size that the plain test checks for both cancel pictures.
        MoveWindow(h, 0, 0, 360, 172);
        Place(h, IDC_CONFIRM_STOP, 222, 139, 60, 26);
        Place(h, IDC_KEEP_CHECKING, 287, 139, 60, 26);
        if (!waiting) {
            ShowWindow(GetDlgItem(h, IDC_HINT_TEXT), SW_HIDE);
            Place(h, IDC_CONFIRM_TEXT, 61, 70, 230, 23);
            Text(h, IDC_CONFIRM_TEXT, LoadString(IDS_CONFIRM_STOP));
        } else {
            Text(h, IDC_CONFIRM_TEXT, LoadString(IDS_CANCELLING));
            ShowWindow(GetDlgItem(h, IDC_CONFIRM_STOP), SW_HIDE);
            ShowWindow(GetDlgItem(h, IDC_KEEP_CHECKING), SW_HIDE);
            ShowWindow(GetDlgItem(h, IDC_HINT_TEXT), SW_SHOW);
            Place(h, IDC_CONFIRM_TEXT, 115, 70, 163, 19);
            Place(h, IDC_HINT_TEXT, 56, 96, 274, 19);
            SetCaptionFlags(h, CaptionFlags{0, 0, 0});
        }
        ShowWindow(h, SW_SHOW);
        shots.push_back(
            {std::string(waiting ? "227-cancel-waiting" : "227-cancel-asking") + suffix, Grab(h)});
        DestroyWindow(h);
    }
    // Serves the events left by the destroyed dialogs before the owner main window goes out of
    // scope.
    test::PumpPending();
    return shots;
}

// Widgets alone, at the states the Parts' edge cases name.
std::vector<Shot> ShootWidgets() {
    std::vector<Shot> shots;
    MainWindow main;
    test::TemplateDlg<IDD_CHECKING_PAGE> page;
    if (!page.Create(main.hwnd()))
        return shots;
    // 387 is 412 minus the 25-pixel caption band, so the page fills the rest of the main window.
    MoveWindow(page.m_hWnd, 0, 25, 422, 387);
    ShowWindow(page.m_hWnd, SW_SHOW);
    CXProgressWnd bar;
    bar.Create(page.m_hWnd, Rect(21, 145, 376, 15));
    // Low percents such as 1, 2, 5 and 6 are pictured next to each other so neighbouring small
    // values can be compared; each bar is rendered off-screen and scaled to twice its 376 x 15
    // size.
    for (int percent : {1, 2, 5, 6, 33, 50, 99}) {
        bar.SetPercent(percent);
        shots.push_back({"progress-" + std::to_string(percent),
                         ImageFromBitmap(bar.Render()).scaled(376 * 2, 30)});
    }
    CXUDiskFullWnd full;
    full.Create(page.m_hWnd, Rect(105, 128, 215, 86));
    full.StartAnimation();
    for (int step : {0, 76, 152}) {
        // Starts from the current FillWidth, so each step continues from the previous one; when
        // the width is already at or past `step`, no tick is sent.
        for (int i = full.FillWidth(); i < step; ++i)
            SendMessage(full.m_hWnd, WM_TIMER, 1, 0);
        shots.push_back({"full-fill-" + std::to_string(step), ImageFromBitmap(full.Render())});
    }
    for (int frame : {4, 8, 13}) {
        // Ticks timer 2 until FrameIndex reaches the wanted frame, so the picture's name gives the
        // frame it shows.
        while (full.FrameIndex() < frame)
            SendMessage(full.m_hWnd, WM_TIMER, 2, 0);
        shots.push_back({"full-tick-" + std::to_string(frame), ImageFromBitmap(full.Render())});
    }
    CXUIDiskShrinkWnd shrink;
    shrink.Create(page.m_hWnd, Rect(105, 90, 206, 87));
    // The same total with two shown capacities; the name carries FillColumns, the pixel width that
    // each capacity produced.
    for (std::uint64_t shown : {1995440128ULL, 156237824ULL}) {
        shrink.SetCapacities(shown, 7811891200ULL);
        shrink.StartAnimation();
        for (int i = 0; i < 200; ++i)
            SendMessage(shrink.m_hWnd, WM_TIMER, 1, 0);
        shots.push_back({"shrink-px-" + std::to_string(shrink.FillColumns()),
                         ImageFromBitmap(shrink.Render())});
    }
    return shots;
}

void ExpectSaved(const std::vector<Shot>& shots) {
    for (const Shot& s : shots) {
        // A null image stops the test at once, but a failed save is only noted and the loop goes
        // on to the next picture.
        ASSERT_FALSE(s.image.isNull()) << s.name;
        EXPECT_FALSE(Save(s.image, s.name).empty()) << s.name;
    }
}

TEST(ScreenshotsTest, PlainWindowsWithoutTheSkinEngine) {
    // No engine: every window is drawn plainly by the framework itself.
    UseSkinEngine(nullptr);
    const std::vector<Shot> shots = ShootAll("-plain");
    ASSERT_EQ(shots.size(), 9u);
    ExpectSaved(shots);
    ExpectSaved(ShootWidgets());
    // Plain windows have the page's 422 x 412 client area and the modal dialogs their size.
    EXPECT_EQ(shots[0].image.size(), QSize(422, 412));
    // Index 6 is the risk notice at its template size and 7 is the cancel dialog asking, at the
    // size ShootAll gave it.
    EXPECT_EQ(shots[6].image.size(), QSize(312, 216));
    EXPECT_EQ(shots[7].image.size(), QSize(360, 172));
}

TEST(ScreenshotsTest, SkinnedWindowsWithTheEngineLibrary) {
    const std::string base = QDir::cleanPath(QString::fromUtf8(KOV_BIN_DIR "/..")).toStdString();
    const SkinEngineLibrary* library = LoadSkinEngine(base);
    // Without the built engine library the skinned pictures cannot be made, so the test is skipped
    // rather than failed.
    if (!library)
        GTEST_SKIP() << "libvantle.so is not built in " << base;
    // As start-up does: the main window's class is a dialog class for the skin, and the
    // skin is the default one of the base folder.
    library->engine->RegisterSkinnedClass("#32770", kMainWindowClass);
    SkinConfig config(ProgramModule(), 1, 1);
    // Loads the default skin of the base folder; its result is checked only after the pictures are
    // taken, so a failed load still leaves pictures to look at.
    const int loaded = config.InitSkin();
    const std::vector<Shot> shots = ShootAll("-skinned");
    // The engine is dropped before any ASSERT can return early, so tests that follow run without
    // it whatever happens here.
    UseSkinEngine(nullptr);
    ASSERT_EQ(shots.size(), 9u);
    ExpectSaved(shots);
    EXPECT_EQ(loaded, 1) << "the default skin did not load";
    // The skin draws the frame: the caption band's blue at the main window's top.
    const QRgb top = shots[0].image.pixel(200, 10);
    EXPECT_GT(qBlue(top), qRed(top) + 40) << std::hex << top;
}

}  // namespace
}  // namespace kov

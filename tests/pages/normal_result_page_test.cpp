// The normal-result page on the offscreen platform: its texts, its animation, the way back,
// the retest and sharing, through its real controls.
#include "pages/normal_result_page.h"

#include <QUrlQuery>

#include "page_host.h"
#include "pages/share.h"

namespace kov {
namespace {

using test::Click;
using test::PumpUntil;

// Builds the record as it arrives after a check, with both capacities in bytes.
PageCommand Normal(char letter, std::uint64_t measured, std::uint64_t nominal) {
    PageCommand c;
    c.command = PAGECMD_SHOW_NORMAL;
    c.letter = letter;
    c.measured = measured;
    c.nominal = nominal;
    return c;
}

class NormalResultPage : public test::PageFixture<CCheckedFullDiskDlg> {};

TEST_F(NormalResultPage, ShowsTheMeasuredAndTheNominalCapacity) {
    // Both values are expected as 7.27 GB: 7809794048 / 2^30 = 7.273 and 7811891200 / 2^30 =
    // 7.275. So the texts keep two decimals without rounding the second up to 7.28.
    SendRecord(Normal('E', 7809794048, 7811891200));
    EXPECT_EQ(Text(IDC_TITLE), "[.]bold=true;fsize=-16;color=rgb(0,0,0)[/.]您的U盘容量约为7.27 GB");
    EXPECT_EQ(Text(IDC_NORMAL_COMPARE),
              "[.]color=rgb(102,102,102)[/.]与系统识别容量7.27 GB对比，U盘容量应该正常。"
              "鉴定结果仅供参考。");
    // Besides the texts, the page keeps the record's raw letter and byte counts.
    EXPECT_EQ(m_page->Letter(), 'E');
    EXPECT_EQ(m_page->Measured(), 7809794048u);
    EXPECT_EQ(m_page->Nominal(), 7811891200u);
}

TEST_F(NormalResultPage, RecordsOfAnotherCommandChangeNothing) {
    SendRecord(Normal('E', 7809794048, 7811891200));
    // These texts come from one valid record. Every later record of another command must leave
    // them exactly as they are.
    const std::string title = Text(IDC_TITLE), compare = Text(IDC_NORMAL_COMPARE);
    for (std::uint32_t code : {PAGECMD_START_CHECK, PAGECMD_SHOW_FAILED, PAGECMD_SHOW_SHRUNK,
                               PAGECMD_SHOW_READY, PAGECMD_CANCEL_CONFIRMED, 99u}) {
        // Uses 1 GiB and 2 GiB, far from the first record, so any field taken from this record
        // would show in the texts or in Nominal().
        PageCommand other = Normal('F', 1073741824, 2147483648);
        other.command = code;
        SendRecord(other);
        EXPECT_EQ(Text(IDC_TITLE), title) << code;
        EXPECT_EQ(Text(IDC_NORMAL_COMPARE), compare) << code;
        EXPECT_EQ(m_page->Nominal(), 7811891200u) << code;
    }
    // A null record pointer is answered with 1 and leaves the headline untouched.
    EXPECT_EQ(SendMessage(PageWnd(), WM_PAGE_DATA, 0, 0), 1);
    EXPECT_EQ(Text(IDC_TITLE), title);
}

// The headline is built from the record alone: 'Q' is not in the emptied drive list, yet the title
// appears. 1048577 bytes is one byte over 1 MiB and shows as 1.00 MB.
TEST_F(NormalResultPage, FillsTheHeadlineForADriveThatHasLeftTheList) {
    ListDrives("");
    SendRecord(Normal('Q', 1048577, 3145728));
    EXPECT_TRUE(Text(IDC_TITLE).ends_with("约为1.00 MB"));
}

// The retest button's place, 21, 343, 70 x 25, is the rectangle result_actions_test passes to
// AddRetestButton.
TEST_F(NormalResultPage, LaysOutItsControlsAndTheRetestButton) {
    const struct {
        int id;
        QRect place;
    } expected[] = {
        {IDC_TITLE, {21, 22, 400, 26}},        {IDC_NORMAL_COMPARE, {21, 53, 400, 26}},
        {IDC_SHARE_LABEL, {235, 346, 47, 18}}, {IDC_SHARE_ICON, {280, 346, 16, 16}},
        {IDC_SHARE_LINK, {300, 346, 50, 18}},  {IDC_BACK, {359, 343, 50, 25}},
        {IDC_RETEST, {21, 343, 70, 25}},
    };
    for (const auto& e : expected) {
        const WindowHandle control = GetDlgItem(PageWnd(), e.id);
        // Asserted, so a missing control stops the loop before a null widget is used.
        ASSERT_NE(control, 0u) << e.id;
        EXPECT_EQ(WidgetFromHandle(control)->geometry(), e.place) << e.id;
    }
    EXPECT_EQ(GetWindowText(GetDlgItem(PageWnd(), IDC_RETEST)),
              "[.]color=rgb(77,87,98)[/.]重新鉴定");
    EXPECT_EQ(WidgetFromHandle(m_page->Animation().m_hWnd)->geometry(), QRect(105, 128, 215, 86));
}

TEST_F(NormalResultPage, AnimationFillsTicksAndRestartsOnEveryShow) {
    SendRecord(Normal('E', 7809794048, 7811891200));
    CXUDiskFullWnd& animation = m_page->Animation();
    Show();
    EXPECT_EQ(animation.AnimationState(), CXUDiskFullWnd::kFilling);
    // Waits for at least 20 units of fill, so the hide below falls in the middle of the fill
    // rather than at its start or end.
    ASSERT_TRUE(PumpUntil([&] { return animation.FillWidth() >= 20; }));
    // Hidden in the middle of the fill and shown again: back to an empty body.
    Hide();
    // Hiding already empties the body; the next show does not have to do it.
    EXPECT_EQ(animation.FillWidth(), 0);
    Show();
    EXPECT_EQ(animation.FillWidth(), 0);
    EXPECT_EQ(animation.AnimationState(), CXUDiskFullWnd::kFilling);
    // The animation runs to kDone only while the page is shown and the event loop is pumped. 13 is
    // the frame index it rests on.
    ASSERT_TRUE(PumpUntil([&] { return animation.AnimationState() == CXUDiskFullWnd::kDone; }));
    EXPECT_EQ(animation.FrameIndex(), 13);
    const std::string shot = test::SaveScreenshot(m_host.m_hWnd, "normal-page-end");
    EXPECT_FALSE(shot.empty());
    // Hidden after the tick and shown again: the whole animation plays again.
    Hide();
    Show();
    EXPECT_EQ(animation.AnimationState(), CXUDiskFullWnd::kFilling);
    // A finished animation is not kept: showing the page again starts from frame 0 in the filling
    // state.
    EXPECT_EQ(animation.FrameIndex(), 0);
}

TEST_F(NormalResultPage, BackPostsShowReadyFromThePage) {
    Show();
    ASSERT_TRUE(Click(PageWnd(), IDC_BACK));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].command.command, PAGECMD_SHOW_READY);
    EXPECT_EQ(Commands()[0].sender, PageWnd());
}

TEST_F(NormalResultPage, RetestStartsTheSameDriveWhileItIsListed) {
    ListDrives("sound");
    ASSERT_GE(UDiskInfoList::Instance().GetCount(), 1);
    // The letter is read from the drive list rather than fixed, so the record names a drive that
    // really is listed.
    const char letter = UDiskInfoList::Instance().GetAt(0)->letter;
    SendRecord(Normal(letter, 7809794048, 7811891200));
    Show();
    // The retest command carries the record's letter and the page as its sender.
    ASSERT_TRUE(Click(PageWnd(), IDC_RETEST));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].command.command, PAGECMD_START_CHECK);
    EXPECT_EQ(Commands()[0].command.letter, letter);
    EXPECT_EQ(Commands()[0].sender, PageWnd());
}

TEST_F(NormalResultPage, RetestOfAnUnpluggedDriveGoesBackToReady) {
    ListDrives("sound");
    const char letter = UDiskInfoList::Instance().GetAt(0)->letter;
    SendRecord(Normal(letter, 7809794048, 7811891200));
    // The drive list is emptied after the record arrived. So the page has to look the drive up
    // when Retest is clicked, not when the result was shown.
    ListDrives("");
    ASSERT_EQ(UDiskInfoList::Instance().FindByLetter(letter), nullptr);
    Show();
    ASSERT_TRUE(Click(PageWnd(), IDC_RETEST));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].command.command, PAGECMD_SHOW_READY);
}

// The link and the icon are separate controls opening the same address. m_opened collects what the
// fixture's URL opener receives, so nothing is opened for real.
TEST_F(NormalResultPage, LinkAndIconShareTheNormalText) {
    SendRecord(Normal('E', 7809794048, 7811891200));
    Show();
    ASSERT_TRUE(Click(PageWnd(), IDC_SHARE_LINK));
    ASSERT_TRUE(Click(PageWnd(), IDC_SHARE_ICON));
    ASSERT_EQ(m_opened.size(), 2u);
    for (const QUrl& url : m_opened) {
        EXPECT_EQ(url.scheme(), QLatin1String("https"));
        EXPECT_EQ(url.host(), QLatin1String(kDefaultShareHost));
        EXPECT_EQ(url.path(), QLatin1String("/share/share.php"));
        // The title is read fully decoded. It gives this nominal size as 8GB, unlike the 7.27 GB
        // written on the page.
        EXPECT_EQ(QUrlQuery(url)
                      .queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded)
                      .toStdString(),
                  "#U盘容量鉴定# 真幸运，Kov鉴定我的 8GB U盘容量正常！赶紧试试你的U盘吧！");
    }
    // Sharing opens an address only; it posts no page command.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(NormalResultPage, OkCancelAndDriveNoticesDoNothing) {
    SendRecord(Normal('E', 7809794048, 7811891200));
    const std::string title = Text(IDC_TITLE);
    for (int id : {IDOK, IDCANCEL})
        SendMessage(PageWnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    // A drive arrival for the very letter shown, and a removal, must neither change the title nor
    // post anything.
    SendMessage(PageWnd(), WM_UDISK_ARRIVED, 0, 'E');
    SendMessage(PageWnd(), WM_UDISK_REMOVED, 0, 0);
    EXPECT_TRUE(IsWindow(PageWnd()));
    EXPECT_EQ(Text(IDC_TITLE), title);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace kov

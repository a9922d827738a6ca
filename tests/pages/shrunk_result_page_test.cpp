// The shrunk-result page on the offscreen platform: its five texts, the drive graphic with
// its 2 % floor, the way back, the retest and sharing, through its real controls.
#include "pages/shrunk_result_page.h"

#include <QUrlQuery>

#include <gmock/gmock.h>

#include "page_host.h"
#include "pages/share.h"

namespace kov {
namespace {

using test::Click;
using test::PumpUntil;

// Builds a show-shrunk record for one drive letter, with the measured and nominal sizes in bytes;
// the other fields keep their defaults.
PageCommand Shrunk(char letter, std::uint64_t measured, std::uint64_t nominal) {
    PageCommand c;
    c.command = PAGECMD_SHOW_SHRUNK;
    c.letter = letter;
    c.measured = measured;
    c.nominal = nominal;
    return c;
}

// The shown capacity is the measured one, raised to a floor of 2 % of nominal in integer
// arithmetic. For a nominal 7811891200 the floor is 156237824, so 0 and 156237823 both become
// 156237824, while 156237825 stays as it is. A nominal of 49 gives a floor of 0, and a nominal of
// 0 lets the measured value through unchanged.
TEST(ShrunkGraphicCapacity, NeverBelowTwoPercentOfTheNominalCapacity) {
    const struct {
        std::uint64_t measured, nominal, shown;
    } cases[] = {
        {1995440128, 7811891200, 1995440128},
        {0, 7811891200, 156237824},
        {156237823, 7811891200, 156237824},
        {156237825, 7811891200, 156237825},
        {0, 49, 0},  // 2 % of 49 bytes is 0 in integer division
        {10, 0, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShrunkGraphicCapacity(c.measured, c.nominal), c.shown)
            << c.measured << " / " << c.nominal;
}

class ShrunkResultPage : public test::PageFixture<CCheckedShrinkUDiskDlg> {
protected:
    // The letter of a simulated drive listed in the drive list.
    char ListedLetter() {
        // Takes the first listed drive's letter. If the list is empty, the expectation fails and 0
        // is returned.
        ListDrives("counterfeit");
        EXPECT_GE(UDiskInfoList::Instance().GetCount(), 1);
        return UDiskInfoList::Instance().GetCount() ? UDiskInfoList::Instance().GetAt(0)->letter
                                                    : 0;
    }
    // Shows the page and waits for the graphic to reach its end.
    void ShowToTheEnd() {
        Show();
        CXUIDiskShrinkWnd& g = m_page->Graphic();
        // The wait ends when the graphic's current capacity reaches the shown one; the assertion
        // fails if PumpUntil gives up first.
        ASSERT_TRUE(PumpUntil([&] { return g.CurrentCapacity() == g.ShownCapacity(); }));
    }
};

TEST_F(ShrunkResultPage, ShowsTheExampleResult) {
    const char letter = ListedLetter();
    // The sizes are in units of 1024³ bytes and are cut, not rounded, to two decimals. 1995440128
    // bytes is 1.858, shown as 1.85; 7811891200 is 7.275, shown as 7.27. The 5816451072 bytes
    // missing are 5.417, shown as 5.41.
    SendRecord(Shrunk(letter, 1995440128, 7811891200));
    EXPECT_EQ(Text(IDC_TITLE),
              "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]您的U盘真实容量为1.85 GB");
    EXPECT_EQ(Text(IDC_SHRUNK_COMPARE),
              "[.]color=rgb(102,102,102)[/.]经过与系统标示容量7.27 GB对比，鉴定为缩水U盘！");
    EXPECT_TRUE(Text(IDC_ADVICE).ends_with("不要存储超过1.85 GB的数据!"));
    EXPECT_TRUE(Text(IDC_ADVICE).starts_with("[.]color=rgb(102,102,102)[/.]提示："));
    EXPECT_EQ(Text(IDC_LEGEND_REAL), "真实容量：1.85 GB");
    EXPECT_EQ(Text(IDC_LEGEND_SHRUNK), "缩水容量：5.41 GB");
    EXPECT_EQ(m_page->Graphic().ShownCapacity(), 1995440128u);
    EXPECT_EQ(m_page->Graphic().TotalCapacity(), 7811891200u);

    ShowToTheEnd();
    // About a quarter of the nominal capacity ends at 38 filled columns, while the 2 % floor in
    // the next test ends at 3.
    EXPECT_EQ(m_page->Graphic().FillColumns(), 38);
    // An empty path means the screenshot could not be saved.
    EXPECT_FALSE(test::SaveScreenshot(m_host.m_hWnd, "shrunk-page-end").empty());
}

TEST_F(ShrunkResultPage, NothingMeasuredFillsTheTwoPercentFloor) {
    const char letter = ListedLetter();
    SendRecord(Shrunk(letter, 0, 7811891200));
    // With nothing measured, the texts still say 0 B; only the graphic is lifted to the
    // 156237824-byte floor.
    EXPECT_TRUE(Text(IDC_TITLE).ends_with("真实容量为0 B"));
    EXPECT_EQ(Text(IDC_LEGEND_REAL), "真实容量：0 B");
    EXPECT_EQ(Text(IDC_LEGEND_SHRUNK), "缩水容量：7.27 GB");
    EXPECT_EQ(m_page->Graphic().ShownCapacity(), 156237824u);
    ShowToTheEnd();
    EXPECT_EQ(m_page->Graphic().FillColumns(), 3);
    EXPECT_FALSE(test::SaveScreenshot(m_host.m_hWnd, "shrunk-page-floor-end").empty());
}

// The headline needs the drive to be in the list, so an unlisted letter on the first record leaves
// the title empty while the other four texts fill. Later, a record for a drive that has left the
// list keeps the previous headline instead of clearing it.
TEST_F(ShrunkResultPage, ADriveThatHasLeftTheListKeepsTheHeadline) {
    ListDrives("");
    SendRecord(Shrunk('Q', 1995440128, 7811891200));
    EXPECT_TRUE(Text(IDC_TITLE).empty());  // nothing on the first result
    EXPECT_EQ(Text(IDC_LEGEND_REAL), "真实容量：1.85 GB");
    EXPECT_EQ(Text(IDC_LEGEND_SHRUNK), "缩水容量：5.41 GB");
    EXPECT_THAT(Text(IDC_SHRUNK_COMPARE), ::testing::HasSubstr("7.27 GB"));
    EXPECT_THAT(Text(IDC_ADVICE), ::testing::HasSubstr("1.85 GB"));

    const char letter = ListedLetter();
    // 1073741824 bytes is exactly 1.00 GB, so this headline is told apart from the 1.85 GB one
    // that follows.
    SendRecord(Shrunk(letter, 1073741824, 8589934592));
    const std::string headline = Text(IDC_TITLE);
    EXPECT_TRUE(headline.ends_with("1.00 GB"));
    ListDrives("");
    SendRecord(Shrunk(letter, 1995440128, 7811891200));
    EXPECT_EQ(Text(IDC_TITLE), headline);
    EXPECT_EQ(Text(IDC_LEGEND_REAL), "真实容量：1.85 GB");
}

TEST_F(ShrunkResultPage, RecordsOfAnotherCommandChangeNothing) {
    const char letter = ListedLetter();
    SendRecord(Shrunk(letter, 1995440128, 7811891200));
    const int ids[] = {IDC_TITLE, IDC_SHRUNK_COMPARE, IDC_ADVICE, IDC_LEGEND_REAL,
                       IDC_LEGEND_SHRUNK};
    std::vector<std::string> before;
    for (int id : ids)
        before.push_back(Text(id));
    // Only PAGECMD_SHOW_SHRUNK changes the page. Every other code, 0 included, leaves the five
    // texts and the shown capacity as the first record set them, even though its sizes differ.
    for (std::uint32_t code : {PAGECMD_START_CHECK, PAGECMD_SHOW_FAILED, PAGECMD_SHOW_NORMAL,
                               PAGECMD_SHOW_READY, PAGECMD_CANCEL_CONFIRMED, 0u}) {
        PageCommand other = Shrunk(letter, 0, 1073741824);
        other.command = code;
        SendRecord(other);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Text(ids[i]), before[i]) << code << " " << ids[i];
        EXPECT_EQ(m_page->Graphic().ShownCapacity(), 1995440128u) << code;
    }
    // A WM_PAGE_DATA message with no record attached still answers 1 and changes nothing.
    EXPECT_EQ(SendMessage(PageWnd(), WM_PAGE_DATA, 0, 0), 1);
    EXPECT_EQ(Text(IDC_TITLE), before[0]);
}

// Hiding resets the graphic to zero. Showing the page again replays the fill from the start and
// reaches the same 38 columns.
TEST_F(ShrunkResultPage, HidingStopsTheGraphicAndShowingFillsItAgain) {
    SendRecord(Shrunk(ListedLetter(), 1995440128, 7811891200));
    ShowToTheEnd();
    Hide();
    EXPECT_EQ(m_page->Graphic().CurrentCapacity(), 0u);
    EXPECT_EQ(m_page->Graphic().FillColumns(), 0);
    ShowToTheEnd();
    EXPECT_EQ(m_page->Graphic().FillColumns(), 38);
}

TEST_F(ShrunkResultPage, LaysOutItsControlsAndTheRetestButton) {
    const struct {
        int id;
        QRect place;
    } expected[] = {
        {IDC_TITLE, {21, 22, 400, 26}},
        {IDC_SHRUNK_COMPARE, {20, 50, 390, 20}},
        {IDC_LEGEND_REAL_SWATCH, {70, 197, 15, 16}},
        {IDC_LEGEND_REAL, {90, 195, 130, 16}},
        {IDC_LEGEND_SHRUNK_SWATCH, {227, 197, 15, 16}},
        {IDC_LEGEND_SHRUNK, {248, 195, 180, 16}},
        {IDC_ADVICE, {22, 243, 376, 53}},
        {IDC_SHARE_LABEL, {235, 348, 47, 18}},
        {IDC_SHARE_ICON, {280, 348, 16, 16}},
        {IDC_SHARE_LINK, {300, 348, 50, 18}},
        {IDC_BACK, {359, 345, 50, 25}},
        {IDC_RETEST, {21, 345, 70, 25}},
    };
    for (const auto& e : expected) {
        const WindowHandle control = GetDlgItem(PageWnd(), e.id);
        ASSERT_NE(control, 0u) << e.id;
        EXPECT_EQ(WidgetFromHandle(control)->geometry(), e.place) << e.id;
    }
    // The graphic is a separate window, so its place is checked through its own handle rather than
    // a dialog item id.
    EXPECT_EQ(WidgetFromHandle(m_page->Graphic().m_hWnd)->geometry(), QRect(105, 90, 206, 87));
}

// Back asks for the ready page. Retest with the drive still listed starts a check on its letter.
// Retest after the list has been emptied falls back to the ready page, and every command carries
// the page as its sender.
TEST_F(ShrunkResultPage, BackAndRetest) {
    const char letter = ListedLetter();
    SendRecord(Shrunk(letter, 1995440128, 7811891200));
    Show();
    ASSERT_TRUE(Click(PageWnd(), IDC_BACK));
    ASSERT_TRUE(Click(PageWnd(), IDC_RETEST));
    ListDrives("");
    ASSERT_TRUE(Click(PageWnd(), IDC_RETEST));
    const auto& commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].command.command, PAGECMD_SHOW_READY);
    EXPECT_EQ(commands[1].command.command, PAGECMD_START_CHECK);
    EXPECT_EQ(commands[1].command.letter, letter);
    // The drive was unplugged: back to the ready page.
    EXPECT_EQ(commands[2].command.command, PAGECMD_SHOW_READY);
    for (const auto& c : commands)
        EXPECT_EQ(c.sender, PageWnd());
}

// The link and the icon each open one share address, and both titles decode to the shrunk text.
// That text uses the 8GB standard size and the 5.41 GB shrunk amount. Sharing sends no page
// command.
TEST_F(ShrunkResultPage, LinkAndIconShareTheShrunkText) {
    SendRecord(Shrunk(ListedLetter(), 1995440128, 7811891200));
    Show();
    ASSERT_TRUE(Click(PageWnd(), IDC_SHARE_LINK));
    ASSERT_TRUE(Click(PageWnd(), IDC_SHARE_ICON));
    ASSERT_EQ(m_opened.size(), 2u);
    for (const QUrl& url : m_opened) {
        EXPECT_EQ(url.host(), QLatin1String(kDefaultShareHost));
        EXPECT_EQ(QUrlQuery(url)
                      .queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded)
                      .toStdString(),
                  "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 8GB U盘被缩水了5.41 GB！赶紧试试你的U盘吧！");
    }
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace kov

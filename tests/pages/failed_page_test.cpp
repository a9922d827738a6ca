// The failed-check page on the offscreen platform: one message for every outcome that
// reaches it, and the way back.
#include "pages/failed_page.h"

#include "engine/check_codes.h"
#include "page_host.h"
#include "resources/strings.h"

namespace kov {
namespace {

using test::Click;

// Fills only the fields the failed page reads; the letter 'E' is set as well, but no expectation
// below reads it.
PageCommand Failed(int outcome) {
    PageCommand c;
    c.command = PAGECMD_SHOW_FAILED;
    c.outcome = outcome;
    c.letter = 'E';
    return c;
}

class FailedPage : public test::PageFixture<CFailedCheckedDlg> {};

// The four outcomes are two named codes, 5 and -1: the page shows one text whatever the value, yet
// keeps the raw value for Outcome().
TEST_F(FailedPage, EveryOutcomeShowsTheDriveMayHaveComeLoose) {
    const std::string expected =
        "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]哎呀，U盘可能掉了，请返回重新插入U盘";
    // Before any record, the text control is empty. The ignored-record test below compares against
    // this.
    EXPECT_TRUE(Text(IDC_FAILED_TEXT).empty());
    for (int outcome : {int{CHECK_OPEN_FAILED}, int{CHECK_IO_ERROR}, 5, -1}) {
        // The text is emptied each round, so a page that wrote it only once would fail on the next
        // outcome.
        SetWindowText(GetDlgItem(PageWnd(), IDC_FAILED_TEXT), "");
        SendRecord(Failed(outcome));
        EXPECT_EQ(Text(IDC_FAILED_TEXT), expected) << outcome;
        EXPECT_EQ(m_page->Outcome(), outcome);
    }
    // The shown text is the markup resource followed directly by the message resource, with
    // nothing between them.
    EXPECT_EQ(expected, LoadString(IDS_FAILED_MARKUP) + LoadString(IDS_FAILED_TEXT));
}

TEST_F(FailedPage, RecordsOfAnotherCommandChangeNothing) {
    for (std::uint32_t code : {PAGECMD_START_CHECK, PAGECMD_SHOW_NORMAL, PAGECMD_SHOW_SHRUNK,
                               PAGECMD_SHOW_READY, PAGECMD_CANCEL_CONFIRMED, 77u}) {
        // Starts from a valid failed record so that only the command code differs; 77 is no
        // command at all.
        PageCommand other = Failed(CHECK_IO_ERROR);
        other.command = code;
        // The page answers 1 to every WM_PAGE_DATA, handled or not. The return value alone can't
        // tell them apart, so the empty text does.
        EXPECT_EQ(SendMessage(PageWnd(), WM_PAGE_DATA, 0, reinterpret_cast<LPARAM>(&other)), 1);
        EXPECT_TRUE(Text(IDC_FAILED_TEXT).empty()) << code;
    }
    // A null record pointer is answered with 1 too, and the page keeps its outcome of 0.
    EXPECT_EQ(SendMessage(PageWnd(), WM_PAGE_DATA, 0, 0), 1);
    EXPECT_TRUE(Text(IDC_FAILED_TEXT).empty());
    EXPECT_EQ(m_page->Outcome(), 0);
}

TEST_F(FailedPage, LaysOutThePictureAndBack) {
    EXPECT_EQ(WidgetFromHandle(GetDlgItem(PageWnd(), IDC_FAILED_TEXT))->geometry(),
              QRect(21, 22, 400, 26));
    EXPECT_EQ(WidgetFromHandle(GetDlgItem(PageWnd(), IDC_PICTURE))->geometry(),
              QRect(105, 110, 215, 86));
    EXPECT_EQ(WidgetFromHandle(GetDlgItem(PageWnd(), IDC_BACK))->geometry(),
              QRect(320, 343, 76, 25));
    EXPECT_EQ(GetDlgItem(PageWnd(), IDC_RETEST), 0u);  // a failed check offers no retest
}

// Back is clicked once with no drive listed and once after a simulated drive appears. Both clicks
// must post SHOW_READY.
TEST_F(FailedPage, BackGoesToReadyWithOrWithoutADrive) {
    SendRecord(Failed(CHECK_IO_ERROR));
    Show();
    EXPECT_FALSE(test::SaveScreenshot(m_host.m_hWnd, "failed-page").empty());
    ASSERT_TRUE(Click(PageWnd(), IDC_BACK));
    ListDrives("sound");
    ASSERT_TRUE(Click(PageWnd(), IDC_BACK));
    // Commands() pumps pending messages first, because the page posts its commands rather than
    // sending them.
    ASSERT_EQ(Commands().size(), 2u);
    for (const auto& c : Commands()) {
        EXPECT_EQ(c.command.command, PAGECMD_SHOW_READY);
        EXPECT_EQ(c.sender, PageWnd());
    }
}

// These are the commands a dialog gets for Return and Escape. The page must neither close nor post
// anything for them.
TEST_F(FailedPage, OkAndCancelDoNothing) {
    SendRecord(Failed(CHECK_OPEN_FAILED));
    for (int id : {IDOK, IDCANCEL})
        SendMessage(PageWnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(PageWnd()));
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace kov

// The ready page's own rules: how a drive is named, and the exact width rule that cuts a
// title with "...", on texts measured by a rule of the test and by the real measure.
#include "pages/ready_page.h"

#include <gtest/gtest.h>

#include "drives/udisk_info.h"
#include "resources/strings.h"
#include "support/main_dlg_fixture.h"

namespace kov {
namespace {

TEST(FormatDriveItem, LetterWithVendorAndProductOrTheLetterAlone) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* shown;
    } cases[] = {
        {"Generic ", "Flash Disk", "E:[Generic Flash Disk]"},  // nothing put between them
        {"Kingston", "", "E:[Kingston]"},
        {"", "DataTraveler", "E:[DataTraveler]"},
        {"", "", "E:"},
    };
    for (const Case& c : cases) {
        UDiskInfo drive;
        drive.letter = 'E';
        drive.vendor = c.vendor;
        drive.product = c.product;
        EXPECT_EQ(FormatDriveItem(drive), c.shown);
    }
}

// Each character 10 pixels wide, "..." included: the rule alone.
int TenPerCharacter(const std::string& text) {
    return 10 * static_cast<int>(text.size());
}

TEST(FitTextToWidth, KeepsWhatFitsAndCutsTheRestToTheFirstCandidateThatFits) {
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    } cases[] = {
        {"abcdef", 60, "abcdef"},  // exactly the room: unchanged
        {"abcdef", 100, "abcdef"},
        {"abcdefg", 60, "abc..."},  // one too many: cut to 3 + "..."
        {"abcdefg", 69, "abc..."},
        {"abcdefg", 70, "abcdefg"},
        {"abcdef", 40, "a..."},
        {"abcdef", 30, "..."},  // nothing but the dots fits: no character is left
        {"abcdef", 0, "..."},   // nor does anything: the dots all the same
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitTextToWidth(c.text, c.width, TenPerCharacter), c.fitted)
            << c.text << " in " << c.width;
}

TEST(FitTextToWidth, NeverCutsACharacterInHalf) {
    // U+1F4BE (a floppy disk) is four UTF-8 bytes and "盘" three; cutting drops each whole,
    // never a part of one. The measure takes characters (UTF-16 units, as a platform's text
    // would), so a candidate cut inside a character would show as invalid UTF-8.
    const std::string text =
        "盘\xF0\x9F\x92\xBE"
        "ab";
    std::vector<std::string> measured;
    const std::string fitted = FitTextToWidth(text, 5, [&](const std::string& t) {
        measured.push_back(t);
        return QString::fromStdString(t).size() > 4 ? 100 : 0;
    });
    ASSERT_GE(measured.size(), 3u);
    for (const std::string& t : measured)
        EXPECT_EQ(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toStdString(), t)
            << "a character cut in half";
    const std::vector<std::string> expected = {text,
                                               "盘\xF0\x9F\x92\xBE"
                                               "a...",
                                               "盘\xF0\x9F\x92\xBE...", "盘..."};
    EXPECT_EQ(measured, expected);
    EXPECT_EQ(fitted, "盘...");
}

using ReadyPageTest = test::MainWindowTest;

// The page's own measure (the skin engine's rich text, or the platform's metrics) with the
// same rule: every kept prefix fits, one more character would not.
TEST_P(ReadyPageTest, RealMeasureAndTheRule) {
    const std::string title = FormatString(LoadString(IDS_READY_TITLE), {"E:[Generic Flash Disk]"});
    const int full = Ready().MeasureRichText(title).width();
    ASSERT_GT(full, 0);
    EXPECT_GT(Ready().MeasureRichText(title).height(), 0);
    EXPECT_EQ(Ready().FitRichText(title, full), title);
    for (int width : {full - 1, full / 2, 50}) {
        const std::string fitted = Ready().FitRichText(title, width);
        ASSERT_TRUE(fitted.ends_with("...")) << width;
        EXPECT_LE(Ready().MeasureRichText(fitted).width(), width);
        const std::string kept = fitted.substr(0, fitted.size() - 3);
        ASSERT_TRUE(title.starts_with(kept));
        // One more character: its UTF-8 bytes, all of them.
        std::size_t next = kept.size() + 1;
        while (next < title.size() && (static_cast<unsigned char>(title[next]) & 0xC0) == 0x80)
            ++next;
        EXPECT_GT(Ready().MeasureRichText(title.substr(0, next) + "...").width(), width);
    }
}

// Pages take no dialog keys: OK and cancel commands change nothing.
TEST_P(ReadyPageTest, OkAndCancelCommandsAreIgnored) {
    PlugIn({SimDrive("keys", "reported=64M")});
    for (int command : {IDOK, IDCANCEL})
        EXPECT_EQ(
            SendMessage(Page(PAGE_READY), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0),
            1);
    test::PumpPending();
    EXPECT_TRUE(IsWindow(Main()));
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_TRUE(m_modals.Seen().empty()) << "no risk notice";
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Look, ReadyPageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov

/*
 * Tests the [.]key=value;...[/.] markup parser on every marked-up text the program ships and on a
 * table of malformed inputs. ParseMarkup reports whether a closed leading block was found, the
 * style that block set, the text left over and the pairs it skipped. StripMarkup must give the
 * same text as the parser. Style and ProgramText build the expected rows, and each table test runs
 * every row under SCOPED_TRACE, so a failure names its row.
 */
#include "skin/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace kov {
namespace {

// Builds an expected style. A false bold leaves hasBold unset, and a negative r leaves the colour
// unset, with g and b then ignored. So Style(true, 0, -1, 0, 0) means bold only. Size is the
// positive pixel size: fsize=-14 in the text gives 14 here.
MarkupStyle Style(bool bold, int size, int r, int g, int b, const char* font = "") {
    MarkupStyle s;
    if (bold) {
        s.hasBold = true;
        s.bold = true;
    }
    s.pixelSize = size;
    if (r >= 0) {
        s.hasColor = true;
        s.red = static_cast<std::uint8_t>(r);
        s.green = static_cast<std::uint8_t>(g);
        s.blue = static_cast<std::uint8_t>(b);
    }
    s.font = font;
    return s;
}

// One shipped text, the style it must yield and the text that must remain on screen.
struct ProgramText {
    const char* text;
    MarkupStyle style;
    const char* shown;
};

// Every marked-up text of the program's string table and dialog templates.
const ProgramText kProgramTexts[] = {
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]未检测到U盘，请插入U盘后开始检测",
     Style(true, 14, 0, 0, 0), "未检测到U盘，请插入U盘后开始检测"},
    {"[.]color=rgb(0,0,255)[/.]鉴定其它U盘", Style(false, 0, 0, 0, 255), "鉴定其它U盘"},
    {"[.]bold=true[/.]提醒！", Style(true, 0, -1, 0, 0), "提醒！"},
    {"[.]color=rgb(102,102,102)[/.]    缩水U盘是由小容量U盘篡改而成，Kov "
     "U盘鉴定器协助您发现缩水U盘，保障您的数据安全！U盘鉴定结果仅作为参考依据，建议您在正规网店"
     "或专卖店中购买U盘。",
     Style(false, 0, 102, 102, 102),
     "    缩水U盘是由小容量U盘篡改而成，Kov "
     "U盘鉴定器协助您发现缩水U盘，保障您的数据安全！U盘鉴定结果仅作为参考依据，建议您在正规网店"
     "或专卖店中购买U盘。"},
    {"[.]font=微软雅黑;bold=true;fsize=-14;color=rgb(0,0,0)[/.]准备鉴定U盘 %s",
     Style(true, 14, 0, 0, 0, "微软雅黑"), "准备鉴定U盘 %s"},
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]未检测到U盘，请插入U盘后开始鉴定",
     Style(true, 14, 0, 0, 0), "未检测到U盘，请插入U盘后开始鉴定"},
    {"[.]color=rgb(77,87,98)[/.]开始鉴定", Style(false, 0, 77, 87, 98), "开始鉴定"},
    {"[.]color=rgb(77,87,98)[/.]返回", Style(false, 0, 77, 87, 98), "返回"},
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]鉴定进行中，为了防止数据丢失请不要拔出U盘或关机",
     Style(true, 14, 0, 0, 0), "鉴定进行中，为了防止数据丢失请不要拔出U盘或关机"},
    {"[.]color=rgb(62,62,62)[/.]正在鉴定...", Style(false, 0, 62, 62, 62), "正在鉴定..."},
    {"[.]color=rgb(62,62,62)[/.]提示：", Style(false, 0, 62, 62, 62), "提示："},
    {"[.]color=rgb(62,62,62)[/.]为了保证结果精确，鉴定过程可能需要数分钟，请耐心等待。",
     Style(false, 0, 62, 62, 62), "为了保证结果精确，鉴定过程可能需要数分钟，请耐心等待。"},
    {"[.]color=rgb(77,87,98)[/.]取消", Style(false, 0, 77, 87, 98), "取消"},
    {"[.]color=rgb(77,87,98)[/.]确定", Style(false, 0, 77, 87, 98), "确定"},
    {"[.]color=rgb(62,62,62)[/.]为保证您的数据安全，可能需要耐心等待1分钟",
     Style(false, 0, 62, 62, 62), "为保证您的数据安全，可能需要耐心等待1分钟"},
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]恭喜，您的U盘容量未被缩水，是正常U盘!",
     Style(true, 14, 0, 0, 0), "恭喜，您的U盘容量未被缩水，是正常U盘!"},
    {"[.]bold=true;fsize=-16;color=rgb(0,0,0)[/.]您的U盘容量约为%s", Style(true, 16, 0, 0, 0),
     "您的U盘容量约为%s"},
    {"[.]color=rgb(102,102,102)[/.]与系统识别容量%s对比，U盘容量应该正常。鉴定结果仅供参考。",
     Style(false, 0, 102, 102, 102), "与系统识别容量%s对比，U盘容量应该正常。鉴定结果仅供参考。"},
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]您的U盘真实容量为%s", Style(true, 14, 0, 0, 0),
     "您的U盘真实容量为%s"},
    {"[.]color=rgb(102,102,102)[/.]经过与系统标示容量%s对比，鉴定为缩水U盘！",
     Style(false, 0, 102, 102, 102), "经过与系统标示容量%s对比，鉴定为缩水U盘！"},
    {"[.]color=rgb(102,102,102)[/.]提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，"
     "延误工作等后果。为了避免数据丢失，建议您在使用中不要存储超过%s的数据!",
     Style(false, 0, 102, 102, 102),
     "提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，延误工作等后果。为了避免数据丢"
     "失，建议您在使用中不要存储超过%s的数据!"},
    {"[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]", Style(true, 14, 0, 0, 0), ""},
    {"[.]color=rgb(0,0,255)[/.]新浪微博", Style(false, 0, 0, 0, 255), "新浪微博"},
};

// Each shipped text must have a closed block, no skipped pairs, and the same remaining text from
// both ParseMarkup and StripMarkup. The last-but-one row checks that a block with nothing after it
// leaves an empty text.
TEST(Markup, EveryProgramTextParsesWhole) {
    for (const ProgramText& t : kProgramTexts) {
        SCOPED_TRACE(t.text);
        const ParsedMarkup parsed = ParseMarkup(t.text);
        EXPECT_TRUE(parsed.hasBlock);
        EXPECT_EQ(parsed.style, t.style);
        EXPECT_EQ(parsed.text, t.shown);
        EXPECT_TRUE(parsed.skipped.empty());
        EXPECT_EQ(StripMarkup(t.text), t.shown);
    }
}

// One malformed case. `skipped` is the number of pairs the parser must reject.
struct Malformed {
    const char* name;
    const char* text;
    bool hasBlock;
    MarkupStyle style;
    const char* shown;
    std::size_t skipped;
};

// Without a complete block at the very start, the text stays exactly as written, brackets
// included, and no style is set. Inside a closed block, each pair stands alone: good pairs apply
// and each bad one is counted, so a bad pair never cancels a good one, e.g.
// "bold;color=rgb(1,2,3)" keeps the colour and skips one pair. Only the first block is read; a
// later [.] or [/.] is plain text. For a repeated key, the later pair wins, and a positive fsize
// is taken as it stands.
const Malformed kMalformed[] = {
    // Not markup at all: shown as written.
    {"plain", "返回", false, {}, "返回", 0},
    {"empty", "", false, {}, "", 0},
    {"block not at the start", "x[.]bold=true[/.]y", false, {}, "x[.]bold=true[/.]y", 0},
    {"never closed",
     "[.]bold=true;color=rgb(1,2,3)返回",
     false,
     {},
     "[.]bold=true;color=rgb(1,2,3)返回",
     0},
    {"only the opening", "[.]", false, {}, "[.]", 0},
    {"close before open", "[/.][.]bold=true", false, {}, "[/.][.]bold=true", 0},
    // Closed blocks: the good pairs apply, the others are skipped, the text stays.
    {"empty block", "[.][/.]text", true, {}, "text", 0},
    {"empty pairs", "[.];;bold=true;;[/.]t", true, Style(true, 0, -1, 0, 0), "t", 0},
    {"pair without =", "[.]bold;color=rgb(1,2,3)[/.]t", true, Style(false, 0, 1, 2, 3), "t", 1},
    {"unknown key", "[.]italic=true;bold=true[/.]t", true, Style(true, 0, -1, 0, 0), "t", 1},
    {"bold neither true nor false", "[.]bold=yes[/.]t", true, {}, "t", 1},
    {"fsize not a number", "[.]fsize=-1x4[/.]t", true, {}, "t", 1},
    {"fsize zero", "[.]fsize=0[/.]t", true, {}, "t", 1},
    {"fsize out of range", "[.]fsize=-100000000000000000000[/.]t", true, {}, "t", 1},
    {"fsize too large", "[.]fsize=-201[/.]t", true, {}, "t", 1},
    {"fsize positive", "[.]fsize=12[/.]t", true, Style(false, 12, -1, 0, 0), "t", 0},
    {"color part over 255", "[.]color=rgb(0,256,0)[/.]t", true, {}, "t", 1},
    {"color negative part", "[.]color=rgb(0,-1,0)[/.]t", true, {}, "t", 1},
    {"color two parts", "[.]color=rgb(1,2)[/.]t", true, {}, "t", 1},
    {"color four parts", "[.]color=rgb(1,2,3,4)[/.]t", true, {}, "t", 1},
    {"color unclosed", "[.]color=rgb(1,2,3[/.]t", true, {}, "t", 1},
    {"color by name", "[.]color=red[/.]t", true, {}, "t", 1},
    {"color with spaces", "[.]color = rgb( 1 , 2 , 3 ) [/.]t", true, Style(false, 0, 1, 2, 3), "t",
     0},
    {"empty font", "[.]font=[/.]t", true, {}, "t", 1},
    {"last pair wins", "[.]fsize=-12;fsize=-18[/.]t", true, Style(false, 18, -1, 0, 0), "t", 0},
    {"bold false", "[.]bold=false[/.]t", true,
     [] {
         // bold=false sets hasBold while bold stays false, which Style cannot express, since it
         // sets hasBold only for true.
         MarkupStyle s;
         s.hasBold = true;
         return s;
     }(),
     "t", 0},
    {"second block is text", "[.]bold=true[/.][.]fsize=-20[/.]t", true, Style(true, 0, -1, 0, 0),
     "[.]fsize=-20[/.]t", 0},
    {"close inside the text", "[.]bold=true[/.]a[/.]b", true, Style(true, 0, -1, 0, 0), "a[/.]b",
     0},
};

// Compares all four parsed fields for every row, so a partly applied style or lost text shows up
// as a mismatch.
TEST(Markup, MalformedMarkupIsNeverHalfAppliedAndHidesNoText) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.name);
        const ParsedMarkup parsed = ParseMarkup(m.text);
        EXPECT_EQ(parsed.hasBlock, m.hasBlock);
        EXPECT_EQ(parsed.style, m.style);
        EXPECT_EQ(parsed.text, m.shown);
        EXPECT_EQ(parsed.skipped.size(), m.skipped);
    }
}

// Keys and the words true and rgb are matched without regard to case.
TEST(Markup, KeysAndWordsIgnoreCase) {
    const ParsedMarkup parsed = ParseMarkup("[.]BOLD=TRUE;Color=RGB(9,8,7)[/.]x");
    EXPECT_EQ(parsed.style, Style(true, 0, 9, 8, 7));
    EXPECT_EQ(parsed.text, "x");
}

}  // namespace
}  // namespace kov

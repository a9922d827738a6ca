// The string table: every text byte for byte as the windows show it, and the "%s" filling.
#include "resources/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace kov {
namespace {

// Each table text is compared byte for byte with UTF-8 literals, style prefix and %s places
// included. HasString must also hold, so prefix-only text such as 132 still counts as present.
TEST(StringsTest, EveryTextIsByteExact) {
    struct Case {
        int id;
        const char* utf8;
    };
    const Case cases[] = {
        {129, "KovU盘鉴定器"},
        {130, "[.]bold=true[/.]提醒！"},
        {131,
         "[.]color=rgb(102,102,102)[/.]    缩水U盘是由小容量U盘篡改而成，Kov "
         "U盘鉴定器协助您发现缩水U盘，保障您的数据安全！U盘鉴定结果仅作为参考依据，建议您在正规网店"
         "或专卖店中购买U盘。"},
        {132, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]"},
        {133, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]您的U盘真实容量为%s"},
        {135, "哎呀，U盘可能掉了，请返回重新插入U盘"},
        {138, "[.]font=微软雅黑;bold=true;fsize=-14;color=rgb(0,0,0)[/.]准备鉴定U盘 %s"},
        {139,
         "[.]color=rgb(102,102,102)[/"
         ".]"
         "提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，延误工作等后果。为了避免数据"
         "丢失，建议您在使用中不要存储超过%s的数据!"},
        {140, "[.]color=rgb(102,102,102)[/.]经过与系统标示容量%s对比，鉴定为缩水U盘！"},
        {141, "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 %s U盘被缩水了%s！赶紧试试你的U盘吧！"},
        {142, "#U盘容量鉴定# 真幸运，Kov鉴定我的 %s U盘容量正常！赶紧试试你的U盘吧！"},
        {143, "真实容量：%s"},
        {144, "缩水容量：%s"},
        {145, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]未检测到U盘，请插入U盘后开始鉴定"},
        {146, "U盘正在使用中，请关闭该U盘上的程序，然后开始鉴定"},
        {147, "鉴定尚未完成，确定要停止容量鉴定?"},
        {148, "正在取消,请勿拔出U盘..."},
        {149, "[.]bold=true;fsize=-16;color=rgb(0,0,0)[/.]您的U盘容量约为%s"},
        {150,
         "[.]color=rgb(102,102,102)[/.]与系统识别容量%s对比，U盘容量应该正常。鉴定结果仅供参考。"},
        {151, "U盘被写保护，请关闭写保护后开始鉴定！"},
        {152, "暂时无法读取U盘，鉴定失败！"},
        {153, "您的U盘标称容量过小（小于1M），暂不支持鉴定。"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(HasString(c.id)) << c.id;
        EXPECT_EQ(LoadString(c.id), c.utf8) << c.id;
    }
}

TEST(StringsTest, IdsWithoutTextGiveEmptyText) {
    // Ids just outside and between the table's entries, plus 0, negative and far-off ids, have no
    // text. HasString is false for them and LoadString gives an empty string.
    for (int id : {0, 127, 128, 134, 136, 137, 154, 1001, -1}) {
        EXPECT_FALSE(HasString(id)) << id;
        EXPECT_TRUE(LoadString(id).empty()) << id;
    }
}

// FormatString puts each argument at the next %s in order. With "two %s and %s" and one argument,
// the first place becomes "one" and the second %s stays as it is. %% gives %, a trailing % and %d
// stay, and an argument holding %s is not scanned again.
TEST(StringsTest, FormatFillsPlacesInOrder) {
    struct Case {
        const char* format;
        std::initializer_list<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {"您的U盘真实容量为%s", {"1.85 GB"}, "您的U盘真实容量为1.85 GB"},
        {"我的 %s U盘被缩水了%s！", {"8GB", "5.41 GB"}, "我的 8GB U盘被缩水了5.41 GB！"},
        {"no place", {"x"}, "no place"},
        {"two %s and %s", {"one"}, "two one and %s"},
        {"100%% sure %s", {"E:"}, "100% sure E:"},
        {"trailing %", {}, "trailing %"},
        {"%d stays", {"x"}, "%d stays"},
        {"arg %s", {"%s"}, "arg %s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatString(c.format, c.args), c.expected) << c.format;
}

// Real table entries filled this way keep their style prefix and take the argument at their single
// %s.
TEST(StringsTest, TableTextsFillWithTheirOwnPlaces) {
    EXPECT_EQ(FormatString(LoadString(138), {"E:[Generic Flash Disk]"}),
              "[.]font=微软雅黑;bold=true;fsize=-14;color=rgb(0,0,0)[/.]"
              "准备鉴定U盘 E:[Generic Flash Disk]");
    EXPECT_EQ(FormatString(LoadString(144), {"5.41 GB"}), "缩水容量：5.41 GB");
}

}  // namespace
}  // namespace kov

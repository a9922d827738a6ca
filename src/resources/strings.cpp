/*
 * Keeps the string table as a constant array sorted by id, finds ids by binary search, and fills
 * the %s places of formats. LoadString and HasString share one lookup; FormatString works on any
 * text, from the table or not.
 */
#include "resources/strings.h"

#include <algorithm>
#include <iterator>

namespace kov {
namespace {

struct StringEntry {
    int id;
    const char* text;  // UTF-8
};

// Ids 128, 134, 136 and 137 belong to the table's range but carry no text any window uses.
constexpr StringEntry kStrings[] = {
    {129, "KovU盘鉴定器"},
    {130, "[.]bold=true[/.]提醒！"},
    {131,
     "[.]color=rgb(102,102,102)[/.]    缩水U盘是由小容量U盘篡改而成，Kov "
     "U盘鉴定器协助您发现缩水U盘，保障您的数据安全！U盘鉴定结果仅作为参考依据，建议您在正规网店或专"
     "卖店中购买U盘。"},
    {132, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]"},
    {133, "[.]bold=true;fsize=-14;color=rgb(0,0,0)[/.]您的U盘真实容量为%s"},
    {135, "哎呀，U盘可能掉了，请返回重新插入U盘"},
    {138, "[.]font=微软雅黑;bold=true;fsize=-14;color=rgb(0,0,0)[/.]准备鉴定U盘 %s"},
    {139,
     "[.]color=rgb(102,102,102)[/"
     ".]"
     "提示：缩水U盘是指小容量冒充大容量的U盘，通常会带来数据丢失，延误工作等后果。为了避免数据丢失"
     "，建议您在使用中不要存储超过%s的数据!"},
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
    {150, "[.]color=rgb(102,102,102)[/.]与系统识别容量%s对比，U盘容量应该正常。鉴定结果仅供参考。"},
    {151, "U盘被写保护，请关闭写保护后开始鉴定！"},
    {152, "暂时无法读取U盘，鉴定失败！"},
    {153, "您的U盘标称容量过小（小于1M），暂不支持鉴定。"},
    {160, "鉴定U盘需要您的授权。未获授权，鉴定没有进行，U盘上的数据没有任何改动。"},
    {161,
     "鉴定U盘需要管理员权限或系统的磁盘服务（UDisks2）。请以管理员身份运行，或启用磁盘服务后再鉴定"
     "。"
     "U盘上的数据没有任何改动。"},
    {162,
     "无法写入鉴定的恢复记录，鉴定已停止，U盘上改动过的数据都已还原。请检查恢复记录所在的文件夹"
     "（是否已满、是否属于您），然后重新鉴定。"},
};

// Binary search needs kStrings in ascending id order, so a row added out of order can leave its
// id, or others, unfindable. lower_bound gives the first row whose id is not below the key; a
// missing id lands on a larger id or on the end, and the id check turns both into null.
const StringEntry* Find(int id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, int key) { return e.id < key; });
    return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

std::string LoadString(int id) {
    const StringEntry* e = Find(id);
    // Copies the text out, so callers never hold a pointer into the table.
    return e ? std::string(e->text) : std::string();
}

bool HasString(int id) {
    return Find(id) != nullptr;
}

// Byte by byte: "%" and "s" are single bytes in UTF-8 and never part of another character.
std::string FormatString(const std::string& format, std::initializer_list<std::string> args) {
    std::string out;
    out.reserve(format.size());
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A % in the last position has no second character and is copied as it is.
        if (c == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Once the arguments run out, a %s stays as written: "a%sb%s" with {"X"} gives
            // "aXb%s".
            if (next == 's' && arg != args.end()) {
                out += *arg++;
                ++i;
                continue;
            }
        }
        // Any other character is copied here, including a % before a letter other than s; that
        // letter is copied on the next pass.
        out += c;
    }
    return out;
}

}  // namespace kov

#include "pages/share.h"

#include <string>

#include "base/capacity_text.h"
#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "winapi/settings_store.h"
#include "winapi/shell_open.h"

namespace kov {
namespace {

std::string StandardSizeText(std::uint64_t nominal) {
    std::uint64_t standard = 0;
    StandardCapacityAbove(nominal, &standard);
    return FormatWholeCapacity(static_cast<std::int64_t>(standard));
}

// Host names are at most 253 characters; a port adds six.
constexpr std::size_t kMaxHostUnitsWithNul = 260;

constexpr char32_t kReplacement = 0xFFFD;

// The code point that starts at text[*at], and *at moved past it. What does not make a
// well-formed sequence stands for U+FFFD: a byte that cannot start one alone, or the bytes of
// a sequence cut short together (the longest part that could have begun one). A lone
// surrogate written as a three-byte sequence is taken whole and becomes one U+FFFD, as the
// platform's converter makes one of it.
char32_t NextCodePoint(const std::string& text, std::size_t* at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t start = *at;
    const unsigned lead = byte(start);
    *at = start + 1;
    if (lead < 0x80)
        return lead;
    int length = 0;
    char32_t cp = 0;
    // The second byte's range rules out overlong forms and code points above U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const std::size_t i = start + static_cast<std::size_t>(k);
        if (i >= text.size() || byte(i) < low || byte(i) > high)
            return kReplacement;  // *at is past the part that was read
        cp = (cp << 6) | (byte(i) & 0x3F);
        *at = i + 1;
        low = 0x80;
        high = 0xBF;
    }
    return cp >= 0xD800 && cp <= 0xDFFF ? kReplacement : cp;
}

// A label of a host name: 1 to 63 letters, digits and hyphens, neither first nor last a
// hyphen.
bool IsHostLabel(std::string_view label) {
    const auto alnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (label.empty() || label.size() > 63 || !alnum(label.front()) || !alnum(label.back()))
        return false;
    for (char c : label)
        if (!alnum(c) && c != '-')
            return false;
    return true;
}

}  // namespace

std::string PercentEncodeUtf8(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    const auto put = [&out](unsigned byte) {
        out += '%';
        out += kHex[(byte >> 4) & 0x0F];
        out += kHex[byte & 0x0F];
    };
    // Decoded and encoded again rather than copied byte by byte, so that what is not UTF-8
    // goes out as U+FFFD, as it would through the platform's converter. The text ends at its
    // first zero character, as a C string would.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, &i);
        if (cp == 0)
            break;
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string NormalShareText(std::uint64_t nominal) {
    return FormatString(LoadString(IDS_SHARE_NORMAL), {StandardSizeText(nominal)});
}

std::string ShrunkShareText(std::uint64_t measured, std::uint64_t nominal) {
    const auto shrunk = static_cast<std::int64_t>(nominal - measured);
    return FormatString(LoadString(IDS_SHARE_SHRUNK),
                        {StandardSizeText(nominal), FormatCapacity(shrunk)});
}

bool IsUsableShareHost(const std::string& host) {
    if (host.size() >= kMaxHostUnitsWithNul)
        return false;
    std::string_view name = host;
    // An optional port: ":" and one to five digits.
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = name.substr(colon + 1);
        if (port.empty() || port.size() > 5)
            return false;
        for (char c : port)
            if (c < '0' || c > '9')
                return false;
        name = name.substr(0, colon);
    }
    // Dot-separated labels, at least one.
    for (;;) {
        const std::size_t dot = name.find('.');
        if (!IsHostLabel(name.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        name = name.substr(dot + 1);
    }
}

std::string ShareHost() {
    std::string value;
    if (UserSettingsStore().ReadString(kShareSettingsKey, kShareHostValue, kMaxHostUnitsWithNul,
                                       &value) &&
        IsUsableShareHost(value))
        return value;
    return kDefaultShareHost;
}

std::string ShareAddress(const std::string& host, const std::string& text) {
    std::string address = "https://" + host + kSharePathQuery;
    const std::string encoded = PercentEncodeUtf8(text);
    const std::string_view placeholder = kSharePlaceholder;
    for (std::size_t at = address.find(placeholder); at != std::string::npos;
         at = address.find(placeholder, at + encoded.size()))
        address.replace(at, placeholder.size(), encoded);
    return address;
}

bool ShareResult(const std::string& text) {
    return ShellOpenUrl(ShareAddress(ShareHost(), text));
}

}  // namespace kov

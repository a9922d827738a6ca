// Share texts, their encoding, the share address and what reaches the URL opener.
#include "pages/share.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <string_view>
#include <vector>

#include "winapi/shell_open.h"

namespace kov {
namespace {

using namespace std::literals;

// Every character is "%" or a lowercase hexadecimal digit, in groups of three.
bool OnlyLowercaseTriplets(const std::string& s) {
    if (s.size() % 3 != 0)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i % 3 == 0 ? c != '%' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string TitleValueOf(const std::string& address) {
    const std::size_t at = address.find("?title=");
    return at == std::string::npos ? std::string() : address.substr(at + 7);
}

// The UTF-8 of a UTF-16 text, as the platform's converter writes it.
std::string Utf8(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

struct EncodeCase {
    std::u16string_view text;
    const char* encoded;
};

TEST(PercentEncodeUtf8, EncodesEveryByteInLowercaseHex) {
    const EncodeCase cases[] = {
        {u"#U盘"sv, "%23%55%e7%9b%98"},
        {u""sv, ""},
        {u"a Z~.-_0"sv, "%61%20%5a%7e%2e%2d%5f%30"},
        {u"\u00e9\u20ac"sv, "%c3%a9%e2%82%ac"},
        {u"\U0001F600"sv, "%f0%9f%98%80"},  // a surrogate pair is one 4-byte character
        {u"ab\0cd"sv, "%61%62"},            // the text ends at its first zero character
    };
    for (const EncodeCase& c : cases) {
        const std::string text = Utf8(c.text);
        EXPECT_EQ(PercentEncodeUtf8(text), c.encoded) << text;
    }
}

// What is not UTF-8 goes out as U+FFFD ("%ef%bf%bd"), never as the bytes that were there.
TEST(PercentEncodeUtf8, WhatIsNotUtf8BecomesReplacementCharacters) {
    const struct {
        std::string_view text;
        const char* encoded;
    } cases[] = {
        {"\xED\xA0\x80"
         "A"sv,
         "%ef%bf%bd%41"},  // a lone surrogate, written as three bytes: one character
        {"\xE7\x9B"
         "A"sv,
         "%ef%bf%bd%41"},                      // cut short: one for the part
        {"\xFF\xFE"sv, "%ef%bf%bd%ef%bf%bd"},  // bytes that start nothing
        {"\xC0\xAF"sv, "%ef%bf%bd%ef%bf%bd"},  // an overlong "/"
        {"\xF4\x90\x80\x80"sv, "%ef%bf%bd%ef%bf%bd%ef%bf%bd%ef%bf%bd"},  // above U+10FFFF
        {"\x98\x80"
         "\xe7\x9b\x98"sv,
         "%ef%bf%bd%ef%bf%bd%e7%9b%98"},  // stray continuation bytes, then a whole character
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncodeUtf8(std::string(c.text)), c.encoded) << c.encoded;
}

struct ShareCase {
    std::uint64_t measured;
    std::uint64_t nominal;
    const char* normalText;
    const char* shrunkText;
};

const ShareCase kShareCases[] = {
    {1995440128, 7811891200,
     "#U盘容量鉴定# 真幸运，Kov鉴定我的 8GB U盘容量正常！赶紧试试你的U盘吧！",
     "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 8GB U盘被缩水了5.41 GB！赶紧试试你的U盘吧！"},
    // Exactly 8 GB: the standard size is strictly above, so the drive is a 16GB one.
    {2147483648, 8589934592,
     "#U盘容量鉴定# 真幸运，Kov鉴定我的 16GB U盘容量正常！赶紧试试你的U盘吧！",
     "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 16GB U盘被缩水了6.00 GB！赶紧试试你的U盘吧！"},
    // 512 GB and more have no standard size: 0B.
    {0, 549755813888, "#U盘容量鉴定# 真幸运，Kov鉴定我的 0B U盘容量正常！赶紧试试你的U盘吧！",
     "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 0B U盘被缩水了512.00 GB！赶紧试试你的U盘吧！"},
    {107374182400, 644245094400,
     "#U盘容量鉴定# 真幸运，Kov鉴定我的 0B U盘容量正常！赶紧试试你的U盘吧！",
     "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 0B U盘被缩水了500.00 GB！赶紧试试你的U盘吧！"},
    {1048576, 3145728, "#U盘容量鉴定# 真幸运，Kov鉴定我的 4MB U盘容量正常！赶紧试试你的U盘吧！",
     "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 4MB U盘被缩水了2.00 MB！赶紧试试你的U盘吧！"},
};

TEST(ShareTexts, FillTheStandardSizeAndTheShrunkAmount) {
    for (const ShareCase& c : kShareCases) {
        EXPECT_EQ(NormalShareText(c.nominal), c.normalText) << c.nominal;
        EXPECT_EQ(ShrunkShareText(c.measured, c.nominal), c.shrunkText)
            << c.measured << " / " << c.nominal;
    }
}

TEST(ShareTexts, EncodeToThreeTimesTheirUtf8Length) {
    for (const ShareCase& c : kShareCases) {
        for (const std::string& text :
             {NormalShareText(c.nominal), ShrunkShareText(c.measured, c.nominal)}) {
            const std::string encoded = PercentEncodeUtf8(text);
            EXPECT_EQ(encoded.size(), 3 * text.size());
            EXPECT_TRUE(OnlyLowercaseTriplets(encoded)) << encoded;
            EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString(),
                      text);
        }
    }
}

TEST(ShareAddress, PutsTheEncodedTextAfterTitleOnHttps) {
    EXPECT_EQ(ShareAddress("service.weibo.com", "#U盘"),
              "https://service.weibo.com/share/share.php?title=%23%55%e7%9b%98");
    const std::string address = ShareAddress("h.example:8443", NormalShareText(7811891200));
    EXPECT_TRUE(address.starts_with("https://h.example:8443/share/share.php?title=%23"));
    EXPECT_TRUE(OnlyLowercaseTriplets(TitleValueOf(address)));
    EXPECT_EQ(address.find(kSharePlaceholder), std::string::npos);
}

// Installs a URL opener that records instead of starting a browser, and the host setting.
class ShareThroughOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ClearHostSetting();
        m_previous = SetUrlOpener([this](const std::string& address) {
            m_opened.push_back(address);
            return m_accept;
        });
    }
    void TearDown() override {
        SetUrlOpener(m_previous);
        ClearHostSetting();
    }
    static void SetHostSetting(const std::string& host) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Brenmoor"));
        settings.setValue(QLatin1String(kShareHostValue), QString::fromStdString(host));
        settings.sync();
    }
    static void ClearHostSetting() {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Brenmoor"));
        settings.remove(QLatin1String(kShareHostValue));
        settings.sync();
    }

    UrlOpener m_previous;
    std::vector<std::string> m_opened;  // the addresses as the opener got them
    bool m_accept = true;
};

TEST_F(ShareThroughOpener, OpensTheShareAddressOfTheDefaultHost) {
    const std::string text = ShrunkShareText(1995440128, 7811891200);
    ASSERT_TRUE(ShareResult(text));
    ASSERT_EQ(m_opened.size(), 1u);
    const QUrl url(QString::fromStdString(m_opened[0]));
    EXPECT_EQ(url.scheme(), QLatin1String("https"));
    EXPECT_EQ(url.host(), QLatin1String(kDefaultShareHost));
    EXPECT_EQ(url.path(), QLatin1String("/share/share.php"));
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItems()[0].first, QLatin1String("title"));
    // The title carries the text exactly, "#" and spaces included.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded).toStdString(),
              text);
    // The address the program built and handed over is the encoded one, byte for byte:
    // letters and digits encoded too, hexadecimal digits lower case.
    const std::string built = ShareAddress(kDefaultShareHost, text);
    EXPECT_TRUE(OnlyLowercaseTriplets(TitleValueOf(built)));
    EXPECT_EQ(m_opened[0], built);
}

TEST_F(ShareThroughOpener, SharingTwiceOpensTwice) {
    const std::string text = NormalShareText(7811891200);
    EXPECT_TRUE(ShareResult(text));
    EXPECT_TRUE(ShareResult(text));
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[0], m_opened[1]);
}

TEST_F(ShareThroughOpener, AnOpenerThatRefusesIsReportedNotRetried) {
    m_accept = false;
    EXPECT_FALSE(ShareResult(NormalShareText(7811891200)));
    EXPECT_EQ(m_opened.size(), 1u);
}

TEST_F(ShareThroughOpener, TakesAPlainHostFromTheSettings) {
    SetHostSetting("share.example.org:8443");
    EXPECT_EQ(ShareHost(), "share.example.org:8443");
    ASSERT_TRUE(ShareResult("x"));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], "https://share.example.org:8443/share/share.php?title=%78");
}

TEST_F(ShareThroughOpener, RefusesASettingThatIsMoreThanAHost) {
    const char* refused[] = {
        "",
        "evil.example/steal?x=",
        "http://evil.example",
        "evil.example#",
        "user@evil.example",
        "evil example",
        "-evil.example",
        "evil.example:",
        "evil.example:123456",
        "file:///etc/passwd",
        "evil.example\n",
        "evil..example",
        "evil.example.",
        "evil-.example",
        "a123456789012345678901234567890123456789012345678901234567890123.example",  // 64
    };
    for (const char* host : refused) {
        SetHostSetting(host);
        EXPECT_FALSE(IsUsableShareHost(host)) << host;
        EXPECT_EQ(ShareHost(), kDefaultShareHost) << host;
    }
    for (const char* host : {"10.0.0.7", "service.weibo.com", "x", "a-b.example:1",
                             "a12345678901234567890123456789012345678901234567890123456789012"
                             ".example:65535"}) {
        EXPECT_TRUE(IsUsableShareHost(host)) << host;
    }
    // More than 259 characters are refused, whatever they are.
    std::string longest;
    while (longest.size() < 259)
        longest += longest.empty() ? "a" : ".a";
    EXPECT_EQ(longest.size(), 259u);
    EXPECT_TRUE(IsUsableShareHost(longest));
    EXPECT_FALSE(IsUsableShareHost(longest + "a"));
}

}  // namespace
}  // namespace kov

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
bool OnlyLowercaseTriplets(const QString& s) {
    if (s.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (i % 3 == 0 ? c != u'%' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString TitleValueOf(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1String("?title="));
    return at < 0 ? QString() : address.mid(at + 7);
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
        const QString text = QString::fromUtf16(c.text.data(), c.text.size());
        EXPECT_EQ(PercentEncodeUtf8(text).toStdString(), c.encoded) << text.toStdString();
    }
}

TEST(PercentEncodeUtf8, LoneSurrogateBecomesReplacementCharacter) {
    const QChar lone(char16_t(0xD800));
    EXPECT_EQ(PercentEncodeUtf8(QString(lone) + u'A').toStdString(), "%ef%bf%bd%41");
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
        EXPECT_EQ(NormalShareText(c.nominal).toStdString(), c.normalText) << c.nominal;
        EXPECT_EQ(ShrunkShareText(c.measured, c.nominal).toStdString(), c.shrunkText)
            << c.measured << " / " << c.nominal;
    }
}

TEST(ShareTexts, EncodeToThreeTimesTheirUtf8Length) {
    for (const ShareCase& c : kShareCases) {
        for (const QString& text :
             {NormalShareText(c.nominal), ShrunkShareText(c.measured, c.nominal)}) {
            const QString encoded = PercentEncodeUtf8(text);
            EXPECT_EQ(encoded.size(), 3 * text.toUtf8().size());
            EXPECT_TRUE(OnlyLowercaseTriplets(encoded)) << encoded.toStdString();
            EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toLatin1()), text);
        }
    }
}

TEST(ShareAddress, PutsTheEncodedTextAfterTitleOnHttps) {
    EXPECT_EQ(
        ShareAddress(QStringLiteral("service.weibo.com"), QStringLiteral("#U盘")).toStdString(),
        "https://service.weibo.com/share/share.php?title=%23%55%e7%9b%98");
    const QString address =
        ShareAddress(QStringLiteral("h.example:8443"), NormalShareText(7811891200));
    EXPECT_TRUE(
        address.startsWith(QLatin1String("https://h.example:8443/share/share.php?title=%23")));
    EXPECT_TRUE(OnlyLowercaseTriplets(TitleValueOf(address)));
    EXPECT_FALSE(address.contains(QLatin1String(kSharePlaceholder)));
}

// Installs a URL opener that records instead of starting a browser, and the host setting.
class ShareThroughOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ClearHostSetting();
        m_previous = SetUrlOpener([this](const QString& address) {
            m_opened.push_back(address);
            return m_accept;
        });
    }
    void TearDown() override {
        SetUrlOpener(m_previous);
        ClearHostSetting();
    }
    static void SetHostSetting(const QString& host) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Brenmoor"));
        settings.setValue(QLatin1String(kShareHostValue), host);
        settings.sync();
    }
    static void ClearHostSetting() {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Brenmoor"));
        settings.remove(QLatin1String(kShareHostValue));
        settings.sync();
    }

    UrlOpener m_previous;
    std::vector<QString> m_opened;  // the addresses as the opener got them
    bool m_accept = true;
};

TEST_F(ShareThroughOpener, OpensTheShareAddressOfTheDefaultHost) {
    const QString text = ShrunkShareText(1995440128, 7811891200);
    ASSERT_TRUE(ShareResult(text));
    ASSERT_EQ(m_opened.size(), 1u);
    const QUrl url(m_opened[0]);
    EXPECT_EQ(url.scheme(), QLatin1String("https"));
    EXPECT_EQ(url.host(), QLatin1String(kDefaultShareHost));
    EXPECT_EQ(url.path(), QLatin1String("/share/share.php"));
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItems()[0].first, QLatin1String("title"));
    // The title carries the text exactly, "#" and spaces included.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), text);
    // The address the program built and handed over is the encoded one, byte for byte:
    // letters and digits encoded too, hexadecimal digits lower case.
    const QString built = ShareAddress(QLatin1String(kDefaultShareHost), text);
    EXPECT_TRUE(OnlyLowercaseTriplets(TitleValueOf(built)));
    EXPECT_EQ(m_opened[0], built);
}

TEST_F(ShareThroughOpener, SharingTwiceOpensTwice) {
    const QString text = NormalShareText(7811891200);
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
    SetHostSetting(QStringLiteral("share.example.org:8443"));
    EXPECT_EQ(ShareHost(), QLatin1String("share.example.org:8443"));
    ASSERT_TRUE(ShareResult(QStringLiteral("x")));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0],
              QLatin1String("https://share.example.org:8443/share/share.php?title=%78"));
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
    };
    for (const char* host : refused) {
        SetHostSetting(QString::fromUtf8(host));
        EXPECT_FALSE(IsUsableShareHost(QString::fromUtf8(host))) << host;
        EXPECT_EQ(ShareHost(), QLatin1String(kDefaultShareHost)) << host;
    }
    EXPECT_TRUE(IsUsableShareHost(QStringLiteral("10.0.0.7")));
    EXPECT_TRUE(IsUsableShareHost(QStringLiteral("service.weibo.com")));
}

}  // namespace
}  // namespace kov

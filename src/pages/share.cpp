#include "pages/share.h"

#include <QRegularExpression>

#include <string>

#include "base/capacity_text.h"
#include "resources/resource_ids.h"
#include "resources/strings.h"
#include "winapi/settings_store.h"
#include "winapi/shell_open.h"

namespace kov {
namespace {

QString StandardSizeText(std::uint64_t nominal) {
    std::uint64_t standard = 0;
    StandardCapacityAbove(nominal, &standard);
    return QString::fromStdString(FormatWholeCapacity(static_cast<std::int64_t>(standard)));
}

// Host names are at most 253 characters; a port adds six.
constexpr std::size_t kMaxHostUnitsWithNul = 260;

}  // namespace

QString PercentEncodeUtf8(const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() * 9);
    const auto put = [&out](unsigned byte) {
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[(byte >> 4) & 0x0F]);
        out += QLatin1Char(kHex[byte & 0x0F]);
    };
    // UTF-16 to UTF-8 by hand: Qt's converter writes "?" for a lone surrogate, where the
    // platform converter the share texts were made for writes U+FFFD. The text ends at its
    // first zero character, as a C string would.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (cp == 0)
            break;
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(static_cast<char16_t>(cp), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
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

QString NormalShareText(std::uint64_t nominal) {
    return FormatString(LoadString(IDS_SHARE_NORMAL), {StandardSizeText(nominal)});
}

QString ShrunkShareText(std::uint64_t measured, std::uint64_t nominal) {
    const auto shrunk = static_cast<std::int64_t>(nominal - measured);
    return FormatString(
        LoadString(IDS_SHARE_SHRUNK),
        {StandardSizeText(nominal), QString::fromStdString(FormatCapacity(shrunk))});
}

bool IsUsableShareHost(const QString& host) {
    static const QRegularExpression kHost(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
                       "(?::[0-9]{1,5})?$"));
    return host.size() < static_cast<qsizetype>(kMaxHostUnitsWithNul) &&
           kHost.match(host).hasMatch();
}

QString ShareHost() {
    std::string value;
    if (UserSettingsStore().ReadString(kShareSettingsKey, kShareHostValue, kMaxHostUnitsWithNul,
                                       &value)) {
        const QString host = QString::fromStdString(value);
        if (IsUsableShareHost(host))
            return host;
    }
    return QString::fromLatin1(kDefaultShareHost);
}

QString ShareAddress(const QString& host, const QString& text) {
    QString address = QStringLiteral("https://") + host + QLatin1String(kSharePathQuery);
    address.replace(QLatin1String(kSharePlaceholder), PercentEncodeUtf8(text));
    return address;
}

bool ShareResult(const QString& text) {
    return ShellOpenUrl(ShareAddress(ShareHost(), text));
}

}  // namespace kov

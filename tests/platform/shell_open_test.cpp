// Opening web addresses: only http and https reach the opener.
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <vector>

namespace kov {
namespace {

TEST(ShellOpenTest, OnlyWebAddressesReachTheOpener) {
    std::vector<QUrl> opened;
    // SetUrlOpener returns the opener it replaces. The capture records each URL instead of
    // launching anything, and the earlier opener is put back at the end.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* address;
        bool opens;
    };
    // Only http and https addresses with a host reach the opener, whatever the case of the scheme.
    // Other schemes, a bare path, an address with no host and an empty string are refused.
    const Case cases[] = {
        {"https://service.example/share/share.php?title=%E5%AE%B9%E9%87%8F", true},
        {"http://service.example/share/share.php?title=x", true},
        {"HTTPS://SERVICE.EXAMPLE/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the size check counts only that case's call: one for an
        // accepted address, none otherwise.
        opened.clear();
        EXPECT_EQ(ShellOpenUrl(QString::fromUtf8(c.address)), c.opens) << c.address;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.address;
    }
    opened.clear();
    // An address with a raw space is still opened, and its query decodes back to the same text.
    ShellOpenUrl(QStringLiteral("https://service.example/share/share.php?title=a b"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].query(QUrl::FullyDecoded), QStringLiteral("title=a b"));

    // The opener's own failure is the answer.
    SetUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(ShellOpenUrl(QStringLiteral("https://service.example/")));
    // Restores the opener that was in place before this test, so later tests in the process are
    // not left with the refusing one.
    SetUrlOpener(previous);
}

}  // namespace
}  // namespace kov
